// The baseline the user places by hand: straight lines through the marked points.
#include <algorithm>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "numeric/interp.h"

namespace vx {

Array ExperimentalEngine::compute_manual_baseline(
    const Array& x, const std::vector<std::pair<double, double>>& baseline_points) {
    if (baseline_points.size() < 2)
        throw Error("São necessários ao menos 2 pontos para o baseline manual.");
    // Points come in click order; a stable sort keeps equal X in that order.
    std::vector<std::pair<double, double>> pts = baseline_points;
    std::stable_sort(pts.begin(), pts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Array xp(Eigen::Index(pts.size())), fp(Eigen::Index(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        xp[Eigen::Index(i)] = pts[i].first;
        fp[Eigen::Index(i)] = pts[i].second;
    }
    // Constant beyond the outer points: no extrapolation of the slope.
    return numeric::interp(x, xp, fp);
}

}  // namespace vx

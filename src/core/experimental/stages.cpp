// The analysis stages of a series (analysis_stages.h).
#include <cmath>
#include <exception>
#include <vector>

#include "base/error.h"
#include "core/analysis_stages.h"
#include "core/experimental_engine.h"

namespace vx::stages {

// Runs a data series through a fixed chain: cut to an x range, normalise, correct the baseline,
// smooth. Each step works on the output of the one before, so normalisation statistics come from
// the kept samples only, and the baseline is fitted to already normalised values. The steps are
// free functions with no shared state; the scale recovery and the running integral stand outside
// the chain.
std::pair<Array, Array> clip(const Array& x, const Array& y, double lo, double hi) {
    std::vector<Eigen::Index> keep;
    keep.reserve(size_t(x.size()));
    // Both limits are inclusive, and a NaN x fails the comparisons, so its sample is dropped.
    for (Eigen::Index i = 0; i < x.size(); ++i)
        if (x[i] >= lo && x[i] <= hi) keep.push_back(i);
    Array cx(Eigen::Index(keep.size())), cy(Eigen::Index(keep.size()));
    for (size_t k = 0; k < keep.size(); ++k) {
        cx[Eigen::Index(k)] = x[keep[k]];
        cy[Eigen::Index(k)] = y[keep[k]];
    }
    return {std::move(cx), std::move(cy)};
}

Array normalise(const Array& x, const Array& y, const std::string& norm) {
    auto has = [&](const char* key) { return norm.find(key) != std::string::npos; };
    const bool by_area = has("Área") || has("Area");
    const bool by_extremes = has("Pico") || (!by_area && has("Min-Max"));
    // Eigen's minCoeff and maxCoeff need at least one element, so empty input must stop here.
    if (y.size() == 0 && by_extremes) throw Error("Série vazia: não há máximo para normalizar.");
    if (has("Pico")) {
        const double peak = y.abs().maxCoeff();
        if (peak > 0) return y / peak;
    } else if (by_area) {
        const double area = ExperimentalEngine::calculate_integral(x, y);
        // A signed area is kept as divisor, so a negative one flips the curve; a near-zero one
        // leaves y unchanged.
        if (std::fabs(area) > 1e-30) return y / area;
    } else if (has("Min-Max")) {
        const double lo = y.minCoeff(), hi = y.maxCoeff();
        if (hi - lo > 0) return (y - lo) / (hi - lo);
    } else if (has("Z-Score")) {
        if (y.size() == 0) return y;
        const double mu = y.mean();
        const double sigma = std::sqrt((y - mu).square().mean());
        if (sigma > 0) return (y - mu) / sigma;
    }
    return y;
}

// Taking a difference cancels any subtracted offset: raw values 2 to 6 under Min-Max become 0 to
// 1, giving 1/4 = 0.25.
std::optional<double> normalisation_scale(const Array& raw, const Array& normalised) {
    if (raw.size() < 2 || normalised.size() != raw.size()) return std::nullopt;
    Eigen::Index lo = 0, hi = 0;
    raw.minCoeff(&lo);
    raw.maxCoeff(&hi);
    if (raw[hi] == raw[lo]) return std::nullopt;
    return std::abs((normalised[hi] - normalised[lo]) / (raw[hi] - raw[lo]));
}

Array baseline(const Array& x, const Array& y, const std::string& method, double lam) {
    try {
        return ExperimentalEngine::correct_baseline(x, y, method, lam);
    } catch (const std::exception&) {
        // A failed correction is not reported; the curve passes on uncorrected.
        return y;
    }
}

// Cumulative trapezoids starting at 0: x = 0, 1, 3 with y = 2, 4, 4 gives 0, 3, 11.
Array running_integral(const Array& x, const Array& y) {
    Array I = Array::Zero(x.size());
    for (Eigen::Index k = 1; k < x.size(); ++k)
        I[k] = I[k - 1] + (x[k] - x[k - 1]) * (y[k] + y[k - 1]) / 2;
    return I;
}

std::pair<Array, Array> apply(Array x, Array y, const AnalysisStages& s) {
    if (s.x_range) std::tie(x, y) = clip(x, y, s.x_range->first, s.x_range->second);
    y = normalise(x, y, s.normalisation);
    if (s.baseline) y = baseline(x, y, *s.baseline, s.baseline_lambda);
    if (s.smooth_window) y = ExperimentalEngine::smooth_data(y, *s.smooth_window);
    return {std::move(x), std::move(y)};
}

}  // namespace vx::stages

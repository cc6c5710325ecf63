#include "numeric/order.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vx::numeric {

std::pair<Array, Array> sorted_by_x(const Array& x, const Array& y) {
    std::vector<Eigen::Index> order(static_cast<size_t>(x.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) {
        double xa = x[a], xb = x[b];
        if (xb != xb) return xa == xa;
        return xa < xb;
    });
    Array xs(x.size()), ys(y.size());
    for (size_t i = 0; i < order.size(); ++i) {
        xs[static_cast<Eigen::Index>(i)] = x[order[i]];
        ys[static_cast<Eigen::Index>(i)] = y[order[i]];
    }
    return {std::move(xs), std::move(ys)};
}

}  // namespace vx::numeric

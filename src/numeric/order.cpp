#include "numeric/order.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vx::numeric {

namespace {

// True when the stable order is the given one: x ascending, NaN only at the end. Nearly every
// recording is stored so, and one pass spares the sort and its index array.
bool _in_order(const Array& x) {
    const Eigen::Index n = x.size();
    Eigen::Index i = 1;
    while (i < n && x[i - 1] <= x[i]) ++i;
    if (i >= n) return true;
    // The ascending run stopped: only at a NaN followed by NaN alone is the order kept.
    if (x[i] == x[i]) return false;
    for (; i < n; ++i)
        if (x[i] == x[i]) return false;
    return true;
}

}  // namespace

std::pair<Array, Array> sorted_by_x(const Array& x, const Array& y) {
    if (_in_order(x)) return {x, y};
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

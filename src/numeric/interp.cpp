#include "numeric/interp.h"

#include <algorithm>
#include <cmath>

namespace vx::numeric {
namespace {

// Value on segment j (xp[j] <= x <= xp[j+1]); falls back to the segment's other end when the
// first form is not a number (an infinite slope over a zero-width segment).
inline double on_segment(double x, const double* xp, const double* fp, Eigen::Index j) {
    const double slope = (fp[j + 1] - fp[j]) / (xp[j + 1] - xp[j]);
    double v = slope * (x - xp[j]) + fp[j];
    if (std::isnan(v)) {
        v = slope * (x - xp[j + 1]) + fp[j + 1];
        if (std::isnan(v) && fp[j] == fp[j + 1]) v = fp[j];
    }
    return v;
}

// Index j of the segment holding x, for xp[0] <= x < xp[n-1].
inline Eigen::Index segment_of(double x, const double* xp, Eigen::Index n) {
    const double* it = std::upper_bound(xp, xp + n, x);
    return static_cast<Eigen::Index>(it - xp) - 1;
}

}  // namespace

double interp(double x, const Array& xp, const Array& fp) {
    const Eigen::Index n = xp.size();
    if (n == 0) return std::nan("");
    if (std::isnan(x)) return x;
    if (x <= xp[0]) return fp[0];
    if (x >= xp[n - 1]) return fp[n - 1];
    const Eigen::Index j = segment_of(x, xp.data(), n);
    if (x == xp[j]) return fp[j];
    return on_segment(x, xp.data(), fp.data(), j);
}

Array interp(const Array& x, const Array& xp, const Array& fp) {
    Array out(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) out[i] = interp(x[i], xp, fp);
    return out;
}

Array interp_extrapolate(const Array& x, const Array& xp, const Array& fp) {
    const Eigen::Index n = xp.size();
    if (n < 2) return Array();
    Array out(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double v = x[i];
        if (v < xp[0])
            out[i] = on_segment(v, xp.data(), fp.data(), 0);
        else if (v > xp[n - 1])
            out[i] = on_segment(v, xp.data(), fp.data(), n - 2);
        else
            out[i] = interp(v, xp, fp);
    }
    return out;
}

}  // namespace vx::numeric

/*
 * Differentiates sampled data in one pass: interior points weight three neighbours, the ends take
 * plain secants, and fewer than two samples give zeros.
 */
#include "numeric/gradient.h"

namespace vx::numeric {

Array gradient(const Array& x, const Array& y) {
    const Eigen::Index n = y.size();
    Array dy(n);
    if (n < 2) return Array::Constant(n, 0.0);
    for (Eigen::Index i = 1; i + 1 < n; ++i) {
        const double hs = x[i] - x[i - 1];
        const double hd = x[i + 1] - x[i];
        // With hs = hd = h the weights become -1/(2h), 0 and 1/(2h).
        const double a = -hd / (hs * (hs + hd));
        const double b = (hd - hs) / (hs * hd);
        const double c = hs / (hd * (hs + hd));
        dy[i] = a * y[i - 1] + b * y[i] + c * y[i + 1];
    }
    dy[0] = (y[1] - y[0]) / (x[1] - x[0]);
    dy[n - 1] = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
    return dy;
}

}  // namespace vx::numeric

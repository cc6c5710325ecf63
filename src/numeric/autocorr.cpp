#include "numeric/autocorr.h"

#include <vector>

#include "numeric/fft.h"

namespace vx::numeric {

Array autocorrelation(const Array& x) {
    const auto n = static_cast<std::size_t>(x.size());
    Array out(x.size());
    if (n == 0) return out;
    if (n < 32) {  // the direct sum is cheaper and exact for short series
        for (std::size_t k = 0; k < n; ++k) {
            double s = 0.0;
            for (std::size_t i = 0; i + k < n; ++i) s += x[i] * x[i + k];
            out[static_cast<Eigen::Index>(k)] = s;
        }
        return out;
    }
    // Zero padding to at least 2N - 1 makes the circular correlation a linear one.
    const std::size_t m = next_pow2(2 * n - 1);
    const RealFft plan(m);
    std::vector<double> padded(m, 0.0);
    for (std::size_t i = 0; i < n; ++i) padded[i] = x[static_cast<Eigen::Index>(i)];
    std::vector<std::complex<double>> spec(m / 2 + 1);
    plan.forward(padded.data(), spec.data());
    for (auto& c : spec) c = std::complex<double>(std::norm(c), 0.0);
    std::vector<double>& corr = padded;
    plan.inverse(spec.data(), corr.data());
    for (std::size_t k = 0; k < n; ++k) out[static_cast<Eigen::Index>(k)] = corr[k];
    return out;
}

}  // namespace vx::numeric

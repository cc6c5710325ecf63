#include "numeric/autocorr.h"

#include <algorithm>
#include <complex>
#include <memory>
#include <vector>

#include "numeric/fft.h"

namespace vx::numeric {

Array autocorrelation(const Array& x) {
    return autocorrelation(x, x.size() - 1);
}

Array autocorrelation(const Array& x, Eigen::Index max_lag) {
    const auto n = static_cast<std::size_t>(x.size());
    if (n == 0 || max_lag < 0) return Array(0);
    const auto lags = static_cast<std::size_t>(std::min<Eigen::Index>(max_lag, x.size() - 1)) + 1;
    Array out(static_cast<Eigen::Index>(lags));
    if (n < 32) {  // the direct sum is cheaper and exact for short series
        for (std::size_t k = 0; k < lags; ++k) {
            double s = 0.0;
            for (std::size_t i = 0; i + k < n; ++i) s += x[i] * x[i + k];
            out[static_cast<Eigen::Index>(k)] = s;
        }
        return out;
    }
    // Zero padding to at least N + L − 1 (L lags) makes the circular correlation a linear one at
    // those lags: the wrapped negative lags land at L and beyond. The padding is never stored:
    // the transform reads the N samples and takes the rest as zeros, and the inverse writes only
    // the L lags wanted, straight into the result.
    const std::size_t m = next_pow2(n + lags - 1);
    // Plans and the spectrum buffer are kept per thread for the last length used: repeated calls
    // of one size (a batch, or the period search of one file after another) neither rebuild the
    // tables nor fault in fresh pages.
    thread_local std::unique_ptr<RealFft> plan;
    thread_local std::vector<std::complex<double>> spec;
    if (!plan || plan->size() != m) {
        plan.reset();
        spec = {};
        plan = std::make_unique<RealFft>(m);
        spec.resize(m / 2 + 1);
    }
    plan->forward(x.data(), n, spec.data());
    for (auto& c : spec) c = std::complex<double>(std::norm(c), 0.0);
    plan->inverse(spec.data(), out.data(), lags);
    return out;
}

}  // namespace vx::numeric

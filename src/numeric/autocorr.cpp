#include "numeric/autocorr.h"

#include <algorithm>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "numeric/fft.h"
#include "numeric/vecmath.h"

namespace vx::numeric {

namespace {

// Σ x[i]·x[i + k + j] over i < n − k − j for j = 0 .. 3 into out[j] (k + 3 < n): the four lags
// share each load of x[i], and eight vector sums run side by side; each lag's tail is scalar.
VX_CLONES void four_lags(const double* __restrict x, std::size_t n, std::size_t k,
                         double* __restrict out) {
    const std::size_t m = n - k - 3;  // the pairs all four lags have
    Pack s[4][2];
    std::size_t i = 0;
    for (; i + 8 <= m; i += 8) {
        const Pack a0 = Pack::load(x + i), a1 = Pack::load(x + i + 4);
        for (std::size_t j = 0; j < 4; ++j) {
            s[j][0] += a0 * Pack::load(x + i + k + j);
            s[j][1] += a1 * Pack::load(x + i + k + j + 4);
        }
    }
    for (std::size_t j = 0; j < 4; ++j) {
        double t = lane_sum(s[j][0] + s[j][1]);
        for (std::size_t q = i; q < n - k - j; ++q) t += x[q] * x[q + k + j];
        out[j] = t;
    }
}

}  // namespace

void autocorrelation_at(const Array& x, Eigen::Index k, double* out) {
    const Eigen::Index n = x.size();
    if (k >= 0 && k + 3 < n) {
        four_lags(x.data(), static_cast<std::size_t>(n), static_cast<std::size_t>(k), out);
        return;
    }
    for (Eigen::Index j = 0; j < 4; ++j) {
        double t = 0.0;
        for (Eigen::Index i = 0; k + j >= 0 && i + k + j < n; ++i) t += x[i] * x[i + k + j];
        out[j] = t;
    }
}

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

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

// Σ a[i]·b[i] for i < n, in sixteen lanes (four independent vector sums) and a scalar tail.
VX_CLONES double dot(const double* __restrict a, const double* __restrict b, std::size_t n) {
    using V = double __attribute__((vector_size(32)));
    V s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    auto load = [](const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    for (; i + 16 <= n; i += 16) {
        s0 += load(a + i) * load(b + i);
        s1 += load(a + i + 4) * load(b + i + 4);
        s2 += load(a + i + 8) * load(b + i + 8);
        s3 += load(a + i + 12) * load(b + i + 12);
    }
    const V s = (s0 + s1) + (s2 + s3);
    double t = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i) t += a[i] * b[i];
    return t;
}

}  // namespace

double autocorrelation_at(const Array& x, Eigen::Index k) {
    const Eigen::Index n = x.size();
    if (k < 0 || k >= n) return 0.0;
    return dot(x.data(), x.data() + k, static_cast<std::size_t>(n - k));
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

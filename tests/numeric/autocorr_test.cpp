#include "numeric/autocorr.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>
#include <random>

#include "numeric/fft.h"
#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(Autocorrelation, MatchesReference) {
    auto f = test::read_signal_fixture("autocorr.txt");
    const Array a = autocorrelation(f["x"]);
    EXPECT_LT(test::max_abs_diff(a, f["corr"]), 1e-12 * f["corr"][0]);
}

TEST(Autocorrelation, AgreesWithDirectSumAcrossLengths) {
    std::mt19937 rng(11);
    std::normal_distribution<double> g(0.0, 1.0);
    for (Eigen::Index n : {1, 2, 31, 32, 33, 193, 257}) {
        Array x(n);
        for (double& v : x) v = 5.0 + g(rng);  // an offset makes the lags large and alike
        const Array a = autocorrelation(x);
        ASSERT_EQ(a.size(), n);
        for (Eigen::Index k = 0; k < n; ++k) {
            const double direct = (x.head(n - k) * x.tail(n - k)).sum();
            ASSERT_NEAR(a[k], direct, 1e-12 * a[0]) << n << " " << k;
        }
        // Four lags by direct sums, from any first lag (vector lanes with scalar tails of every
        // length; lags past the series are 0).
        for (Eigen::Index k = -2; k < n + 2; ++k) {
            double four[4];
            autocorrelation_at(x, k, four);
            for (Eigen::Index j = 0; j < 4; ++j) {
                const Eigen::Index lag = k + j;
                const double want = lag >= 0 && lag < n ? a[lag] : 0.0;
                ASSERT_NEAR(four[j], want, 1e-12 * a[0]) << n << " " << k << " " << j;
            }
        }
        // Fewer lags take a shorter transform: the last lag kept must not meet the wrapped
        // negative lags (for n = 193, lags 0..64 need 257 points, one more than 256 hold).
        for (Eigen::Index L : {Eigen::Index{0}, n / 3, Eigen::Index{64}, n + 5}) {
            const Array b = autocorrelation(x, L);
            ASSERT_EQ(b.size(), std::min(L, n - 1) + 1);
            for (Eigen::Index k = 0; k < b.size(); ++k)
                ASSERT_NEAR(b[k], a[k], 1e-12 * a[0]) << n << " " << L << " " << k;
        }
    }
    EXPECT_EQ(autocorrelation(Array()).size(), 0);
}

TEST(Fft, AgreesWithDirectTransformAndRoundTrips) {
    std::mt19937 rng(5);
    std::normal_distribution<double> g(0.0, 1.0);
    // 32768 takes the cache-blocked paths of the large transforms; there a sample of bins is
    // checked against the direct sum.
    for (std::size_t n :
         {std::size_t{2}, std::size_t{4}, std::size_t{8}, std::size_t{64}, std::size_t{32768}}) {
        std::vector<double> x(n);
        for (double& v : x) v = g(rng);
        const auto spec = rfft(x);
        const std::size_t stride = n <= 64 ? 1 : 509;
        const double tol = n <= 64 ? 1e-12 : 1e-9;
        for (std::size_t k = 0; k <= n / 2; k += stride) {
            std::complex<double> s = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                s +=
                    x[j] * std::polar(1.0, -2.0 * std::numbers::pi * double(j * k % n) / double(n));
            ASSERT_LT(std::abs(spec[k] - s), tol) << n << " " << k;
        }
        const auto back = irfft(spec, n);
        for (std::size_t j = 0; j < n; ++j) ASSERT_NEAR(back[j], x[j], 1e-13) << n << " " << j;
    }
    // The complex transform and its unnormalised inverse, from one point to lengths past a
    // cache block.
    for (std::size_t n :
         {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{16}, std::size_t{8192}}) {
        std::vector<std::complex<double>> z(n);
        for (auto& v : z) v = {g(rng), g(rng)};
        auto spec = z;
        fft(spec);
        const std::size_t stride = n <= 16 ? 1 : 331;
        for (std::size_t k = 0; k < n; k += stride) {
            std::complex<double> s = 0.0;
            for (std::size_t j = 0; j < n; ++j)
                s +=
                    z[j] * std::polar(1.0, -2.0 * std::numbers::pi * double(j * k % n) / double(n));
            ASSERT_LT(std::abs(spec[k] - s), 1e-9) << n << " " << k;
        }
        fft(spec, true);
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_LT(std::abs(spec[j] / double(n) - z[j]), 1e-13) << n << " " << j;
    }
    std::vector<std::complex<double>> bad(12);
    EXPECT_THROW(fft(bad), std::invalid_argument);
}

TEST(Fft, ShortInputIsZeroPaddedAndShortOutputIsAPrefix) {
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    const std::size_t n = 8192;  // large enough for the blocked packing order
    const RealFft plan(n);
    for (std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{5000}}) {
        std::vector<double> x(n, 0.0);
        for (std::size_t i = 0; i < count; ++i) x[i] = g(rng);
        const auto full = rfft(x);
        std::vector<std::complex<double>> spec(n / 2 + 1);
        plan.forward(x.data(), count, spec.data());
        for (std::size_t k = 0; k <= n / 2; ++k) ASSERT_EQ(spec[k], full[k]) << count << " " << k;
        // Sentinels past the prefix must survive the inverse.
        std::vector<double> back(n, -7.0);
        plan.inverse(spec.data(), back.data(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_NEAR(back[i], x[i], 1e-13) << count << " " << i;
        for (std::size_t i = count; i < n; ++i) ASSERT_EQ(back[i], -7.0) << count << " " << i;
    }
    std::vector<double> x(n + 1);
    std::vector<std::complex<double>> spec(n / 2 + 1);
    EXPECT_THROW(plan.forward(x.data(), n + 1, spec.data()), std::invalid_argument);
    EXPECT_THROW(plan.inverse(spec.data(), x.data(), n + 1), std::invalid_argument);
}

}  // namespace
}  // namespace vx::numeric

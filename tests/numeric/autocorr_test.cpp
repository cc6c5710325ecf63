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
    for (Eigen::Index n : {1, 2, 31, 32, 33, 257}) {
        Array x(n);
        for (double& v : x) v = 5.0 + g(rng);  // an offset makes the lags large and alike
        const Array a = autocorrelation(x);
        ASSERT_EQ(a.size(), n);
        for (Eigen::Index k = 0; k < n; ++k) {
            const double direct = (x.head(n - k) * x.tail(n - k)).sum();
            ASSERT_NEAR(a[k], direct, 1e-12 * a[0]) << n << " " << k;
        }
    }
    EXPECT_EQ(autocorrelation(Array()).size(), 0);
}

TEST(Fft, AgreesWithDirectTransformAndRoundTrips) {
    std::mt19937 rng(5);
    std::normal_distribution<double> g(0.0, 1.0);
    // 32768 takes the cache-blocked paths of the large transforms; there a sample of bins is
    // checked against the direct sum.
    for (std::size_t n : {std::size_t{64}, std::size_t{32768}}) {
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
    std::vector<std::complex<double>> bad(12);
    EXPECT_THROW(fft(bad), std::invalid_argument);
}

}  // namespace
}  // namespace vx::numeric

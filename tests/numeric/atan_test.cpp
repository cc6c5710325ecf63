#include "numeric/atan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace vx::numeric {
namespace {

// Units in the last place between atan_inline(z) and the C library's atan(z).
double ulps(double z) {
    const double want = std::atan(z), got = atan_inline(z);
    if (want == got) return 0;
    const double ulp = std::nextafter(std::fabs(want), 2 * std::fabs(want) + 1) - std::fabs(want);
    return std::fabs(got - want) / ulp;
}

// Over the whole line (each range of the argument reduction, both signs, tiny and huge
// arguments, the folds at tan(π/8), 1 and tan(3π/8)) within 3 units of the last place; the ends
// exact.
TEST(AtanInline, AgreesWithTheLibraryEverywhere) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> exponent(-60, 60), mantissa(1, 2);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const double z = mantissa(rng) * std::exp2(exponent(rng));
        worst = std::max({worst, ulps(z), ulps(-z)});
    }
    for (double z : {0.41421356237309503, 0.41421356237309515, 1.0, std::nextafter(1.0, 2.0),
                     std::nextafter(1.0, 0.0), 2.4142135623730949, 2.4142135623730954, 1e-300,
                     4.9e-324, 1e300})
        worst = std::max(worst, ulps(z));
    EXPECT_LE(worst, 3.0);
    EXPECT_EQ(atan_inline(0.0), 0.0);
    EXPECT_TRUE(std::signbit(atan_inline(-0.0)));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(atan_inline(inf), std::atan(inf));
    EXPECT_EQ(atan_inline(-inf), std::atan(-inf));
    EXPECT_TRUE(std::isnan(atan_inline(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace vx::numeric

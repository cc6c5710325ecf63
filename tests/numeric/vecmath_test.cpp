// The vectorisable elementary functions: accuracy against long double over the whole range,
// the C library's results at the ends, and packs agreeing lane by lane with doubles.
#include "numeric/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vx::numeric {
namespace {

// Distance in units of the last place of the exact value.
double ulps(double got, long double exact) {
    const double e = static_cast<double>(exact);
    const double ulp = std::nextafter(std::fabs(e), HUGE_VAL) - std::fabs(e);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

TEST(Vecmath, ElementaryFunctionsNearlyCorrectlyRounded) {
    struct Range {
        double lo, hi;
    };
    std::mt19937_64 rng(7);
    const Range exp_ranges[] = {{-1, 1}, {-60, 60}, {-708, 709.7}};
    for (const Range& r : exp_ranges) {
        std::uniform_real_distribution<double> u(r.lo, r.hi);
        double worst = 0;
        for (int i = 0; i < 200000; ++i) {
            const double x = u(rng);
            worst = std::max(worst, ulps(vecmath::exp(x), std::exp(static_cast<long double>(x))));
        }
        EXPECT_LE(worst, 1.0) << "exp on [" << r.lo << ", " << r.hi << "]";
    }
    std::uniform_real_distribution<double> u(-1e5, 1e5);
    double worst_sin = 0, worst_cos = 0;
    for (int i = 0; i < 200000; ++i) {
        const double x = u(rng);
        worst_sin =
            std::max(worst_sin, ulps(vecmath::sin(x), std::sin(static_cast<long double>(x))));
        worst_cos =
            std::max(worst_cos, ulps(vecmath::cos(x), std::cos(static_cast<long double>(x))));
    }
    // The three-part reduction by π/2 costs about a unit more over the fast range.
    EXPECT_LE(worst_sin, 2.5);
    EXPECT_LE(worst_cos, 2.5);
}

// The lean sine and cosine: random arguments over the fast range, and those where the reduction
// is hardest (next to the multiples of π/2, where one of the two is near zero, and halfway
// between them, where the reduced argument reaches ±π/2 and the rounding of k may go either way).
TEST(Vecmath, LeanSinCosNearlyCorrectlyRounded) {
    std::vector<double> xs = {0.0, 1e-300, 5e-324, 1e-8, 0.5, 1.0, 1e5, 99999.99};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1e5, 1e5);
    for (int i = 0; i < 200000; ++i) xs.push_back(u(rng));
    const long double half_pi = 1.5707963267948966192313216916397514L;
    for (int k = -63000; k <= 63000; k += 7)
        for (const long double off : {0.0L, 0.5L}) {
            const double c = static_cast<double>((k + off) * half_pi);
            xs.insert(xs.end(), {c, std::nextafter(c, 0.0), std::nextafter(c, HUGE_VAL)});
        }
    double worst_sin = 0, worst_cos = 0;
    for (const double v : xs)
        for (const double x : {v, -v}) {
            if (std::fabs(x) > vecmath::kSinCosLimit) continue;
            const long double lx = x;
            const double s = vecmath::sin_lean(x), c = vecmath::cos_lean(x);
            worst_sin = std::max(worst_sin, ulps(s, std::sin(lx)));
            worst_cos = std::max(worst_cos, ulps(c, std::cos(lx)));
            ASSERT_LE(std::fabs(s), 1.0) << x;
            ASSERT_LE(std::fabs(c), 1.0) << x;
        }
    EXPECT_LE(worst_sin, 2.5);
    EXPECT_LE(worst_cos, 2.5);
    // Signed zeros as the C library gives them; NaN stays NaN.
    EXPECT_TRUE(std::signbit(vecmath::sin_lean(-0.0)));
    EXPECT_FALSE(std::signbit(vecmath::sin_lean(0.0)));
    EXPECT_EQ(1.0, vecmath::cos_lean(-0.0));
    EXPECT_TRUE(std::isnan(vecmath::sin_lean(std::nan(""))));
    EXPECT_TRUE(std::isnan(vecmath::cos_lean(std::nan(""))));
    // exp's branch-free normal form is exp itself over its range.
    std::uniform_real_distribution<double> e(-708, 709);
    for (int i = 0; i < 20000; ++i) {
        const double x = e(rng);
        ASSERT_EQ(vecmath::exp(x), vecmath::exp_normal(x)) << x;
    }
    EXPECT_EQ(vecmath::exp(-708.0), vecmath::exp_normal(-708.0));
    EXPECT_EQ(vecmath::exp(709.0), vecmath::exp_normal(709.0));
}

TEST(Vecmath, EndsOfTheRangeAsTheCLibraryGivesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0,   -0.0,   -745.2, -745.1, -740.0, -708.5, 709.78,
                            709.8, 1000.0, -1e300, inf,    -inf,   1e6,    -3e7};
    for (const double x : cases) {
        EXPECT_EQ(vecmath::exp(x), std::exp(x)) << "exp(" << x << ")";
        if (std::fabs(x) > vecmath::kSinCosLimit && std::isfinite(x)) {
            EXPECT_EQ(vecmath::sin(x), std::sin(x)) << "sin(" << x << ")";
            EXPECT_EQ(vecmath::cos(x), std::cos(x)) << "cos(" << x << ")";
        }
    }
    EXPECT_TRUE(std::isnan(vecmath::exp(std::nan(""))));
    EXPECT_TRUE(std::isnan(vecmath::sin(inf)));
    EXPECT_TRUE(std::isnan(vecmath::cos(std::nan(""))));
}

TEST(Vecmath, PacksAgreeLaneByLaneWithDoubles) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> xs = {-800, -745.1, -3.7, -0.0, 0.4,    2.0,  55.5, 709.9,
                                    inf,  -inf,   1e6,  -2e5, 1e-310, 7.25, -1.5, 3e4};
    for (size_t i = 0; i < xs.size(); i += Pack::size) {
        const Pack x = Pack::load(xs.data() + i);
        const Pack e = vecmath::exp(x), s = vecmath::sin(x), c = vecmath::cos(x);
        const Pack l = vecmath::log(vecmath::fabs(x)), t = vecmath::tanh(x);
        for (int k = 0; k < Pack::size; ++k) {
            const double v = xs[i + k];
            EXPECT_EQ(e[k], vecmath::exp(v)) << v;
            EXPECT_EQ(std::isnan(s[k]), std::isnan(vecmath::sin(v))) << v;
            if (!std::isnan(s[k])) {
                EXPECT_EQ(s[k], vecmath::sin(v)) << v;
            }
            if (!std::isnan(c[k])) {
                EXPECT_EQ(c[k], vecmath::cos(v)) << v;
            }
            EXPECT_EQ(l[k], std::log(std::fabs(v))) << v;
            EXPECT_EQ(t[k], std::tanh(v)) << v;
        }
    }
    // select and comparisons, lane by lane.
    const double a[] = {1, -2, 3, -4};
    const Pack p = Pack::load(a);
    const Pack m = select(p < 0.0, Pack(0.0), p);
    EXPECT_EQ(m[0], 1);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[2], 3);
    EXPECT_EQ(m[3], 0);
}

}  // namespace
}  // namespace vx::numeric

/*
 * Checks Simpson integration over uneven abscissae against exact areas, stored references and
 * repeated abscissae. An odd sample count splits into pairs of intervals, while an even one leaves
 * an interval over, so each test covers both.
 */
#include "numeric/simpson.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

Array A(std::initializer_list<double> v) {
    Array a(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double d : v) a[i++] = d;
    return a;
}

TEST(Simpson, ExactCases) {
    struct Case {
        const char* name;
        Array x, y;
        double area;
    };
    const Array xu = A({0.0, 0.3, 1.1, 1.5, 2.6, 3.0});  // uneven, even count
    // The quadratic's areas come from its antiderivative x + x² - x³: at 3 it gives 3 + 9 - 27 =
    // -15, and the five-sample head ends at 2.6 instead.
    const Case cases[] = {
        {"line over 3 samples", A({0, 1, 2}), A({0, 1, 2}), 2.0},
        {"x^2 over 4 samples", A({0, 1, 2, 3}), A({0, 1, 4, 9}), 9.0},
        {"quadratic, uneven, even count", xu, 1.0 + 2.0 * xu - 3.0 * xu.square(), 3.0 + 9.0 - 27.0},
        {"quadratic, uneven, odd count", xu.head(5),
         1.0 + 2.0 * xu.head(5) - 3.0 * xu.head(5).square(), 2.6 + 2.6 * 2.6 - 2.6 * 2.6 * 2.6},
        {"two samples: trapezoid", A({1, 3}), A({2, 4}), 6.0},
        {"one sample", A({1}), A({5}), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(simpson(c.x, c.y), c.area, 1e-12) << c.name;
}

TEST(Simpson, RepeatedAbscissaCountsZeroRatios) {
    // A repeated X makes several ratios 0/0; they count as 0 and the result stays finite.
    const double odd = simpson(A({0, 1, 1, 2, 3}), A({0, 1, 1, 2, 3}));
    // Here the zero-width interval is the last of three, with an even sample count.
    const double even = simpson(A({0, 1, 2, 2}), A({0, 1, 2, 2}));
    EXPECT_TRUE(std::isfinite(odd));
    EXPECT_TRUE(std::isfinite(even));
}

TEST(Simpson, MatchesReference) {
    auto f = test::read_signal_fixture("basic.txt");
    const Array& x = f["x"];
    const Array& y = f["y"];
    // The full series must have an odd count, so that dropping its last sample gives the even
    // case.
    ASSERT_EQ(x.size() % 2, 1);
    EXPECT_NEAR(simpson(x, y), f["odd"][0], 1e-12 * std::abs(f["odd"][0]));
    EXPECT_NEAR(simpson(x.head(x.size() - 1), y.head(y.size() - 1)), f["even"][0],
                1e-12 * std::abs(f["even"][0]));
}

}  // namespace
}  // namespace vx::numeric

/*
 * Checks the slopes gradient returns on unevenly spaced x: by hand, against stored data, and with
 * a repeated x.
 */
#include "numeric/gradient.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(Gradient, UnevenQuadratic) {
    Array x(3), y(3);
    x << 0, 1, 3;
    y = x.square();
    const Array d = gradient(x, y);
    EXPECT_DOUBLE_EQ(d[0], 1.0);  // one-sided
    // The side slopes 1 and 4 are weighted by the opposite gaps: (2·1 + 1·4) / 3 = 2, where (9 -
    // 0) / 3 would give 3.
    EXPECT_DOUBLE_EQ(d[1], 2.0);  // exact second-order central difference
    EXPECT_DOUBLE_EQ(d[2], 4.0);  // one-sided
}

TEST(Gradient, MatchesReference) {
    auto f = test::read_signal_fixture("basic.txt");
    const Array d = gradient(f["x"], f["y"]);
    EXPECT_LT(test::max_abs_diff(d, f["gradient"]), 1e-9 * f["gradient"].abs().maxCoeff());
}

TEST(Gradient, RepeatedXGivesNonFiniteWithoutFailing) {
    Array x(4), y(4);
    x << 0, 1, 1, 2;
    y << 0, 1, 2, 3;
    const Array d = gradient(x, y);
    EXPECT_DOUBLE_EQ(d[0], 1.0);
    // Both points touch the zero-width gap; the ends do not.
    EXPECT_FALSE(std::isfinite(d[1]));
    EXPECT_FALSE(std::isfinite(d[2]));
    EXPECT_DOUBLE_EQ(d[3], 1.0);
}

}  // namespace
}  // namespace vx::numeric

/*
 * Checks two ways of treating queries outside the samples: interp holds the end values, while
 * interp_extrapolate continues the end segments.
 */
#include "numeric/interp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(Interp, MatchesReference) {
    auto f = test::read_signal_fixture("basic.txt");
    const Array v = interp(f["xq"], f["x"], f["y"]);
    EXPECT_LT(test::max_abs_diff(v, f["interp"]), 1e-13);
}

TEST(Interp, ConstantBeyondEndsAndExactAtSamples) {
    Array xp(2), fp(2), x(5);
    xp << 10, 20;
    fp << 5, 15;
    x << 0, 10, 15, 20, 30;
    const Array v = interp(x, xp, fp);
    EXPECT_DOUBLE_EQ(v[0], 5.0);
    EXPECT_DOUBLE_EQ(v[1], 5.0);
    EXPECT_DOUBLE_EQ(v[2], 10.0);
    EXPECT_DOUBLE_EQ(v[3], 15.0);
    EXPECT_DOUBLE_EQ(v[4], 15.0);
    // A NaN query stays NaN and does not turn into an end value.
    EXPECT_TRUE(std::isnan(interp(NAN, xp, fp)));
    EXPECT_DOUBLE_EQ(interp(7.0, Array::Constant(1, 3.0), Array::Constant(1, 4.0)), 4.0);
}

TEST(Interp, ExtrapolateExtendsEndSegments) {
    Array xp(3), fp(3), x(4);
    xp << 0, 1, 3;
    fp << 0, 2, 3;
    x << -1, 0.5, 2, 5;
    const Array v = interp_extrapolate(x, xp, fp);
    // The first segment has slope 2, so -1 maps to -2; the last has slope 0.5, so 5 maps to 3 +
    // 2·0.5 = 4.
    EXPECT_DOUBLE_EQ(v[0], -2.0);
    EXPECT_DOUBLE_EQ(v[1], 1.0);
    EXPECT_DOUBLE_EQ(v[2], 2.5);
    EXPECT_DOUBLE_EQ(v[3], 4.0);
    // A single sample defines no slope, so the result is empty.
    EXPECT_EQ(interp_extrapolate(x, Array::Constant(1, 0.0), Array::Constant(1, 1.0)).size(), 0);
}

}  // namespace
}  // namespace vx::numeric

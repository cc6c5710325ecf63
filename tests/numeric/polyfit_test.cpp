/*
 * Checks least-squares polynomial fits against stored reference coefficients, a known cubic and
 * inputs that have no fit. A fit may be absent, so each result is asserted present before it is
 * dereferenced. Coefficients run from the highest power down.
 */
#include "numeric/polyfit.h"

#include <gtest/gtest.h>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(Polyfit, MatchesReference) {
    auto f = test::read_signal_fixture("basic.txt");
    for (int deg : {1, 3}) {
        const auto c = polyfit(f["x"], f["y"], deg);
        ASSERT_TRUE(c);
        const Array& ref = f[deg == 1 ? "polyfit1" : "polyfit3"];
        ASSERT_EQ(c->size(), ref.size());
        // The 1 + |ref| factor makes the bound relative for large coefficients and absolute near
        // zero.
        for (Eigen::Index j = 0; j < ref.size(); ++j)
            EXPECT_NEAR((*c)[j], ref[j], 1e-11 * (1.0 + std::abs(ref[j]))) << deg << " " << j;
    }
    const auto line = line_fit(f["x"], f["y"]);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->slope, f["polyfit1"][0], 1e-12);
    EXPECT_NEAR(line->intercept, f["polyfit1"][1], 1e-12);
}

TEST(Polyfit, RecoversCubicAtLargeOffsetAndEvaluates) {
    Array x = Array::LinSpaced(30, 1000.0, 1010.0);
    Eigen::VectorXd truth(4);
    truth << 2e-3, -1.5, 0.25, 7.0;
    // The shifted abscissae run over 0…10, where the coefficients themselves can be recovered
    // closely.
    const Array y = polyval(truth, x - 1000.0);
    const auto c = polyfit(x - 1000.0, y, 3);
    ASSERT_TRUE(c);
    EXPECT_LT(((*c) - truth).cwiseAbs().maxCoeff(), 1e-9);
    // On the raw offset abscissae the coefficients are ill-conditioned, the values are not.
    const auto raw = polyfit(x, y, 3);
    ASSERT_TRUE(raw);
    EXPECT_LT((polyval(*raw, x) - y).abs().maxCoeff(), 1e-6);
}

TEST(Polyfit, DegenerateInputs) {
    Array x(2), y(2);
    x << 1, 2;
    y << 3, 5;
    // Fewer samples than coefficients: a minimum-norm polynomial through the samples.
    const auto c = polyfit(x, y, 3);
    ASSERT_TRUE(c);
    EXPECT_LT((polyval(*c, x) - y).abs().maxCoeff(), 1e-12);
    EXPECT_FALSE(polyfit(Array(), Array(), 1));
    EXPECT_FALSE(polyfit(x, y.head(1), 1));
    y[1] = NAN;
    EXPECT_FALSE(polyfit(x, y, 1));
    // With every abscissa at 2 the slope is undefined.
    EXPECT_FALSE(line_fit(Array::Constant(3, 2.0), Array::LinSpaced(3, 0, 1)));
    // The line through (1, 1) and (2, 3) has slope 2 and intercept 1 - 2 = -1; it takes new
    // ordinates because y now holds a NaN.
    const auto two = line_fit(x, Array::LinSpaced(2, 1, 3));
    ASSERT_TRUE(two);
    EXPECT_DOUBLE_EQ(two->slope, 2.0);
    EXPECT_DOUBLE_EQ(two->intercept, -1.0);
}

}  // namespace
}  // namespace vx::numeric

#include "numeric/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(Pearson, MatchesReferenceAndIsAbsentWhenUndefined) {
    auto f = test::read_signal_fixture("basic.txt");
    const auto r = pearson(f["x"], f["y"]);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r, f["pearson"][0], 1e-14);

    Array a(4), b(4);
    a << 1, 2, 3, 4;
    b << 1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4;  // an offset must not cost precision
    EXPECT_NEAR(*pearson(a, b), 1.0, 1e-15);
    EXPECT_FALSE(pearson(a, Array::Constant(4, 2.0)));
    EXPECT_FALSE(pearson(a, Array::Constant(3, 2.0)));
    b[2] = NAN;
    EXPECT_FALSE(pearson(a, b));
}

TEST(Statistics, MedianAndRSquared) {
    Array a(4);
    a << 4, 1, 3, 2;
    EXPECT_DOUBLE_EQ(median(a), 2.5);
    EXPECT_DOUBLE_EQ(median(a.head(3)), 3.0);
    EXPECT_TRUE(std::isnan(median(Array())));
    Array y(3), yhat(3);
    y << 1, 2, 3;
    yhat << 1, 2, 4;
    EXPECT_DOUBLE_EQ(r_squared(y, yhat), 0.5);
    EXPECT_DOUBLE_EQ(r_squared(Array::Constant(3, 2.0), Array::Constant(3, 5.0)), 1.0);
}

}  // namespace
}  // namespace vx::numeric

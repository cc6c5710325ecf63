#include "numeric/order.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vx::numeric {
namespace {

TEST(SortedByX, AscendingStableWithNaNLastAndYFollowing) {
    const double nan = std::nan("");
    Array x(7), y(7);
    x << 3, nan, 1, 2, 1, nan, -4;
    y << 30, 100, 10, 20, 11, 101, -40;
    auto [xs, ys] = sorted_by_x(x, y);
    ASSERT_EQ(xs.size(), 7);
    const double want_x[5] = {-4, 1, 1, 2, 3};
    const double want_y[7] = {-40, 10, 11, 20, 30, 100, 101};  // ties and NaNs keep file order
    for (int i = 0; i < 5; ++i) EXPECT_EQ(xs[i], want_x[i]) << i;
    EXPECT_TRUE(std::isnan(xs[5]) && std::isnan(xs[6]));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ys[i], want_y[i]) << i;
    auto [ex, ey] = sorted_by_x(Array(), Array());
    EXPECT_EQ(ex.size(), 0);
    EXPECT_EQ(ey.size(), 0);
}

}  // namespace
}  // namespace vx::numeric

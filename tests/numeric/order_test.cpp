#include "numeric/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Inputs that are nearly in order: the pass that spares the sort must not take any of them for
// ordered unless the stable sort would leave them as they are.
TEST(SortedByX, NearlyOrderedInputsGiveTheStableOrder) {
    const double nan = std::nan("");
    const std::vector<std::vector<double>> cases = {
        {1, 2, 2, 3}, {1, 2, nan, nan}, {1, 2, nan, 3}, {nan, 1}, {nan, nan}, {1, 1, 0},
        {5},          {-0.0, 0.0, 1},   {2, 1},         {1, nan}, {nan}};
    for (const auto& c : cases) {
        const auto n = static_cast<Eigen::Index>(c.size());
        Array x(n), y(n);
        for (Eigen::Index i = 0; i < n; ++i) {
            x[i] = c[size_t(i)];
            y[i] = double(i);
        }
        // The stable order by hand: numbers ascending (ties by position), then NaN by position.
        std::vector<Eigen::Index> order;
        for (Eigen::Index i = 0; i < n; ++i)
            if (x[i] == x[i]) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](Eigen::Index a, Eigen::Index b) { return x[a] < x[b]; });
        for (Eigen::Index i = 0; i < n; ++i)
            if (x[i] != x[i]) order.push_back(i);
        auto [xs, ys] = sorted_by_x(x, y);
        for (Eigen::Index i = 0; i < n; ++i) {
            EXPECT_EQ(ys[i], double(order[size_t(i)])) << i;
            EXPECT_TRUE(std::isnan(xs[i]) ? std::isnan(x[order[size_t(i)]])
                                          : xs[i] == x[order[size_t(i)]]);
        }
    }
}

}  // namespace
}  // namespace vx::numeric

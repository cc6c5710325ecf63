#include "numeric/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
    // Against a full sort: odd and even counts, around the selection's cut-over to insertion,
    // many ties, runs already in order or reversed, infinities; a NaN has no median.
    std::uint64_t state = 3;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (const Eigen::Index n : {1, 2, 16, 17, 18, 33, 1199, 1200}) {
        for (int kind = 0; kind < 4; ++kind) {
            Array v(n);
            for (Eigen::Index i = 0; i < n; ++i) {
                const double u = next();
                v[i] = kind == 0   ? u
                       : kind == 1 ? std::round(4 * u)  // ties
                       : kind == 2 ? static_cast<double>(i)
                                   : -static_cast<double>(i);
            }
            if (kind == 0 && n > 2) v[0] = -INFINITY, v[1] = INFINITY;
            std::vector<double> sorted(v.begin(), v.end());
            std::sort(sorted.begin(), sorted.end());
            const auto h = static_cast<std::size_t>(n / 2);
            const double want = n % 2 ? sorted[h] : (sorted[h - 1] + sorted[h]) / 2.0;
            EXPECT_EQ(median(v), want) << n << " kind " << kind;
        }
    }
    Array with_nan(5);
    with_nan << 1, 2, NAN, 4, 5;
    EXPECT_TRUE(std::isnan(median(with_nan)));
    Array y(3), yhat(3);
    y << 1, 2, 3;
    yhat << 1, 2, 4;
    EXPECT_DOUBLE_EQ(r_squared(y, yhat), 0.5);
    EXPECT_DOUBLE_EQ(r_squared(Array::Constant(3, 2.0), Array::Constant(3, 5.0)), 1.0);
}

// The one-pass extremes agree with plain loops wherever the values fall among the vector
// lanes and the tail, and the first of equal maxima wins.
TEST(Statistics, ExtremesInOnePass) {
    const std::vector<std::vector<double>> cases = {
        {5.0},
        {-1.0, -7.0, 2.0},
        {3, 9, 1, 9, 9, 0, -2, 4},          // equal maxima in two lanes
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9},  // the maximum first reached in the tail
        {9, 1, 1, 1, 1, 1, 1, 1, 9},        // in lane 0 and again in the tail
        {0, 0, 0, 7, 7, 0, 0, 0, 0},        // in lane 3, then lane 0 of the next pack
        {-3, -8, -1, -9, -2, -4, -5, -6, -7, -8, -9, -10, -11},
    };
    for (const std::vector<double>& v : cases) {
        const Extremes e = extremes(v.data(), static_cast<Eigen::Index>(v.size()));
        const auto top = std::max_element(v.begin(), v.end());  // the first of equal maxima
        double absmax = 0;
        for (double d : v) absmax = std::max(absmax, std::fabs(d));
        SCOPED_TRACE(testing::PrintToString(v));
        EXPECT_EQ(e.max, *top);
        EXPECT_EQ(e.argmax, top - v.begin());
        EXPECT_EQ(e.min, *std::min_element(v.begin(), v.end()));
        EXPECT_EQ(e.absmax, absmax);
    }
}

}  // namespace
}  // namespace vx::numeric

// Tick positions on round values and their labels.
#include <gtest/gtest.h>

#include <cmath>

#include "figure/ticks.h"

using namespace vx::fig;

namespace {

struct TickCase {
    double lo, hi;
    // Bounds the intervals, not the marks: 0 to 100 with 4 expects five values, 0, 25, 50, 75 and
    // 100.
    int max_ticks;
    std::vector<double> expected;
};

TEST(Ticks, ChooseRoundStepsInsideTheInterval) {
    // Expected values as the usual plotting stack picks them for the same interval and density.
    const TickCase cases[] = {
        {-0.5, 10.5, 9, {0, 2, 4, 6, 8, 10}},
        {0, 1, 9, {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
        {-0.81, 2.0, 9, {-0.5, 0, 0.5, 1.0, 1.5, 2.0}},
        {0, 100, 4, {0, 25, 50, 75, 100}},
        {0.001, 0.0019, 5, {0.001, 0.0012, 0.0014, 0.0016, 0.0018}},
        {-3e7, 3e7, 6, {-3e7, -2e7, -1e7, 0, 1e7, 2e7, 3e7}},
        {5, 5.0001, 9, {5, 5.00002, 5.00004, 5.00006, 5.00008, 5.0001}},
        {10, 0, 5, {0, 2, 4, 6, 8, 10}},  // reversed limits
    };
    // Reversed limits are passed on as they stand, lo = 10 and hi = 0, and the ticks must still
    // come back ascending.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " .. " << c.hi);
        auto t = nice_ticks(c.lo, c.hi, c.max_ticks);
        // Stops the case on a wrong count, since the loop below indexes both lists by the same i.
        ASSERT_EQ(t.size(), c.expected.size());
        // The tolerance is absolute up to magnitude 1 and relative above it: 1e-9 for 0.2, but
        // 0.03 for 3e7.
        for (std::size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.expected[i], 1e-9 * std::max(1.0, std::fabs(c.expected[i])));
    }
}

TEST(Ticks, NeverMoreThanTheDensityAllowsAndAtLeastTwo) {
    for (double span : {0.37, 1.0, 7.3, 123.0, 9e5}) {
        for (int n = 2; n <= 9; ++n) {
            auto t = nice_ticks(-span / 3, span, n);
            // n intervals have n + 1 ends, so n = 2 allows three ticks.
            EXPECT_LE(int(t.size()), n + 1);
            EXPECT_GE(t.size(), 2u);
        }
    }
    EXPECT_TRUE(nice_ticks(NAN, 1, 5).empty());
}

TEST(Ticks, LabelsShareDecimalsAndUseATrueMinus) {
    auto l = format_ticks({-0.5, 0, 0.5, 1.0});
    // Labels are compared exactly, so an ASCII hyphen in place of U+2212 fails; the step of 0.5
    // gives 0 its decimal too.
    EXPECT_EQ(l.labels, (std::vector<std::string>{"\u22120.5", "0.0", "0.5", "1.0"}));
    EXPECT_EQ(l.exponent, 0);
    EXPECT_EQ(format_ticks({0, 0.25, 0.5}).labels,
              (std::vector<std::string>{"0.00", "0.25", "0.50"}));
    EXPECT_EQ(format_ticks({0, 20, 40}).labels, (std::vector<std::string>{"0", "20", "40"}));
}

TEST(Ticks, LargeAndSmallValuesMoveAPowerOfTenToTheAxisEnd) {
    auto big = format_ticks({0, 2e6, 4e6, 6e6});
    EXPECT_EQ(big.exponent, 6);
    // Labels are the values divided by the shared power: 2e6 / 10^6 gives "2".
    EXPECT_EQ(big.labels, (std::vector<std::string>{"0", "2", "4", "6"}));
    EXPECT_EQ(big.offset_text(), "×10⁶");
    auto small = format_ticks({1e-5, 1.5e-5, 2e-5});
    EXPECT_EQ(small.exponent, -5);
    // 1.5e-5 scales to 1.5, which needs one decimal, so its neighbours become "1.0" and "2.0".
    EXPECT_EQ(small.labels, (std::vector<std::string>{"1.0", "1.5", "2.0"}));
    EXPECT_EQ(small.offset_text(), "×10⁻⁵");
    // Ordinary magnitudes keep their digits.
    EXPECT_EQ(format_ticks({0, 250000, 500000}).exponent, 0);
}

}  // namespace

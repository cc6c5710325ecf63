/*
 * Checks the running minimum against stored references and a direct scan of each window, exactly,
 * since a minimum only picks values already in the input.
 */
#include "numeric/running_min.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(RunningMin, MatchesReference) {
    auto f = test::read_signal_fixture("basic.txt");
    for (int m : {5, 6, 9}) {
        EXPECT_EQ(test::max_abs_diff(running_min(f["y"], m), f["runmin" + std::to_string(m)]), 0.0)
            << m;
    }
}

TEST(RunningMin, AgreesWithDirectWindowForAnySize) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(0, 9);  // many ties
    Array y(37);
    for (double& v : y) v = d(rng);
    for (int m : {1, 2, 3, 4, 7, 36, 37, 80}) {
        const Array r = running_min(y, m);
        for (Eigen::Index i = 0; i < y.size(); ++i) {
            double lo = y[i];
            // An even window reaches one sample further left: m = 4 covers i-2 to i+1, m = 5
            // covers i-2 to i+2. Clamping repeats the end samples, so m = 80 works on 37 samples.
            for (Eigen::Index j = i - m / 2; j <= i + (m - 1) / 2; ++j)
                lo = std::min(lo, y[std::clamp<Eigen::Index>(j, 0, y.size() - 1)]);
            ASSERT_EQ(r[i], lo) << "m=" << m << " i=" << i;
        }
    }
    EXPECT_EQ(running_min(Array(), 5).size(), 0);
}

}  // namespace
}  // namespace vx::numeric

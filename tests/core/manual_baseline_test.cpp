// The baseline through hand-placed points: straight lines between neighbours, constant beyond.
#include <gtest/gtest.h>

#include "base/error.h"
#include "core/experimental_engine.h"

using vx::Array;
using E = vx::ExperimentalEngine;

// Checks a baseline interpolated through given points against values worked out by hand. The two
// points have slope 1, so x = 12 gives 5 + 2 = 7, while x = 0 keeps 5 and x = 40 keeps 15. Too few
// points must raise an error.
TEST(ManualBaseline, LinesBetweenPointsConstantOutside) {
    Array x(7);
    x << 0, 10, 12, 15, 20, 25, 40;
    const Array want = (Array(7) << 5, 5, 7, 10, 15, 15, 15).finished();
    // Click order does not matter.
    for (const auto& pts : {std::vector<std::pair<double, double>>{{10, 5}, {20, 15}},
                            std::vector<std::pair<double, double>>{{20, 15}, {10, 5}}}) {
        const Array b = E::compute_manual_baseline(x, pts);
        ASSERT_EQ(b.size(), x.size());
        for (Eigen::Index i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(b[i], want[i]) << i;
    }
    // Three points clicked out of order: a kink at the middle one.
    const Array b = E::compute_manual_baseline(x, {{25, 0}, {10, 10}, {15, 20}});
    // At x = 12 the segment from (10, 10) to (15, 20) has slope 2, giving 10 + 2·2 = 14; x = 20
    // falls on the descending segment, 20 − 2·5 = 10.
    EXPECT_DOUBLE_EQ(b[2], 14);
    EXPECT_DOUBLE_EQ(b[4], 10);
    EXPECT_DOUBLE_EQ(b[6], 0);
}

TEST(ManualBaseline, FewerThanTwoPointsFail) {
    const Array x = Array::LinSpaced(5, 0, 4);
    for (const auto& pts : {std::vector<std::pair<double, double>>{},
                            std::vector<std::pair<double, double>>{{1, 2}}}) {
        try {
            E::compute_manual_baseline(x, pts);
            // Reached only when the call returns normally, so a missing exception cannot pass
            // unnoticed.
            ADD_FAILURE() << "no error for " << pts.size() << " points";
        } catch (const vx::Error& e) {
            EXPECT_STREQ(e.what(), "São necessários ao menos 2 pontos para o baseline manual.");
        }
    }
}

/*
 * Checks the Savitzky-Golay filter against stored references, the properties of a local polynomial
 * fit, and the arguments it must refuse.
 */
#include "numeric/savgol.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

TEST(Savgol, MatchesReference) {
    auto f = test::read_signal_fixture("savgol.txt");
    const Array& y = f["y"];
    for (int w : {5, 11, 21, 61}) {
        const Array& ref = f["w" + std::to_string(w)];
        EXPECT_LT(test::max_abs_diff(savgol_filter(y, w, 3), ref), 1e-12) << w;
    }
    EXPECT_LT(test::max_abs_diff(savgol_filter(y, 7, 2), f["q2w7"]), 1e-12);
}

TEST(Savgol, KeepsCubicsAndKnownWeights) {
    const Array x = Array::LinSpaced(40, -3.0, 4.0);
    const Array y = 0.5 * x.cube() - x.square() + 2.0;
    // A cubic fit reproduces a cubic at every sample, including the first and last four, where a
    // centred window of 9 overruns the series.
    EXPECT_LT((savgol_filter(y, 9, 3) - y).abs().maxCoeff(), 1e-12);
    Eigen::VectorXd c5(5);
    c5 << -3, 12, 17, 12, -3;  // the classic 5-point quadratic/cubic smoothing weights / 35
    // The weights sum to 35 / 35 = 1, so a constant passes unchanged.
    EXPECT_LT((savgol_coeffs(5, 3) * 35.0 - c5).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(Savgol, RejectsBadArguments) {
    const Array y = Array::LinSpaced(10, 0, 1);
    // Order 2 is below window 4, so only the even length is at fault.
    EXPECT_THROW(savgol_filter(y, 4, 2), std::invalid_argument);   // even window
    EXPECT_THROW(savgol_filter(y, 3, 3), std::invalid_argument);   // order not below window
    EXPECT_THROW(savgol_filter(y, 11, 3), std::invalid_argument);  // longer than the series
    EXPECT_THROW(savgol_filter(y, -1, 3), std::invalid_argument);
}

}  // namespace
}  // namespace vx::numeric

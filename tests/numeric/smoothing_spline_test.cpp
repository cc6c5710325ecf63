/*
 * Checks the smoothing spline's knots, values and residual against stored references, then its
 * limiting cases and refused inputs. The smoothing target s decides how closely the data are
 * followed: s = 0 interpolates, while data that a single cubic meets need no knots between the
 * ends.
 */
#include "numeric/smoothing_spline.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

// Inner knots of the full knot vector (as UnivariateSpline.get_knots() reports them).
Array distinct_knots(const SmoothingSpline& sp) {
    const Eigen::Index n = sp.knots.size();
    // Each end knot appears degree + 1 times, so trimming degree entries from either side keeps
    // one copy of it. A cubic's 8 knots give segment(3, 2), the two ends.
    return sp.knots.segment(sp.degree, n - 2 * sp.degree).array();
}

TEST(SmoothingSpline, MatchesReference) {
    auto f = test::read_signal_fixture("spline.txt");
    // small/tiny: the least-squares cubic meets s; medium/large: knots added, then smoothed.
    for (const char* tag : {"small", "medium", "large", "tiny"}) {
        const std::string t = tag;
        const Array& x = f[t + "_x"];
        const Array& y = f[t + "_y"];
        const SmoothingSpline sp = smoothing_spline(x, y, static_cast<double>(x.size()));
        const Array& knots = f[t + "_knots"];
        ASSERT_EQ(distinct_knots(sp).size(), knots.size()) << t;
        EXPECT_LT(test::max_abs_diff(distinct_knots(sp), knots), 1e-12) << t;
        const double scale = y.abs().maxCoeff();
        EXPECT_LT(test::max_abs_diff(sp(x), f[t + "_fit"]), 1e-9 * scale) << t;
        EXPECT_NEAR(sp.residual, f[t + "_res"][0], 1e-8 * f[t + "_res"][0]) << t;
    }
    const SmoothingSpline interp = smoothing_spline(f["interp_x"], f["interp_y"], 0.0);
    EXPECT_EQ(interp.status, -1);
    EXPECT_LT(test::max_abs_diff(interp(f["interp_x"]), f["interp_y"]), 1e-12);
}

TEST(SmoothingSpline, FewestKnotsRule) {
    // A cubic is met by the polynomial itself, even with s tiny.
    const Array x = Array::LinSpaced(25, 0.0, 2.0);
    const Array y = x.cube() - 2.0 * x;
    const SmoothingSpline sp = smoothing_spline(x, y, 1e-6);
    EXPECT_EQ(sp.status, -2);
    // Eight knots are the two ends of a cubic, four times each, with none between.
    EXPECT_EQ(sp.knots.size(), 8);
    EXPECT_LT((sp(x) - y).abs().maxCoeff(), 1e-10);
    // Four samples: the cubic through them.
    const SmoothingSpline four = smoothing_spline(x.head(4), y.head(4) + 1.0, 4.0);
    // Four samples fix a cubic, so the fit is exact although s = 4 would allow a residual.
    EXPECT_LT((four(x.head(4)) - (y.head(4) + 1.0)).abs().maxCoeff(), 1e-10);
}

TEST(SmoothingSpline, RejectsBadInput) {
    const Array x = Array::LinSpaced(6, 0, 1);
    Array y = Array::LinSpaced(6, 0, 1);
    EXPECT_THROW(smoothing_spline(x.head(3), y.head(3), 1.0), std::invalid_argument);
    EXPECT_THROW(smoothing_spline(x.reverse(), y, 1.0), std::invalid_argument);
    EXPECT_THROW(smoothing_spline(x, y, -1.0), std::invalid_argument);
    // The NaN goes in last, so that each throw above comes from its own bad argument.
    y[2] = NAN;
    EXPECT_THROW(smoothing_spline(x, y, 1.0), std::invalid_argument);
}

}  // namespace
}  // namespace vx::numeric

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "../numeric/signal_fixture.h"
#include "base/error.h"
#include "core/experimental_engine.h"
#include "numeric/running_min.h"
#include "numeric/savgol.h"
#include "numeric/statistics.h"

namespace vx {
namespace {

using E = ExperimentalEngine;

Array A(std::initializer_list<double> v) {
    Array a(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double d : v) a[i++] = d;
    return a;
}

Array noisy(Eigen::Index n) {
    Array y(n);
    for (Eigen::Index i = 0; i < n; ++i)
        y[i] = std::sin(0.2 * double(i)) + 0.3 * std::sin(2.9 * double(i) + 1.0);
    return y;
}

TEST(SignalIntegral, ExactCasesAndErrors) {
    EXPECT_DOUBLE_EQ(E::calculate_integral(A({0, 1, 2}), A({0, 1, 2})), 2.0);
    EXPECT_NEAR(E::calculate_integral(A({0, 1, 2, 3}), A({0, 1, 4, 9})), 9.0, 1e-14);
    EXPECT_DOUBLE_EQ(E::calculate_integral(A({1}), A({7})), 0.0);
    EXPECT_THROW(E::calculate_integral(Array(), Array()), Error);
    EXPECT_THROW(E::calculate_integral(A({0, 1}), A({1})), Error);
}

TEST(SignalDerivative, UnevenSpacingAndErrors) {
    const auto [x, d] = E::calculate_derivative(A({0, 1, 3}), A({0, 1, 9}));
    EXPECT_TRUE((x == A({0, 1, 3})).all());
    EXPECT_DOUBLE_EQ(d[0], 1.0);
    EXPECT_DOUBLE_EQ(d[1], 2.0);
    EXPECT_DOUBLE_EQ(d[2], 4.0);
    EXPECT_THROW(E::calculate_derivative(A({1}), A({1})), Error);
    EXPECT_NO_THROW(E::calculate_derivative(A({1, 1}), A({1, 2})));  // infinite slope, no error
}

TEST(SignalSmooth, WindowRules) {
    struct Case {
        Eigen::Index length;
        double window;
        int used;  // 0: returned unchanged
    };
    const Case cases[] = {
        {100, 10, 11}, {100, 4, 5}, {100, 10.9, 11}, {100, 1, 5}, {100, -7, 5}, {31, 51, 0},
        {30, 51, 29},  {6, 11, 5},  {5, 11, 0},      {3, 11, 0},  {1, 11, 0},   {100, 1e300, 99},
    };
    for (const Case& c : cases) {
        const Array y = noisy(c.length);
        const Array s = E::smooth_data(y, c.window);
        const Array expected = c.used ? numeric::savgol_filter(y, c.used, 3) : y;
        EXPECT_EQ(test::max_abs_diff(s, expected), 0.0) << c.length << " " << c.window;
    }
    for (Eigen::Index len : {0, 2, 4}) EXPECT_THROW(E::smooth_data(noisy(len), 11), Error) << len;
    EXPECT_THROW(E::smooth_data(noisy(20), NAN), Error);
}

TEST(SignalSmooth, MatchesReference) {
    auto f = test::read_signal_fixture("savgol.txt");
    EXPECT_LT(test::max_abs_diff(E::smooth_data(f["y"], 20), f["w21"]), 1e-12);
}

TEST(SignalBaseline, MethodByKey) {
    const Array x = Array::LinSpaced(50, 0.0, 10.0);
    const Array line = 2.0 * x + 1.0;
    EXPECT_LT(E::correct_baseline(x, line).abs().maxCoeff(), 1e-12);
    EXPECT_LT(E::correct_baseline(x, line, "Linear  (ponto a ponto)").abs().maxCoeff(), 1e-12);
    // The first key found wins: "Linear" comes before "ALS".
    EXPECT_LT(E::correct_baseline(x, line + x.square(), "Linear ALS").abs().maxCoeff(),
              x.square().maxCoeff());
    for (const char* label : {"", "Nenhum", "linear", "als", "Minimo Local"}) {
        EXPECT_TRUE((E::correct_baseline(x, line, label) == line).all()) << label;
    }
    EXPECT_TRUE((E::correct_baseline(Array(), Array(), "Nenhum").size() == 0));
    EXPECT_THROW(E::correct_baseline(Array(), Array(), "Linear"), Error);
    EXPECT_THROW(E::correct_baseline(x, line.head(3), "ALS"), Error);
    // One sample (no X extent) gives a flat line, not an undefined slope.
    EXPECT_EQ(E::correct_baseline(A({3}), A({5}), "Linear")[0], 0.0);
}

TEST(SignalBaseline, EdgeCubic) {
    const Array x = Array::LinSpaced(200, -2.0, 3.0);
    const Array cubic = 0.4 * x.cube() - x.square() + 0.5 * x + 2.0;
    const Array peak = 3.0 * (-((x - 0.5) / 0.15).square()).exp();
    // The fit uses the 20 samples at each edge, where the peak has vanished.
    const Array r = E::correct_baseline(x, cubic + peak, "Polinomial Grau 3");
    EXPECT_LT((r - peak).abs().maxCoeff(), 1e-9);
    // Short series: the two edge stretches overlap and the shared samples count twice.
    const Array xs = x.head(7), cs = cubic.head(7);
    EXPECT_LT(E::correct_baseline(xs, cs, "Polinomial Grau 3").abs().maxCoeff(), 1e-9);
}

TEST(SignalBaseline, AlsMatchesReference) {
    auto f = test::read_signal_fixture("als.txt");
    const Array& y = f["y"];
    const Array x = Array::LinSpaced(y.size(), 0.0, 1.0);
    const Array r = E::correct_baseline(x, y, "ALS  (Asymmetric Least Squares)", 1e5);
    // Agreement to rounding amplified by the condition of the system (about 1e8 here).
    EXPECT_LT(test::max_abs_diff(r, y - f["z_1e5"]), 1e-7);
    EXPECT_LT(test::max_abs_diff(E::_als_baseline(x, y, 1e2, 0.05, 5), y - f["z_1e2"]), 1e-9);
    // A flat series: zeros to rounding (the sparse reference itself is off by about 5e-9).
    EXPECT_LT(E::_als_baseline(x, Array::Constant(500, 7.25)).abs().maxCoeff(), 1e-7);
    EXPECT_LT(E::_als_baseline(x.head(2), A({1, 4})).abs().maxCoeff(), 1e-15);
    EXPECT_THROW(E::_als_baseline(x, y, NAN), Error);
}

TEST(SignalBaseline, MinimumMatchesReference) {
    auto f = test::read_signal_fixture("minimum_baseline.txt");
    for (const char* tag : {"big", "unit"}) {
        const std::string t = tag;
        const Array& y = f[t + "_y"];
        const Array r = E::correct_baseline(f[t + "_x"], y, "Mínimo Local");
        EXPECT_LT(test::max_abs_diff(r, f[t + "_corrected"]), 1e-9 * y.abs().maxCoeff()) << t;
    }
    // Too few samples for the spline: the running minimum is the baseline.
    const Array y3 = A({4, 1, 3});
    EXPECT_TRUE(
        (E::correct_baseline(A({0, 1, 2}), y3, "Mínimo") == y3 - numeric::running_min(y3, 5))
            .all());
}

// "Mínimo Local" whatever the unit of Y: a band of height 150 on a sloped background, in counts
// and in kilocounts, gives the same corrected spectrum (scaled) and keeps its height.
TEST(SignalBaseline, MinimumIsUnitFree) {
    const Array x = Array::LinSpaced(1200, 100, 1800);
    std::mt19937 gen(3);
    std::normal_distribution<double> g(0.0, 3.0);
    Array y(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i)
        y[i] = 500 + 0.2 * (x[i] - 100) + 150 * std::exp(-std::pow((x[i] - 1000) / 8, 2)) + g(gen);
    const Array counts = E::correct_baseline(x, y, "Mínimo Local");
    const Array kilo = E::correct_baseline(x, y / 1000, "Mínimo Local");
    EXPECT_LT((kilo * 1000 - counts).abs().maxCoeff(), 1e-6 * counts.abs().maxCoeff());
    Eigen::Index top = 0;
    (x - 1000).abs().minCoeff(&top);
    const double height = counts[top] - numeric::median(counts.head(300));
    EXPECT_NEAR(height, 150, 10);
}

// The default on real spectra: the corrected spectrum sits on zero (its lower tenth within a few
// noise widths of it) and the strongest band keeps most of its height above the raw minimum.
TEST(SignalBaseline, MinimumOnSharedRamanSpectra) {
    const char* env = std::getenv("VX_SHARED_DATA");
    const std::string dir = std::string(env ? env : VX_SHARED_DATA) + "/raman/";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared Raman spectra";
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const DataTable t = E::read_data_file(entry.path().string());
        const Array& x = t.column(0);
        const Array& y = t.column(1);
        const Array c = E::correct_baseline(x, y, "Mínimo Local");
        Array sorted = c;
        std::sort(sorted.begin(), sorted.end());
        const double span = y.maxCoeff() - y.minCoeff();
        const double low = sorted[sorted.size() / 10];
        EXPECT_LT(std::fabs(low), 0.05 * span);
        EXPECT_GT(c.maxCoeff(), 0.6 * span);
        ++seen;
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace vx

// Fits that end with a parameter on a bound of their search say so in their result text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/experimental_engine.h"
#include "core/fit_result.h"
#include "core/tl_result.h"

namespace vx {
namespace {

TEST(BoundsReached, FiniteBoundsUpToRounding) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, lower, upper;
        bool hit;
        double bound;
    };
    const Case cases[] = {
        {-50.0, -50.0, 50.0, true, -50.0},             // on the lower bound
        {50.0 * (1 - 1e-9), -50.0, 50.0, true, 50.0},  // a rounding away from the upper one
        {49.9, -50.0, 50.0, false, 0},                 // inside
        {1e-12, 1e-12, inf, true, 1e-12},              // a tiny bound has a scale of its own
        {2e-12, 1e-12, inf, false, 0},
        {0.0, 0.0, inf, true, 0.0},  // a zero bound only exactly
        {1e-300, 0.0, inf, false, 0},
        {1e300, -inf, inf, false, 0},  // infinite bounds are never reached
        {std::nan(""), -1.0, 1.0, false, 0},
    };
    for (const Case& c : cases) {
        Array p(2);
        p << 1.0, c.value;
        const auto hits = bounds_reached(p, {-inf, c.lower}, {inf, c.upper});
        ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.value;
        if (c.hit) {
            EXPECT_EQ(hits[0].index, 1);
            EXPECT_EQ(hits[0].bound, c.bound);
        }
    }
    // Missing bound lists leave the parameters unbounded.
    Array p(2);
    p << 0.0, 5.0;
    EXPECT_TRUE(bounds_reached(p, {}, {}).empty());
    EXPECT_EQ(bounds_reached(p, {0.0}, {}).size(), 1u);
}

TEST(BoundsReached, ResultTextNamesTheParameterAndItsBound) {
    FitResult fit;
    fit.params = Array(3);
    *fit.params << 2.0, -50.0, 1e-3;
    fit.r2 = 0.5;
    const std::string name = "Lente Térmica (Shen)";
    EXPECT_EQ(ExperimentalEngine::format_result(name, fit).find("⚠"), std::string::npos);
    fit.at_bound = {{1, -50.0}, {2, 1e-3}};
    const std::string text = ExperimentalEngine::format_result(name, fit);
    EXPECT_NE(text.find("\n⚠ θ no limite (-50)\n⚠ tc no limite (0.001)"), std::string::npos)
        << text;
}

// "Lente Térmica (Shen Completo)" on Raman spectra (sharp bands on a flat background, no
// transient at all): the search runs into a bound, and the box's lines say which; a genuine
// transient fitted the same way ends inside its bounds and says nothing.
TEST(BoundsReached, CompleteShenOnARamanSpectrum) {
    const Eigen::Index n = 800;
    Array x(n), raman(n);
    auto band = [](double w, double c, double g) { return g * g / ((w - c) * (w - c) + g * g); };
    for (Eigen::Index i = 0; i < n; ++i) {
        x[i] = 100.0 + 1.2 * static_cast<double>(i);
        raman[i] = 200.0 + 3000.0 * band(x[i], 465, 6) + 900.0 * band(x[i], 206, 8) +
                   400.0 * band(x[i], 355, 5);
    }
    const ThermalLensResult bad =
        ExperimentalEngine::fit_shen_full(x, raman, 1.0, std::nullopt, 1.5);
    ASSERT_FALSE(bad.at_bound.empty()) << bad.params.transpose();
    const std::string text = tl_uncertainty_text(bad, true);
    const char* labels[] = {"I₀", "θ", "tc"};
    for (const BoundHit& h : bad.at_bound) {
        EXPECT_NEAR(bad.params[h.index], h.bound, 1e-5 * std::abs(h.bound));
        EXPECT_NE(text.find(std::string("\n⚠ ") + labels[h.index] + " no limite ("),
                  std::string::npos)
            << text;
    }

    // The shared forsterite spectrum takes θ to exactly its lower bound.
    const std::string forsterite =
        std::string(VX_SHARED_DATA) +
        "/raman/Forsterite__R040018__Raman__532__0__unoriented__Raman_Data_Processed__26073.txt";
    if (std::filesystem::exists(forsterite)) {
        const DataTable t = ExperimentalEngine::read_data_file(forsterite);
        const ThermalLensResult r =
            ExperimentalEngine::fit_shen_full(t.column(0), t.column(1), 1.0, std::nullopt, 1.5);
        EXPECT_NE(tl_uncertainty_text(r, true).find("\n⚠ θ no limite (-50)"), std::string::npos)
            << r.params.transpose();
    }

    const Model shen = ExperimentalEngine::make_shen_full(1.0, std::nullopt, 1.5);
    const Array t = Array::LinSpaced(n, 1e-4, 0.08);
    const Array truth = (Array(3) << 1.0, 0.12, 4e-3).finished();
    const ThermalLensResult good =
        ExperimentalEngine::fit_shen_full(t, shen(t, truth), 1.0, std::nullopt, 1.5);
    EXPECT_NEAR(good.params[1], 0.12, 1e-6);
    EXPECT_TRUE(good.at_bound.empty());
    EXPECT_EQ(tl_uncertainty_text(good, true).find("⚠"), std::string::npos);
}

}  // namespace
}  // namespace vx

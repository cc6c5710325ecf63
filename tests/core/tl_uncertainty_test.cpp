// Standard errors of the thermal-lens fits against scipy's curve_fit covariance (plain, offset
// and complete Shen forms), D's error propagated from tc's, and the lines of the result text.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
using V = std::vector<double>;

// Eigen's Map only views the vector's storage; returning by value as Array copies the numbers, so
// the result stays valid after a temporary such as c["x"].get<V>() is gone.
Array to_array(const V& v) {
    return Eigen::Map<const Array>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Relative difference with b as the reference, so the arguments are not interchangeable:
// rel(1.001, 1) is about 0.001. The 1e-300 floor keeps a zero reference from dividing by zero: 0
// against 0 gives 0, and an ordinary nonzero a gives a huge ratio that fails the limit.
double rel(double a, double b) {
    return std::abs(a - b) / std::max(std::abs(b), 1e-300);
}

TEST(TlUncertainty, AgreesWithScipyCurveFit) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/tl_uncertainties.json");
    ASSERT_TRUE(in) << "missing tests/data/fits/tl_uncertainties.json";
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::string table = "model                           worst rel. diff. (params, errors)\n";
    for (const auto& c : doc["cases"]) {
        const std::string name = c["name"].get<std::string>();
        SCOPED_TRACE(name);
        const Array x = to_array(c["x"].get<V>()), y = to_array(c["y"].get<V>());
        // Only cases of the complete form carry a geometry, three numbers passed on in order; the
        // others are chosen by the model's name.
        const bool full = c.contains("geometry");
        ThermalLensResult r;
        if (full) {
            const V g = c["geometry"].get<V>();
            r = E::fit_shen_full(x, y, g[0], g[1], g[2], c["beam"].get<double>());
        } else {
            r = E::fit_thermal_lens_robust(x, y, name);
        }
        // Asserted, not just expected, because the next line dereferences the optional.
        ASSERT_TRUE(r.uncertainty);
        const FitUncertainty& u = *r.uncertainty;
        const Array want = to_array(c["popt"].get<V>()), want_err = to_array(c["perr"].get<V>());
        // The loop below indexes both arrays up to want.size(), so a length mismatch has to stop
        // the test here.
        ASSERT_EQ(r.params.size(), want.size());
        EXPECT_EQ(u.n_params, want.size()) << "the offset form must have kept C";
        EXPECT_EQ(u.n_points, x.size());
        EXPECT_FALSE(u.weighted);
        double worst_p = 0, worst_e = 0;
        for (Eigen::Index j = 0; j < want.size(); ++j) {
            worst_p = std::max(worst_p, rel(r.params[j], want[j]));
            worst_e = std::max(worst_e, rel(u.errors[j], want_err[j]));
        }
        EXPECT_LT(worst_p, 1e-5);
        EXPECT_LT(worst_e, 1e-4);
        // D and its error are compared for the complete form only, with the same limits as the
        // parameters and their errors.
        if (full) {
            ASSERT_TRUE(r.D_error);
            EXPECT_LT(rel(std::get<double>(r.extra.at("D")), c["D"].get<double>()), 1e-5);
            EXPECT_LT(rel(*r.D_error, c["D_err"].get<double>()), 1e-4);
        }
        table += fmt::format("{:<31} {:.1e}, {:.1e}\n", name, worst_p, worst_e);
    }
    std::printf("%s", table.c_str());
}

// The plain fit reported by the offset form (C held at 0): three fitted parameters, C's error 0,
// and the text says C was fixed; every parameter line reads "valor ± erro".
TEST(TlUncertainty, TextOfAFixedOffsetAndOfTheCompleteForm) {
    const Array x = Array::LinSpaced(90, 1e-4, 0.05);
    // The curve has no offset term, so C has nothing to fit. It starts near 1 and falls to about
    // 0.797 at x = 0.05: 0.15 / 1.4 = 0.107, and (1 - 0.107)² = 0.797. x starts above zero because
    // the formula divides by it.
    Array y = 1.0 * (1 - 0.15 / (1 + 2 * 0.01 / x)).square();
    // A repeatable ripple in place of random noise: the residuals, and so the errors, are not
    // zero, yet each run sees the same data.
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += 0.002 * std::sin(37.0 * i);
    const ThermalLensResult r = E::fit_thermal_lens_robust(x, y, "Lente Térmica + Offset");
    ASSERT_EQ(r.params.size(), 4);
    // Exact comparison on purpose: C must be held at 0, not fitted to something close to it.
    ASSERT_EQ(r.params[3], 0.0);
    ASSERT_TRUE(r.uncertainty);
    EXPECT_EQ(r.uncertainty->n_params, 3);
    EXPECT_EQ(r.uncertainty->errors[3], 0.0);
    const std::string t = tl_uncertainty_text(r, false);
    // rfind from position 0 can only match at the start, so this checks how the text begins.
    EXPECT_EQ(t.rfind("Incertezas (1σ):\n  I_p = ", 0), 0u) << t;
    EXPECT_NE(t.find("\n  θ = "), std::string::npos) << t;
    EXPECT_NE(t.find(" ± "), std::string::npos) << t;
    EXPECT_NE(t.find("\n  C = 0 (fixo)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("N = 90   P = 3"), std::string::npos) << t;

    const ThermalLensResult f = E::fit_shen_full(x, y, 1.0, std::nullopt, 1.0, 5e-5);
    const std::string ft = tl_uncertainty_text(f, true);
    EXPECT_NE(ft.find("\n  I₀ = "), std::string::npos) << ft;
    EXPECT_NE(ft.find("\n  tc = "), std::string::npos) << ft;
    EXPECT_NE(ft.find("m²/s"), std::string::npos) << ft;
    EXPECT_EQ(ft.find("indeterminado"), std::string::npos) << ft;
    EXPECT_EQ(ft.find(" C = "), std::string::npos) << ft;
}

}  // namespace
}  // namespace vx

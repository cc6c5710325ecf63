// Uncertainties of library fits: standard errors against scipy's curve_fit covariance,
// unweighted and weighted by σ; the 1/σ² weights themselves; "valor ± erro" with the digits
// the error justifies; the uncertainty lines of the result text; the thermal-lens fits' errors
// (D's propagated from tc's); and the batch table's "σ" columns.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "arrays.h"
#include "base/error.h"
#include "core/batch_engine.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
using V = std::vector<double>;

double rel(double a, double b) {
    return std::abs(a - b) / std::max(std::abs(b), 1e-300);
}

// Parameters and standard errors of both kinds of fit agree with curve_fit's to 1e-6 (the
// fits are converged far tighter; the errors come from the same Jacobian at the same minimum).
TEST(Uncertainty, AgreesWithScipyCurveFitWeightedAndUnweighted) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/fit_uncertainties.json");
    ASSERT_TRUE(in) << "missing tests/data/fits/fit_uncertainties.json";
    const nlohmann::json doc = nlohmann::json::parse(in);
    const E engine;
    std::string table = "model                     kind        worst rel. diff. (params, errors)\n";
    for (const auto& c : doc["cases"]) {
        const std::string name = c["name"].get<std::string>();
        SCOPED_TRACE(name);
        const Array x = to_array(c["x"].get<V>()), y = to_array(c["y"].get<V>());
        const Array sigma = to_array(c["sigma"].get<V>());
        for (bool weighted : {false, true}) {
            const FitResult r = engine.apply_fit(x, y, name, weighted ? &sigma : nullptr);
            ASSERT_TRUE(r.has_fit());
            ASSERT_TRUE(r.uncertainty);
            const FitUncertainty& u = *r.uncertainty;
            EXPECT_EQ(u.weighted, weighted);
            EXPECT_EQ(u.n_points, x.size());
            EXPECT_EQ(u.n_params, r.params->size());
            const Array want = to_array(c[weighted ? "wopt" : "popt"].get<V>());
            const Array want_err = to_array(c[weighted ? "werr" : "perr"].get<V>());
            double worst_p = 0, worst_e = 0;
            for (Eigen::Index j = 0; j < want.size(); ++j) {
                worst_p = std::max(worst_p, rel((*r.params)[j], want[j]));
                worst_e = std::max(worst_e, rel(u.errors[j], want_err[j]));
            }
            EXPECT_LT(worst_p, 1e-6) << (weighted ? "weighted" : "unweighted");
            EXPECT_LT(worst_e, 1e-6) << (weighted ? "weighted" : "unweighted");
            if (weighted) {
                EXPECT_NEAR(u.chi2_reduced, c["wchi2_reduced"].get<double>(), 1e-6);
            }
            table += fmt::format("{:<25} {:<10}  {:.1e}, {:.1e}\n", name,
                                 weighted ? "weighted" : "unweighted", worst_p, worst_e);
        }
    }
    std::printf("%s", table.c_str());
}

// Weights move the fit: a line through points of which one is far off but declared very
// uncertain stays on the others; unweighted it is pulled. Errors grow with σ as 1/√N.
TEST(Uncertainty, WeightsFollowTheGivenSigma) {
    Array x = Array::LinSpaced(21, 0, 20), y = 2.0 * x + 1.0;
    y[10] += 50.0;
    Array sigma = Array::Constant(21, 0.1);
    sigma[10] = 1e6;
    const E engine;
    const FitResult w = engine.apply_fit(x, y, "Linear", &sigma);
    const FitResult u = engine.apply_fit(x, y, "Linear");
    ASSERT_TRUE(w.has_fit() && u.has_fit());
    EXPECT_NEAR((*w.params)[0], 2.0, 1e-9);
    EXPECT_NEAR((*w.params)[1], 1.0, 1e-7);
    EXPECT_GT(std::abs((*u.params)[1] - 1.0), 1.0);
    // A constant σ: the slope's error is σ/sqrt(Σ(x − x̄)²), whatever the residuals.
    const Array exact = 2.0 * x + 1.0, flat = Array::Constant(21, 0.5);
    const FitResult c = engine.apply_fit(x, exact, "Linear", &flat);
    ASSERT_TRUE(c.uncertainty);
    EXPECT_NEAR(c.uncertainty->errors[0], 0.5 / std::sqrt((x - x.mean()).square().sum()), 1e-12);
    EXPECT_NEAR(c.uncertainty->chi2_reduced, 0.0, 1e-12);
}

TEST(Uncertainty, UnusableSigmaIsAClearError) {
    const Array x = Array::LinSpaced(5, 0, 4), y = x;
    const E engine;
    for (const Array& bad : {Array(Array::Constant(5, 0.0)), Array(Array::Constant(4, 1.0)),
                             Array(Array::Constant(5, std::nan("")))}) {
        try {
            (void)engine.apply_fit(x, y, "Linear", &bad);
            ADD_FAILURE() << "no error for σ of " << bad.size();
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Erro Y"), std::string::npos) << e.what();
        }
    }
}

TEST(Uncertainty, ValueWithTheDigitsItsErrorJustifies) {
    struct Case {
        double value, error;
        const char* text;
    } cases[] = {
        {1.23456, 0.00123, "1.2346 ± 0.0012"},
        {238.94212918, 2.7070075241, "238.9 ± 2.7"},
        {-1.2314450199e-07, 1.3027335327e-08, "(-1.23 ± 0.13)e-07"},
        {123456.0, 789.0, "(1.2346 ± 0.0079)e+05"},
        {12345.6, 987.0, "12350 ± 990"},
        {0.5, 0.996, "0.5 ± 1.0"},  // 0.996 rounds to two digits as 1.0
        {3.0, 0.0, "3 ± 0"},
        {3.0, std::nan(""), "3 ± indeterminado"},
        {-0.00004, 0.003, "0.0000 ± 0.0030"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_value_error(c.value, c.error), c.text) << c.value << " ± " << c.error;
}

// The result text keeps its lines as they were and adds the uncertainty block below them.
TEST(Uncertainty, ResultTextKeepsItsLinesAndAddsTheErrors) {
    const Array x = Array::LinSpaced(11, 0, 10);
    Array y = 3.0 * x - 2.0;
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += (i % 2 ? 0.1 : -0.1);
    const E engine;
    const FitResult r = engine.apply_fit(x, y, "Linear");
    ASSERT_TRUE(r.has_fit());
    const std::string plain = E::format_result("Linear", *r.params, *r.r2);
    const std::string full = E::format_result("Linear", r);
    ASSERT_EQ(full.substr(0, plain.size()), plain);
    const std::string extra = full.substr(plain.size());
    EXPECT_NE(extra.find("Incertezas (1σ):"), std::string::npos) << extra;
    EXPECT_NE(extra.find("\n  a = "), std::string::npos) << extra;
    EXPECT_NE(extra.find("N = 11   P = 2"), std::string::npos) << extra;
    Array sigma = Array::Constant(11, 0.1);
    const FitResult w = engine.apply_fit(x, y, "Linear", &sigma);
    EXPECT_NE(E::format_result("Linear", w).find("ponderado"), std::string::npos);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// For a straight line the band has a closed form: t·s·sqrt(1/N + (x − x̄)²/Σ(xᵢ − x̄)²).
TEST(Uncertainty, ConfidenceBandOfALineIsTheTextbookOne) {
    const Array x = Array::LinSpaced(12, 0, 11);
    Array y = 0.5 * x + 2.0;
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += 0.3 * std::sin(3.0 * i);
    const ExperimentalEngine engine;
    const FitResult r = engine.apply_fit(x, y, "Linear");
    ASSERT_TRUE(r.has_fit());
    const Array xs = Array::LinSpaced(5, -2, 13);
    const ConfidenceBand b = confidence_band(r, xs);
    const double s = std::sqrt(r.uncertainty->chi2_reduced);
    const double sxx = (x - x.mean()).square().sum();
    const double t = 2.2281388519649385;  // t(0.975, 10)
    for (Eigen::Index i = 0; i < xs.size(); ++i) {
        const double half = t * s * std::sqrt(1.0 / 12 + std::pow(xs[i] - x.mean(), 2) / sxx);
        EXPECT_NEAR(b.upper[i] - b.y[i], half, 1e-9 * half);
        EXPECT_NEAR(b.y[i] - b.lower[i], half, 1e-9 * half);
        EXPECT_NEAR(b.y[i], (*r.params)[0] * xs[i] + (*r.params)[1], 1e-12);
    }
    EXPECT_THROW(confidence_band(FitResult{}, xs), Error);
}

// ---- thermal-lens fits (scipy reference: tests/data/fits/tl_uncertainties.json) and the
// batch table's error columns ----

TEST(TlUncertainty, AgreesWithScipyCurveFit) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/tl_uncertainties.json");
    ASSERT_TRUE(in) << "missing tests/data/fits/tl_uncertainties.json";
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::string table = "model                           worst rel. diff. (params, errors)\n";
    for (const auto& c : doc["cases"]) {
        const std::string name = c["name"].get<std::string>();
        SCOPED_TRACE(name);
        const Array x = to_array(c["x"].get<V>()), y = to_array(c["y"].get<V>());
        const bool full = c.contains("geometry");
        ThermalLensResult r;
        if (full) {
            const V g = c["geometry"].get<V>();
            r = E::fit_shen_full(x, y, g[0], g[1], g[2], c["beam"].get<double>());
        } else {
            r = E::fit_thermal_lens_robust(x, y, name);
        }
        ASSERT_TRUE(r.uncertainty);
        const FitUncertainty& u = *r.uncertainty;
        const Array want = to_array(c["popt"].get<V>()), want_err = to_array(c["perr"].get<V>());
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
    Array y = 1.0 * (1 - 0.15 / (1 + 2 * 0.01 / x)).square();
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += 0.002 * std::sin(37.0 * i);
    const ThermalLensResult r = E::fit_thermal_lens_robust(x, y, "Lente Térmica + Offset");
    ASSERT_EQ(r.params.size(), 4);
    ASSERT_EQ(r.params[3], 0.0);
    ASSERT_TRUE(r.uncertainty);
    EXPECT_EQ(r.uncertainty->n_params, 3);
    EXPECT_EQ(r.uncertainty->errors[3], 0.0);
    const std::string t = tl_uncertainty_text(r, false);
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

TEST(BatchErrors, TableHasAnErrorColumnBesideEachParameter) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/tl_uncertainties.json");
    ASSERT_TRUE(in);
    const nlohmann::json c = nlohmann::json::parse(in)["cases"][0];
    ASSERT_EQ(c["name"].get<std::string>(), "Lente Térmica (Shen)");
    const V popt = c["popt"].get<V>(), perr = c["perr"].get<V>();
    ExperimentalEngine exp;
    BatchEngine batch(exp);
    batch.add_sample("s1", to_array(c["x"].get<V>()), to_array(c["y"].get<V>()));
    batch.add_sample("plana", Array::LinSpaced(2, 0, 1), Array::Zero(2));
    const double w = 5e-5;
    batch.fit_all("Lente Térmica (Shen)", w);
    const SampleResult& s = batch.samples[0];
    ASSERT_TRUE(s.popt) << s.error.value_or("");
    ASSERT_TRUE(s.errors.count("θ") && s.errors.count("tc") && s.errors.count("D"));
    EXPECT_NEAR(s.errors.at("θ") / perr[1], 1.0, 1e-4);
    EXPECT_NEAR(s.errors.at("tc") / perr[2], 1.0, 1e-4);
    const double D = w * w / (4 * popt[2]), D_err = D * perr[2] / popt[2];
    EXPECT_NEAR(s.errors.at("D") / D_err, 1.0, 1e-4);

    const auto t = batch.build_param_table(std::vector<std::string>{"θ", "tc", "D"}, true,
                                           {{"θ", 10.0}, {"D", 1e6}}, 4, true);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "Modelo", "θ ×10", "σ θ ×10", "tc",
                                                   "σ tc", "D ×10⁶", "σ D ×10⁶", "R²"}));
    ASSERT_EQ(t.rows.size(), 2u);
    const auto& r = t.rows[0];
    // scipy: θ = 0.149696 ± 0.000840, tc = 0.0098989 ± 0.000208; D = 6.314e-08 ± 1.33e-09.
    EXPECT_EQ(r[3], "0.0084");
    EXPECT_EQ(r[3], fmt::format("{:.2g}", 10 * perr[1]));
    EXPECT_EQ(r[5], "0.00021");
    EXPECT_EQ(r[7], "0.0013");
    EXPECT_EQ(r[7], fmt::format("{:.2g}", 1e6 * D_err));
    // Values keep at least four digits and reach the error's second digit.
    EXPECT_EQ(r[2], "1.4970");
    EXPECT_EQ(r[6], "0.06314");
    // A sample without a fit: dashes, errors included.
    for (size_t i = 2; i < t.rows[1].size(); ++i) EXPECT_EQ(t.rows[1][i], "—");
    // Without errors asked for the table is as before.
    const auto plain = batch.build_param_table(std::vector<std::string>{"θ", "tc"});
    EXPECT_EQ(plain.headers, (std::vector<std::string>{"Amostra", "Modelo", "θ", "tc", "R²"}));
}

}  // namespace
}  // namespace vx

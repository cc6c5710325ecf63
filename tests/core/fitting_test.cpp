// Library fits: agreement with scipy's curve_fit, the search rules of apply_fit, failures that
// stay inside apply_fit, R² and the exact result text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "arrays.h"
#include "base/error.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
using V = std::vector<double>;

void expect_absent(const FitResult& r, const std::string& what) {
    EXPECT_FALSE(r.params.has_value()) << what;
    EXPECT_FALSE(r.function.has_value()) << what;
    EXPECT_FALSE(r.name.has_value()) << what;
    EXPECT_FALSE(r.r2.has_value()) << what;
}

// Every model on noisy synthetic data, started from the same estimates as scipy's curve_fit:
// the same minimum (curve, R², parameters up to the sign of widths the guards fold).
TEST(Fitting, NamedFitsAgreeWithScipy) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/model_fits.json");
    ASSERT_TRUE(in) << "missing tests/data/fits/model_fits.json";
    const nlohmann::json doc = nlohmann::json::parse(in);
    const E engine;
    for (const auto& c : doc["cases"]) {
        const std::string name = c["name"].get<std::string>();
        ASSERT_FALSE(c["popt"].is_null()) << name << ": the reference fit failed";
        const Array x = to_array(c["x"].get<V>()), y = to_array(c["y"].get<V>());
        const Array want = to_array(c["popt"].get<V>());
        const FitResult r = engine.apply_fit(x, y, name);
        ASSERT_TRUE(r.has_fit()) << name;
        EXPECT_EQ(*r.name, name);
        EXPECT_EQ(r.function->name(), name);
        EXPECT_NEAR(*r.r2, c["r2"].get<double>(), 1e-9) << name;
        ASSERT_EQ(r.params->size(), want.size()) << name;
        for (Eigen::Index j = 0; j < want.size(); ++j)
            EXPECT_NEAR(std::fabs((*r.params)[j]), std::fabs(want[j]),
                        1e-4 * (1e-3 + std::fabs(want[j])))
                << name << " parameter " << j;
        const Array ours = (*r.function)(x, *r.params);
        const Array theirs = (*r.function)(x, want);
        EXPECT_LT((ours - theirs).abs().maxCoeff(), 1e-5 * (1 + y.abs().maxCoeff())) << name;
        // The R² is that of the reported parameters.
        EXPECT_DOUBLE_EQ(*r.r2, E::_r2(y, ours)) << name;
    }
}

TEST(Fitting, ExactLineAndItsText) {
    const E engine;
    const FitResult r = engine.apply_fit(arr({0, 1, 2}), arr({1, 3, 5}), "Linear");
    ASSERT_TRUE(r.has_fit());
    EXPECT_NEAR((*r.params)[0], 2.0, 1e-10);
    EXPECT_NEAR((*r.params)[1], 1.0, 1e-10);
    EXPECT_NEAR(*r.r2, 1.0, 1e-14);
    EXPECT_EQ(E::format_result("Linear", arr({2.0, 1.0}), 1.0),
              "Modelo: Linear\n"
              "R² = 1.000000\n"
              "──────────────────────────────\n"
              "  a = 2.00000e+00\n"
              "  b = 1.00000e+00");
}

TEST(Fitting, ResultText) {
    // Greek labels, signed two-digit exponents, negative values, R² rounded to 6 decimals.
    EXPECT_EQ(E::format_result("Gaussiano", arr({-1234.5678, 0.00012345, 2.5e-120}), 0.98765449),
              "Modelo: Gaussiano\nR² = 0.987654\n──────────────────────────────\n"
              "  A = -1.23457e+03\n  μ = 1.23450e-04\n  σ = 2.50000e-120");
    // Unknown names number their parameters from 0.
    EXPECT_EQ(E::format_result("Outro", arr({1, 2, 3}), -0.5),
              "Modelo: Outro\nR² = -0.500000\n──────────────────────────────\n"
              "  p0 = 1.00000e+00\n  p1 = 2.00000e+00\n  p2 = 3.00000e+00");
    // Labels and values of different lengths stop at the shorter list.
    EXPECT_EQ(E::format_result("Linear", arr({1, 2, 3}), 0.5),
              "Modelo: Linear\nR² = 0.500000\n──────────────────────────────\n"
              "  a = 1.00000e+00\n  b = 2.00000e+00");
    EXPECT_EQ(E::format_result("Gaussiano", arr({7}), 0.25),
              "Modelo: Gaussiano\nR² = 0.250000\n──────────────────────────────\n"
              "  A = 7.00000e+00");
}

TEST(Fitting, AutomaticSearchKeepsTheBestStrictly) {
    const E engine;
    // A noisy Gaussian: the search returns a peak model whose R² no other model beats.
    const Array x = Array::LinSpaced(60, -3.0, 5.0);
    Array y = E::m_gaussian(x, 3.0, 1.0, 0.7);
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += 0.01 * std::sin(37.0 * i);
    const FitResult best = engine.apply_fit(x, y, "Automático (Melhor Ajuste)");
    ASSERT_TRUE(best.has_fit());
    EXPECT_GT(*best.r2, 0.999);
    for (const Model& m : E::_all_models()) {
        const FitResult r = engine.apply_fit(x, y, m.name());
        if (r.has_fit()) {
            EXPECT_LE(*r.r2, *best.r2) << m.name();
        }
    }
    const FitResult named = engine.apply_fit(x, y, *best.name);
    EXPECT_DOUBLE_EQ(*named.r2, *best.r2);

    // A constant series: R² = 0 for every model, so the first success ("Linear") stays.
    const FitResult flat =
        engine.apply_fit(x, Array::Constant(x.size(), 0.1), "Automático (Melhor Ajuste)");
    ASSERT_TRUE(flat.has_fit());
    EXPECT_EQ(*flat.name, "Linear");
    EXPECT_EQ(*flat.r2, 0.0);
}

// A series far longer than a search needs: the models are compared on a thinned copy, and the
// winner's parameters and R² are those of its fit on every point, in both searches.
TEST(Fitting, SearchesOnALongSeriesFitTheWinnerOnEveryPoint) {
    const E engine;
    const Array x = Array::LinSpaced(300001, -3.0, 5.0);
    Array y = E::m_gaussian(x, 3.0, 1.0, 0.7) + 0.2;
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += 0.02 * std::sin(37.0 * double(i));
    for (const char* search : {"Automático (Melhor Ajuste)", "Ajuste Inteligente (IA)"}) {
        const FitResult best = engine.apply_fit(x, y, search);
        ASSERT_TRUE(best.has_fit()) << search;
        EXPECT_GT(*best.r2, 0.999) << search;
        const FitResult named = engine.apply_fit(x, y, *best.name);
        ASSERT_TRUE(named.has_fit()) << search;
        EXPECT_NEAR(*named.r2, *best.r2, 1e-9) << search;
        // The reported R² is that of the parameters on every point, not on the thinned copy.
        EXPECT_NEAR(E::_r2(y, (*best.function)(x, best.params->data())), *best.r2, 1e-12) << search;
    }
}

// On a series long enough for the search's budget to cut the first round short, both searches
// still return the model and R² of the best single fit in the library (each fitted alone with
// the whole cap).
TEST(Fitting, BudgetedSearchesKeepTheBestSingleFit) {
    const E engine;
    const Array x = Array::LinSpaced(3000, 0.0, 10.0);
    Array y = 1.5 * (-(x - 4.0).square() / 1.2).exp() + 0.8 * (-(x - 6.5).square() / 0.5).exp();
    for (Eigen::Index i = 0; i < y.size(); ++i) y[i] += 0.05 * std::sin(12.9898 * double(i));
    double best = -1;
    std::string winner;
    for (const Model& m : E::_all_models()) {
        const FitResult r = engine.apply_fit(x, y, m.name());
        if (r.has_fit() && *r.r2 > best) best = *r.r2, winner = m.name();
    }
    for (const char* search : {"Automático (Melhor Ajuste)", "Ajuste Inteligente (IA)"}) {
        const FitResult r = engine.apply_fit(x, y, search);
        ASSERT_TRUE(r.has_fit()) << search;
        EXPECT_NEAR(*r.r2, best, 1e-7) << search;
        if (std::string(search) == "Automático (Melhor Ajuste)") {
            EXPECT_EQ(*r.name, winner);
        }
    }
}

TEST(Fitting, TooFewSamples) {
    const E engine;
    const Array x = arr({0, 1, 2}), y = arr({1, 4, 2});
    expect_absent(engine.apply_fit(x, y, "Quártico"), "Quártico on 3 samples");
    const FitResult best = engine.apply_fit(x, y, "Automático (Melhor Ajuste)");
    ASSERT_TRUE(best.has_fit());
    EXPECT_LE(best.function->n_params(), 3);
    EXPECT_THROW(E::_try(*E::_model_for("Quártico"), x, y, E::_p0_for("Quártico", x, y)), Error);
}

TEST(Fitting, NamesOutsideTheLibraryGiveNothing) {
    const E engine;
    const Array x = Array::LinSpaced(20, 0.001, 0.05);
    const Array y = E::m_thermal_lens(x, 1, 0.2, 0.01);
    for (const char* name : {"Nenhum", "Lente Térmica (Shen Completo)", "", "── Picos ──"})
        expect_absent(engine.apply_fit(x, y, name), name);
    // No estimates are made for them, so an empty series is no error there.
    expect_absent(engine.apply_fit(Array(), Array(), "Nenhum"), "empty Nenhum");
}

TEST(Fitting, FailuresStayInside) {
    const E engine;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Array x = Array::LinSpaced(12, 0.0, 11.0);
    Array y = E::m_linear(x, 2, 1);
    Array ynan = y, yinf = y, xnan = x;
    ynan[4] = nan;
    yinf[7] = inf;
    xnan[3] = nan;
    for (const char* type : {"Linear", "Gaussiano", "Automático (Melhor Ajuste)"}) {
        expect_absent(engine.apply_fit(x, ynan, type), std::string(type) + " with NaN in Y");
        expect_absent(engine.apply_fit(x, yinf, type), std::string(type) + " with inf in Y");
        expect_absent(engine.apply_fit(xnan, y, type), std::string(type) + " with NaN in X");
    }
    // A model that overflows at its start: finite data, infinite model values.
    const Array far = Array::LinSpaced(12, -1e5, -1e5 + 10);
    expect_absent(engine.apply_fit(far, E::m_linear(far, 1e-5, 2), "Exp. Decaimento"),
                  "overflowing start");
    // A fit that cannot converge stops at its evaluation cap and reports nothing: two
    // Lorentzians on a constant series wander without ever meeting a tolerance.
    expect_absent(engine.apply_fit(x, Array::Constant(x.size(), 0.1), "Duplo Lorentziano"),
                  "non-converging fit");
    // An empty series cannot be estimated: that error reaches the caller.
    EXPECT_THROW(engine.apply_fit(Array(), Array(), "Gaussiano"), Error);
    EXPECT_THROW(engine.apply_fit(Array(), Array(), "Automático (Melhor Ajuste)"), Error);
    // _try itself reports every failure as an error.
    EXPECT_THROW(E::_try(*E::_model_for("Linear"), x, ynan, {1, 0}), Error);
    EXPECT_THROW(E::_try(*E::_model_for("Linear"), x, y, {1, 0, 0}), Error);
}

// A curve whose pole lies among the samples is no fit, even where every sample is finite: from
// a start with the pole between two samples the solver ends with it still there (R² −11.7),
// while the estimates keep the pole outside the data and find the hyperbola.
TEST(Fitting, NoFitAcrossAPole) {
    const Array x = Array::LinSpaced(41, 0.0, 4.0);
    const Array y = E::m_hyperbola(x, 2.0, 0.5);
    const Model hyperbola = *E::_model_for("Hipérbole (Michaelis)");
    EXPECT_THROW(E::_try(hyperbola, x, y, {2.0, -2.05}), Error);
    const FitResult r = E().apply_fit(x, y, "Hipérbole (Michaelis)");
    ASSERT_TRUE(r.has_fit());
    EXPECT_NEAR((*r.params)[0], 2.0, 1e-9);
    EXPECT_NEAR((*r.params)[1], 0.5, 1e-9);
}

// A width that enters a model only by its magnitude comes back positive, whatever side of zero
// the solver reached it from: started from the widths negated, each fit reports the true ones.
TEST(Fitting, WidthsAreReportedPositive) {
    const Array x = Array::LinSpaced(201, -3.0, 5.0);
    const Array xp = Array::LinSpaced(201, 0.05, 8.0);
    struct Case {
        const char* model;
        Array xs, truth, start;
    } cases[] = {
        {"Gaussiano", x, arr({2.0, 1.0, 0.5}), arr({1.8, 0.9, -0.6})},
        {"Duplo Gaussiano", x, arr({2.0, -1.0, 0.4, 1.0, 2.0, 0.7}),
         arr({1.8, -1.1, -0.5, 1.1, 2.1, -0.6})},
        {"Lorentziano", x, arr({1.5, 0.5, 0.8}), arr({1.4, 0.4, -0.7})},
        {"Pseudo-Voigt", x, arr({1.5, 0.5, 0.6, 0.9, 0.4}), arr({1.4, 0.4, -0.5, -1.0, 0.5})},
        {"Exp. Esticada (KWW)", xp, arr({3.0, 1.5, 0.8}), arr({2.8, -1.3, 0.9})},
        {"Hill (Cooperatividade)", xp, arr({2.0, 1.5, 2.5}), arr({1.9, -1.3, 2.2})},
    };
    for (const Case& c : cases) {
        const Model m = *E::_model_for(c.model);
        Array y(c.xs.size());
        m.evaluate(c.xs.data(), c.xs.size(), c.truth.data(), y.data());
        const auto [popt, r2] =
            E::_try(m, c.xs, y, std::vector<double>(c.start.begin(), c.start.end()));
        EXPECT_GT(r2, 1 - 1e-12) << c.model;
        for (Eigen::Index i = 0; i < popt.size(); ++i)
            EXPECT_NEAR(popt[i], c.truth[i], 1e-6 * (1 + std::fabs(c.truth[i])))
                << c.model << " parameter " << i;
    }
}

TEST(Fitting, CoefficientOfDetermination) {
    const Array y = arr({1, 2, 3, 4});
    EXPECT_DOUBLE_EQ(E::_r2(y, y), 1.0);
    // Worse than the mean is negative: SS_res = 4·... / SS_tot = 5.
    EXPECT_DOUBLE_EQ(E::_r2(y, arr({4, 3, 2, 1})), 1.0 - 20.0 / 5.0);
    EXPECT_EQ(E::_r2(Array::Constant(5, 0.1), Array::Constant(5, 0.3)), 0.0);
    EXPECT_TRUE(std::isnan(E::_r2(y, arr({1, std::nan(""), 3, 4}))));
}

}  // namespace
}  // namespace vx

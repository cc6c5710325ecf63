// The model library: values at known points, guards, exact Jacobians and the name tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arrays.h"
#include "base/error.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;

Model model(const std::string& name) {
    auto m = E::_model_for(name);
    EXPECT_TRUE(m.has_value()) << name;
    return m ? *m : Model{};
}

struct ValueCase {
    const char* name;
    std::vector<double> p;
    std::vector<double> x, expected;
};

// Expected values computed independently with numpy.
const ValueCase kValues[] = {
    {"Linear", {2.0, -1.0}, {-1.5, 3.0}, {-4.0, 5.0}},
    {"Quadrático", {0.5, -2.0, 1.0}, {-1.5, 3.0}, {5.125, -0.5}},
    {"Cúbico", {0.5, -1.0, 2.0, 1.0}, {-1.5, 3.0}, {-5.9375, 11.5}},
    {"Quártico",
     {0.2, 0.1, -1.0, 0.5, 2.0},
     {-1.5, 3.0},
     {-0.3250000000000002, 13.399999999999999}},
    {"Exp. Decaimento", {3.0, 2.0, 0.5}, {-1.0, 3.0}, {5.446163812100385, 1.1693904804452895}},
    {"Exp. Crescimento", {2.0, 1.5, 0.3}, {0.5, 3.0}, {0.8669373788524215, 2.0293294335267746}},
    {"Duplo Exponencial",
     {2.0, 0.5, 1.0, 4.0},
     {0.3, 3.0},
     {2.0253667585166055, 0.4773240570943474}},
    {"Exp. Esticada (KWW)", {2.0, 3.0, 0.7}, {0.0, 2.5}, {2.0, 0.8294137720501034}},
    {"Gaussiano", {5.0, 1.0, 0.8}, {0.2, 1.7}, {3.032653298563167, 3.409703755951741}},
    {"Duplo Gaussiano",
     {3.0, -1.0, 0.6, 2.0, 1.5, 0.7},
     {-0.5, 1.2},
     {2.153704601870728, 1.828119733641575}},
    {"Log-Normal", {2.0, 1.0, 0.4}, {0.5, 3.0}, {0.0005145122538977679, 0.6467122641724632}},
    {"Lorentziano", {4.0, 2.0, 0.5}, {1.2, 2.9}, {1.1235955056179774, 0.9433962264150945}},
    {"Duplo Lorentziano",
     {3.0, 0.0, 0.4, 2.0, 2.0, 0.5},
     {0.3, 1.8},
     {2.0792356687898095, 1.865314401622718}},
    {"Pseudo-Voigt",
     {3.0, 1.0, 0.7, 0.5, 0.4},
     {0.4, 1.9},
     {1.7384280622578805, 1.070635395785013}},
    {"Senoidal", {1.5, 0.7, 0.3, 0.5}, {1.0, 4.0}, {1.7622064772118446, 0.5623709936499364}},
    {"Oscilação Amortecida",
     {2.0, 5.0, 0.7, 0.2, 0.1},
     {1.0, 4.0},
     {1.117862394886043, -0.7896646059626002}},
    {"Lei de Potência", {1.5, 1.7, 0.5}, {-0.7, 2.3}, {-0.31800870830396943, 6.6805707223339885}},
    {"Sigmoide", {3.0, 1.5, 5.0}, {4.0, 6.5}, {0.547276571419069, 2.7139516053026718}},
    {"Tangente Hiperbólica",
     {1.5, 0.8, 4.0, 0.5},
     {3.0, 5.5},
     {-0.4960551554017736, 1.750481910518233}},
    {"Função Erro (Erf)",
     {1.0, 0.6, 5.0, 1.0},
     {4.0, 6.5},
     {0.3961439091520742, 1.796908212422832}},
    {"Fano", {2.0, 1.0, 0.8, 1.5}, {0.0, 2.0}, {0.04878048780487805, 5.902439024390244}},
    {"Hill (Cooperatividade)",
     {3.0, 2.0, 2.5},
     {1.0, 3.0},
     {0.4506633144670045, 2.2012090416086103}},
    {"Hipérbole (Michaelis)", {4.0, 1.5}, {0.5, 3.0}, {1.0, 2.6666666666666665}},
    {"Lente Térmica (Shen)", {1.0, 0.15, 0.01}, {0.005, 0.04}, {0.9409, 0.81}},
    {"Lente Térmica + Offset",
     {0.8, 0.5, 0.01, 0.1},
     {0.005, 0.04},
     {0.7480000000000001, 0.4555555555555556}},
};

TEST(Models, ValuesAtKnownPoints) {
    for (const ValueCase& c : kValues) {
        const Model m = model(c.name);
        ASSERT_EQ(m.n_params(), static_cast<int>(c.p.size())) << c.name;
        Array x(static_cast<Eigen::Index>(c.x.size()));
        for (size_t i = 0; i < c.x.size(); ++i) x[static_cast<Eigen::Index>(i)] = c.x[i];
        const Array y = m(x, c.p);
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_NEAR(y[static_cast<Eigen::Index>(i)], c.expected[i],
                        1e-12 * (1 + std::fabs(c.expected[i])))
                << c.name << " at x = " << c.x[i];
    }
}

TEST(Models, ArrayFormsAgreeWithModelValues) {
    const Array x = Array::LinSpaced(7, -2.0, 4.0);
    const Array a = E::m_gaussian(x, 5, 1, 0.8);
    const Array b = model("Gaussiano")(x, {5, 1, 0.8});
    EXPECT_TRUE(a.isApprox(b, 0));
    EXPECT_TRUE(E::m_pseudo_voigt(x, 3, 1, 0.7, 0.5, 0.4)
                    .isApprox(model("Pseudo-Voigt")(x, {3, 1, 0.7, 0.5, 0.4}), 0));
    // Single-element arrays are valid input.
    EXPECT_NEAR(E::m_thermal_lens(arr({0.04}), 1, 0.15, 0.01)[0], 0.81, 1e-15);
}

TEST(Models, GuardsActInsideEvaluationOnly) {
    const Array x = Array::LinSpaced(21, -3.0, 3.0);
    // A negative width draws the same curve as the positive one.
    EXPECT_TRUE(E::m_gaussian(x, 2, 0.5, -2).isApprox(E::m_gaussian(x, 2, 0.5, 2), 0));
    EXPECT_TRUE(E::m_lorentzian(x, 2, 0.5, -1).isApprox(E::m_lorentzian(x, 2, 0.5, 1), 0));
    // A zero half width is a finite spike of height A at x0.
    const Array spike = E::m_lorentzian(arr({0.0, 0.5, 1.0}), 3, 0.5, 0);
    EXPECT_EQ(spike[1], 3.0);
    EXPECT_NEAR(spike[0], 0.0, 1e-25);
    EXPECT_TRUE(spike.allFinite());
    // τ = 0 does not divide by zero.
    const Array dec = E::m_exp_decay(arr({0.0, 1.0, 2.0}), 2, 0, 0.5);
    EXPECT_TRUE(dec.allFinite());
    EXPECT_EQ(dec[0], 2.5);
    EXPECT_EQ(dec[2], 0.5);
    // Power law: odd extension and x = 0 gives C.
    const Array pw = E::m_power_law(arr({2.0, -2.0, 0.0}), 1, 2, 0);
    EXPECT_NEAR(pw[0], 4.0, 1e-13);
    EXPECT_NEAR(pw[1], -4.0, 1e-13);
    EXPECT_EQ(pw[2], 0.0);
    EXPECT_EQ(E::m_power_law(arr({0.0}), 1, 2, 0.75)[0], 0.75);
    // Hill: 0 for every negative x, A/2 at x = K (also with K given negative).
    const Array hl = E::m_hill(arr({-3.0, -0.1, 1.5}), 4, 1.5, 2);
    EXPECT_EQ(hl[0], 0.0);
    EXPECT_EQ(hl[1], 0.0);
    EXPECT_NEAR(hl[2], 2.0, 1e-14);
    EXPECT_NEAR(E::m_hill(arr({1.5}), 4, -1.5, 2)[0], 2.0, 1e-14);
    // Pseudo-Voigt: η above 1 is the pure Lorentzian, below 0 the pure Gaussian.
    EXPECT_TRUE(E::m_pseudo_voigt(x, 3, 0.2, 0.7, 0.5, 1.5)
                    .isApprox(E::m_lorentzian(x, 3, 0.2, 0.5), 1e-15));
    EXPECT_TRUE(
        E::m_pseudo_voigt(x, 3, 0.2, 0.7, 0.5, -1).isApprox(E::m_gaussian(x, 3, 0.2, 0.7), 1e-15));
    // KWW: even in x; β beyond 3 behaves as 3; τ = 0 stays finite.
    const Array kww = E::m_stretched_exp(arr({-3.0, 3.0}), 2, 1.5, 0.7);
    EXPECT_EQ(kww[0], kww[1]);
    EXPECT_TRUE(E::m_stretched_exp(x, 2, 1.5, 10).isApprox(E::m_stretched_exp(x, 2, 1.5, 3), 0));
    EXPECT_TRUE(E::m_stretched_exp(x, 2, 0, 0.7).allFinite());
    // Log-normal: x ≤ 0 is evaluated at 1e-15, finite.
    EXPECT_TRUE(E::m_lognormal(arr({-1.0, 0.0, 1.0}), 2, 0, 0.5).allFinite());
    // Michaelis with B = 0: A·x/(1e-15 + x).
    EXPECT_NEAR(E::m_hyperbola(arr({2.0}), 3, 0)[0], 3.0, 1e-14);
}

TEST(Models, ThermalLensLimits) {
    // I_p at t = 0 and I_p·(1 − θ)² for t ≫ tc, in both forms.
    const Array t = arr({0.0, 1e6});
    const Array s = E::m_thermal_lens(t, 2.0, 0.3, 0.01);
    EXPECT_DOUBLE_EQ(s[0], 2.0);
    EXPECT_NEAR(s[1], 2.0 * 0.7 * 0.7, 1e-6);
    const Array o = E::m_thermal_lens_offset(t, 2.0, 0.3, 0.01, 0.5);
    EXPECT_DOUBLE_EQ(o[0], 2.5);
    EXPECT_TRUE(E::m_thermal_lens(arr({-1e-31, 1e-31}), 1, 0.3, 0.01).allFinite());
}

TEST(Models, ShenFullCarriesItsGeometry) {
    const Model a = E::make_shen_full(2.0, std::nullopt, 1.5);
    EXPECT_EQ(a.name(), "Lente Térmica (Shen Completo)");
    EXPECT_EQ(a.n_params(), 3);
    EXPECT_EQ(a.geometry()[0], 2.0);
    EXPECT_EQ(a.geometry()[1], 2.0);  // M absent takes m
    EXPECT_EQ(a.geometry()[2], 1.5);
    const Array t = arr({0.004, 0.03});
    const Array y = a(t, {1.0, 0.3, 0.01});
    // numpy: I0·[1 − (θ/2)·arctan(2mV/(((1+2M)²+V²)·tc/(2t) + 1 + 2m + V²))]²
    EXPECT_NEAR(y[0], 0.9572002025731109, 1e-14);
    EXPECT_NEAR(y[1], 0.8637779250018404, 1e-14);
    EXPECT_TRUE(y.isApprox(E::m_thermal_lens_shen_full(t, 1.0, 0.3, 0.01, 2.0, 2.0, 1.5), 0));
    // An explicit M differs from M = m; the defaults are m = 1, M = m, V = 1.
    EXPECT_FALSE(E::make_shen_full(2.0, 0.5, 1.5)(t, {1.0, 0.3, 0.01}).isApprox(y, 1e-6));
    const Model d = E::make_shen_full();
    EXPECT_EQ(d.geometry()[0], 1.0);
    EXPECT_EQ(d.geometry()[1], 1.0);
    EXPECT_EQ(d.geometry()[2], 1.0);
}

// Exact Jacobians against central differences, for every model including the full Shen form.
TEST(Models, JacobianMatchesFiniteDifferences) {
    std::vector<std::pair<Model, std::vector<double>>> cases;
    for (const ValueCase& c : kValues) cases.emplace_back(model(c.name), c.p);
    cases.emplace_back(E::make_shen_full(2.0, 1.0, 1.5), std::vector<double>{1.0, 0.3, 0.01});
    for (const auto& [m, p0] : cases) {
        // Sample where every model is smooth (positive x, away from the guards' switch points).
        Array x = Array::LinSpaced(9, 0.3, 4.7);
        if (m.name().rfind("Lente", 0) == 0) x = Array::LinSpaced(9, 0.002, 0.05);
        const int k = m.n_params();
        Array f(x.size());
        Eigen::MatrixXd J(x.size(), k);
        m.jacobian(x.data(), x.size(), p0.data(), f.data(), J.data(), J.rows());
        EXPECT_TRUE(f.isApprox(m(x, p0), 1e-15)) << m.name();
        for (int j = 0; j < k; ++j) {
            std::vector<double> hi = p0, lo = p0;
            const double h = 1e-6 * std::max(1.0, std::fabs(p0[j]));
            hi[j] += h;
            lo[j] -= h;
            const Array fd = (m(x, hi) - m(x, lo)) / (2 * h);
            for (Eigen::Index i = 0; i < x.size(); ++i)
                EXPECT_NEAR(J(i, j), fd[i], 1e-6 * (1 + std::fabs(fd[i])))
                    << m.name() << " ∂/∂" << m.labels()[j] << " at x = " << x[i];
        }
    }
}

// Models evaluated four samples at a time give every sample the value and Jacobian row it has
// when evaluated alone (a pack padded at the end), wherever it falls in the series.
TEST(Models, EvaluationDoesNotDependOnWhereASampleFalls) {
    std::vector<std::pair<Model, std::vector<double>>> cases;
    for (const ValueCase& c : kValues) cases.emplace_back(model(c.name), c.p);
    cases.emplace_back(E::make_shen_full(2.0, 1.0, 1.5), std::vector<double>{1.0, 0.3, 0.01});
    const Array x = Array::LinSpaced(103, -3.0, 5.0);  // negative, zero-crossing and positive
    for (const auto& [m, p] : cases) {
        const int k = m.n_params();
        Array f(x.size());
        Eigen::MatrixXd J(x.size(), k);
        m.jacobian(x.data(), x.size(), p.data(), f.data(), J.data(), J.rows());
        const Array all = m(x, p);
        for (Eigen::Index i = 0; i < x.size(); ++i) {
            double fi, Ji[8];
            m.jacobian(x.data() + i, 1, p.data(), &fi, Ji, 1);
            const Array one = m(x.segment(i, 1), p);
            EXPECT_TRUE(one[0] == all[i] || (std::isnan(one[0]) && std::isnan(all[i])))
                << m.name() << " at x = " << x[i];
            EXPECT_TRUE(fi == f[i] || (std::isnan(fi) && std::isnan(f[i]))) << m.name();
            for (int j = 0; j < k; ++j)
                EXPECT_TRUE(Ji[j] == J(i, j) || (std::isnan(Ji[j]) && std::isnan(J(i, j))))
                    << m.name() << " ∂/∂" << m.labels()[j] << " at x = " << x[i];
        }
    }
}

TEST(Models, ClippedParameterHasZeroDerivative) {
    // β held at 3 by the guard: the curve does not depend on β there.
    const Model m = model("Exp. Esticada (KWW)");
    const Array x = Array::LinSpaced(5, 0.5, 3.0);
    const double p[] = {2.0, 1.5, 10.0};
    Array f(x.size());
    Eigen::MatrixXd J(x.size(), 3);
    m.jacobian(x.data(), x.size(), p, f.data(), J.data(), J.rows());
    EXPECT_EQ(J.col(2).cwiseAbs().maxCoeff(), 0.0);
    EXPECT_GT(J.col(1).cwiseAbs().maxCoeff(), 0.0);
}

TEST(Models, NameTables) {
    const std::vector<Model> all = E::_all_models();
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front().name(), "Linear");
    EXPECT_EQ(all.back().name(), "Lente Térmica + Offset");
    ASSERT_EQ(E::PARAM_LABELS.size(), 26u);
    EXPECT_EQ(E::PARAM_LABELS.back().first, "Lente Térmica (Shen Completo)");
    const std::vector<std::string> shen_full = {"I₀", "θ", "tc"};
    EXPECT_EQ(E::PARAM_LABELS.back().second, shen_full);
    for (size_t i = 0; i < all.size(); ++i) {
        // Library order is the label table's order; each model's labels match its arity.
        EXPECT_EQ(all[i].name(), E::PARAM_LABELS[i].first);
        EXPECT_EQ(all[i].labels(), E::PARAM_LABELS[i].second);
        EXPECT_EQ(all[i].n_params(), static_cast<int>(all[i].labels().size())) << all[i].name();
    }
    EXPECT_FALSE(E::_model_for("Lente Térmica (Shen Completo)").has_value());
    EXPECT_FALSE(E::_model_for("Nenhum").has_value());
    EXPECT_EQ(E::_labels_for("Nenhum"), nullptr);
}

TEST(Models, WrongParameterCountIsAnError) {
    EXPECT_THROW(model("Gaussiano")(arr({1.0}), {1.0, 2.0}), Error);
    EXPECT_THROW(Model{}(arr({1.0}), {1.0}), Error);
}

}  // namespace
}  // namespace vx

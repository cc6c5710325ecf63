// Initial estimates: the closed-form statistics on synthetic shapes and their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

#include "arrays.h"
#include "base/error.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
using V = std::vector<double>;

void expect_near(const V& got, const V& want, const std::string& what, double tol = 1e-12) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

TEST(Estimates, PeakShape) {
    // A peak of height 4 at x = 2 on x = 0…4: A = 4, μ = 2, s = √2, x̄ = 2, S = 4, C = 0.5.
    const Array x = arr({0, 1, 2, 3, 4});
    const Array y = arr({0.5, 2, 4, 2, 0.5});
    const double s = std::sqrt(2.0), ybar = 9.0 / 5;
    expect_near(E::_p0_for("Gaussiano", x, y), {4, 2, s}, "Gaussiano");
    expect_near(E::_p0_for("Lorentziano", x, y), {4, 2, s}, "Lorentziano");
    expect_near(E::_p0_for("Duplo Gaussiano", x, y), {2.4, 2 - s, 0.7 * s, 1.6, 2 + s, 0.7 * s},
                "Duplo Gaussiano");
    expect_near(E::_p0_for("Duplo Lorentziano", x, y), {2.4, 2 - s, 0.5 * s, 1.6, 2 + s, 0.5 * s},
                "Duplo Lorentziano");
    expect_near(E::_p0_for("Pseudo-Voigt", x, y), {4, 2, s, s, 0.5}, "Pseudo-Voigt");
    expect_near(E::_p0_for("Fano", x, y), {4, 2, s, 1.0}, "Fano");
    expect_near(E::_p0_for("Log-Normal", x, y), {4, std::log(2.0), s}, "Log-Normal");
    expect_near(E::_p0_for("Linear", x, y), {1.0, ybar}, "Linear");
    expect_near(E::_p0_for("Quártico", x, y), {0, 0, 0, 1, ybar}, "Quártico");
    expect_near(E::_p0_for("Senoidal", x, y), {2, 2 * std::numbers::pi / 4, 0, ybar}, "Senoidal");
    expect_near(E::_p0_for("Oscilação Amortecida", x, y),
                {4, 4.0 / 3, 2 * std::numbers::pi / 4, 0, 0.5}, "Oscilação Amortecida");
    expect_near(E::_p0_for("Sigmoide", x, y), {4, 0.25, 2}, "Sigmoide");
    expect_near(E::_p0_for("Função Erro (Erf)", x, y), {2, 0.25, 2, ybar}, "Erf");
    // h = x[⌊5/2⌋] = 2.
    expect_near(E::_p0_for("Hill (Cooperatividade)", x, y), {4, 2, 1.5}, "Hill");
    expect_near(E::_p0_for("Hipérbole (Michaelis)", x, y), {4, 2}, "Michaelis");
}

TEST(Estimates, DecayShapes) {
    // Largest |y| comes from a negative sample; μ is the first of equal maxima.
    const Array x = arr({1, 2, 3, 4, 7});
    const Array y = arr({3, -5, 3, 1, 0.5});
    expect_near(E::_p0_for("Exp. Decaimento", x, y), {5, 2, -5}, "Exp. Decaimento");
    expect_near(E::_p0_for("Exp. Crescimento", x, y), {5, 2, -5}, "Exp. Crescimento");
    expect_near(E::_p0_for("Duplo Exponencial", x, y), {3, 1, 2, 4}, "Duplo Exponencial");
    expect_near(E::_p0_for("Exp. Esticada (KWW)", x, y), {5, 2, 1}, "KWW");
    EXPECT_EQ(E::_p0_for("Gaussiano", x, y)[1], 1.0);  // μ: the first of the two equal maxima
    expect_near(E::_p0_for("Lei de Potência", x, y), {5, 1, -5}, "Lei de Potência");
    // Thermal lens: decay from 1.0 to 0.81 gives θ₀ = 0.1; t₀ = |h − x_first| = 2.
    const Array t = arr({0, 1, 2, 3, 4});
    const Array I = arr({1.0, 0.9, 0.85, 0.82, 0.81});
    expect_near(E::_p0_for("Lente Térmica (Shen)", t, I), {1.0, 0.1, 2}, "Shen");
    expect_near(E::_p0_for("Lente Térmica + Offset", t, I), {1.0, 0.1, 2, 0}, "Offset");
}

TEST(Estimates, EdgeCases) {
    // A single sample: s = 1, S = 1, τ = 1/3, ω = 2π, h = x̄ (so t₀ = τ).
    const Array x1 = arr({2.5}), y1 = arr({0.7});
    expect_near(E::_p0_for("Gaussiano", x1, y1), {0.7, 2.5, 1.0}, "single Gaussiano");
    expect_near(E::_p0_for("Oscilação Amortecida", x1, y1),
                {0.7, 1.0 / 3, 2 * std::numbers::pi, 0, 0.7}, "single damped");
    expect_near(E::_p0_for("Hipérbole (Michaelis)", x1, y1), {0.7, 2.5}, "single Michaelis");
    expect_near(E::_p0_for("Lente Térmica (Shen)", x1, y1), {0.7, 0.0, 1.0 / 3}, "single Shen");

    // First Y of 0: I_p = A and r = 0.5, θ₀ = 1 − √0.5.
    const Array x = arr({0, 1, 2});
    expect_near(E::_p0_for("Lente Térmica (Shen)", x, arr({0, 2, -3})), {3, 1 - std::sqrt(0.5), 1},
                "first Y zero");
    // Last Y negative while the first is positive: r < 0 → θ₀ = 1 − √1e-6 = 0.999.
    EXPECT_NEAR(E::_p0_for("Lente Térmica (Shen)", x, arr({1, 0.5, -0.2}))[1], 0.999, 1e-15);

    // Log-Normal location: ln|μ| for a peak at negative X; ln(1e-10) for a peak at X = 0.
    const Array xs = arr({-3, -2, -1, 0, 1});
    EXPECT_NEAR(E::_p0_for("Log-Normal", xs, arr({0, 5, 1, 0, 0}))[1], std::log(2.0), 1e-15);
    EXPECT_NEAR(E::_p0_for("Log-Normal", xs, arr({0, 1, 2, 5, 1}))[1], std::log(1e-10), 1e-12);

    // All X negative: K and B floor at 1e-10.
    const Array xn = arr({-5, -4, -3});
    EXPECT_EQ(E::_p0_for("Hill (Cooperatividade)", xn, arr({1, 2, 3}))[1], 1e-10);
    EXPECT_EQ(E::_p0_for("Hipérbole (Michaelis)", xn, arr({1, 2, 3}))[1], 1e-10);

    // Names outside the table, the full Shen model included.
    expect_near(E::_p0_for("Nenhum", x, arr({1, 2, 3})), {1.0, 1.0}, "Nenhum");
    expect_near(E::_p0_for("Lente Térmica (Shen Completo)", x, arr({1, 2, 3})), {1.0, 1.0},
                "Shen Completo");
    EXPECT_THROW(E::_p0_for("Gaussiano", Array(), Array()), Error);
    EXPECT_THROW(E::_p0_for("Nenhum", Array(), Array()), Error);
}

// "Hipérbole (Michaelis)" on X symmetric around 0 with an even count: B = x[N/2] would put the
// pole x = −B on a sample. The start is moved off the data, and a fit never reports success
// from an absurd start.
TEST(Estimates, HyperbolaStartsOffItsPole) {
    const Array x = Array::LinSpaced(10, -4.5, 4.5);
    const Array y = 2.0 * x / (8.0 + x);
    const auto p0 = E::_p0_for("Hipérbole (Michaelis)", x, y);
    EXPECT_LT(-p0[1], x.minCoeff());
    const FitResult r = ExperimentalEngine().apply_fit(x, y, "Hipérbole (Michaelis)");
    ASSERT_TRUE(r.has_fit());
    EXPECT_NEAR((*r.params)[0], 2.0, 1e-6);
    EXPECT_NEAR((*r.params)[1], 8.0, 1e-5);
    EXPECT_GT(*r.r2, 0.999999);
    // Positive X keeps the usual start.
    EXPECT_EQ(E::_p0_for("Hipérbole (Michaelis)", arr({1, 2, 3, 4}), arr({1, 2, 3, 4}))[1], 3.0);
}

// The same rules, written independently in the reference generator, on its noisy series.
TEST(Estimates, AgreeWithReferenceGenerator) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/model_fits.json");
    ASSERT_TRUE(in) << "missing tests/data/fits/model_fits.json";
    const nlohmann::json doc = nlohmann::json::parse(in);
    ASSERT_EQ(doc["cases"].size(), 25u);
    for (const auto& c : doc["cases"]) {
        const V xv = c["x"].get<V>(), yv = c["y"].get<V>();
        const Array x = Eigen::Map<const Array>(xv.data(), static_cast<Eigen::Index>(xv.size()));
        const Array y = Eigen::Map<const Array>(yv.data(), static_cast<Eigen::Index>(yv.size()));
        const std::string name = c["name"].get<std::string>();
        expect_near(E::_p0_for(name, x, y), c["p0"].get<V>(), name, 1e-13);
    }
}

}  // namespace
}  // namespace vx

// Robust thermal-lens fits: recovery of the parameters of synthetic Shen transients, the
// equation texts, the extra map, the diffusivity and the failure messages.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "thermal_synth.h"

namespace vx {
namespace {

using E = ExperimentalEngine;

double num(const DerivedMap& m, const std::string& key) {
    return std::get<double>(m.at(key));
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

struct RobustCase {
    const char* model;
    double Ip, theta, tc, C, noise;
    double tol;  // relative tolerance on θ and tc
};

TEST(ThermalLensRobust, RecoversSyntheticTransients) {
    const RobustCase cases[] = {
        {"Lente Térmica + Offset", 2.0, 0.30, 2e-3, 0.10, 0.0, 1e-5},
        // With noise the offset is kept where the data determine it (a deep lens) ...
        {"Lente Térmica + Offset", 2.0, 0.60, 2e-3, 0.30, 0.002, 0.02},
        {"Lente Térmica + Offset", 1.0, -0.80, 5e-3, -0.3, 0.002, 0.02},  // rising signal
        {"Lente Térmica (Shen)", 5.0, 0.15, 1e-3, 0.0, 0.0, 1e-5},
        {"Lente Térmica (Shen)", 5.0, 0.15, 1e-3, 0.0, 0.005, 0.1},
        {"Lente Térmica (Shen)", 1.0, -0.25, 3e-3, 0.0, 0.002, 0.05},
    };
    const Array t = testing::time_axis(400, 1e-4, 0.05);
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} θ={} noise={}", c.model, c.theta, c.noise));
        const Array y = testing::shen_transient(t, c.Ip, c.theta, c.tc, c.C, c.noise);
        const auto r = E::fit_thermal_lens_robust(t, y, c.model);
        const bool offset = std::string(c.model) == "Lente Térmica + Offset";
        ASSERT_EQ(r.params.size(), offset ? 4 : 3);
        EXPECT_NEAR(r.params[1], c.theta, c.tol * std::fabs(c.theta));
        EXPECT_NEAR(r.params[2], c.tc, c.tol * c.tc);
        if (c.noise == 0) {
            EXPECT_GT(r.r2, 0.9985);
        }
        EXPECT_EQ(r.func.name(), c.model);
        EXPECT_EQ(std::get<std::string>(r.extra.at("model")), c.model);
        // The extra map: the fitted curve at the first and last X, their ratio, θ and tc.
        const Array ends = r.func(Array(t(std::vector<Eigen::Index>{0, t.size() - 1})), r.params);
        EXPECT_DOUBLE_EQ(num(r.extra, "I_0"), ends[0]);
        EXPECT_DOUBLE_EQ(num(r.extra, "I_inf"), ends[1]);
        EXPECT_DOUBLE_EQ(num(r.extra, "Irel"), ends[1] / ends[0]);
        EXPECT_DOUBLE_EQ(num(r.extra, "theta"), r.params[1]);
        EXPECT_DOUBLE_EQ(num(r.extra, "tc"), r.params[2]);
        EXPECT_EQ(std::get<std::string>(r.extra.at("eq")), r.equation);
    }
}

// A shallow lens on an offset: I_p·u² + C and I_p'·u'² differ by less than the noise, so the
// offset form wanders along that valley. The plain form is reported with C = 0 and says why;
// its θ is the lens seen against the whole signal, θ·I_p/(I_p + C).
TEST(ThermalLensRobust, OffsetKeptOnlyWhenTheDataDetermineIt) {
    const Array t = testing::time_axis(400, 1e-4, 0.05);
    const Array y = testing::shen_transient(t, 2.0, 0.30, 2e-3, 0.10, 0.002);
    const auto r = E::fit_thermal_lens_robust(t, y, "Lente Térmica + Offset");
    ASSERT_EQ(r.params.size(), 4);
    EXPECT_EQ(r.params[3], 0.0);
    EXPECT_EQ(std::get<std::string>(r.extra.at("offset_rule")),
              "C = 0: o offset não melhora o ajuste (teste F, 1 %)");
    EXPECT_NEAR(r.params[1], 0.3 * 2.0 / 2.1, 0.01);
    EXPECT_NEAR(r.params[2], 2e-3, 1e-4);
}

TEST(ThermalLensRobust, EquationTextsAndModelFallback) {
    const Array t = testing::time_axis(300, 1e-4, 0.04);
    const Array y = testing::shen_transient(t, 2.0, 0.3, 2e-3, 0.1, 0.0);
    const auto off = E::fit_thermal_lens_robust(t, y, "Gaussiano");  // not a TL name: offset
    ASSERT_EQ(off.params.size(), 4);
    EXPECT_EQ(std::get<std::string>(off.extra.at("model")), "Lente Térmica + Offset");
    const Array& p = off.params;
    EXPECT_EQ(off.equation, fmt::format("I(t) = {:.4e} · [1 − {:.4f} / (1 + 2·{:.4e}/t)]² + {:.4e}",
                                        p[0], p[1], p[2], p[3]));
    EXPECT_EQ(off.equation,
              "I(t) = 2.0000e+00 · [1 − 0.3000 / (1 + 2·2.0000e-03/t)]² + 1.0000e-01");

    const Array y0 = testing::shen_transient(t, 2.0, 0.3, 2e-3, 0.0, 0.0);
    const auto plain = E::fit_thermal_lens_robust(t, y0, "Lente Térmica (Shen)");
    EXPECT_EQ(plain.equation, "I(t) = 2.0000e+00 · [1 − 0.3000 / (1 + 2·2.0000e-03/t)]²");
}

TEST(ThermalLensRobust, FailsWhenNoStartSucceeds) {
    const std::string msg =
        "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
        "Verifique se os dados correspondem a um sinal I(t) de LT.";
    Array one(5), vals(5);
    one.setConstant(0.01);  // a single X: the tc bounds collapse
    vals << 1, 0.9, 0.8, 0.7, 0.6;
    EXPECT_EQ(message_of([&] { E::fit_thermal_lens_robust(one, vals); }), msg);
    EXPECT_EQ(message_of([&] { E::fit_thermal_lens_robust(Array(), Array()); }), msg);
    Array t = testing::time_axis(50, 1e-3, 0.05), bad = Array::Constant(50, std::nan(""));
    EXPECT_EQ(message_of([&] { E::fit_thermal_lens_robust(t, bad, "Lente Térmica (Shen)"); }), msg);
    EXPECT_EQ(message_of([&] { E::fit_shen_full(t, bad); }),
              "Ajuste Shen completo falhou em todos os pontos de partida.");
}

TEST(ShenFull, RecoversGeometryFitAndDiffusivity) {
    const Array t = testing::time_axis(400, 1e-4, 0.05);
    const Model truth = E::make_shen_full(2.0, std::nullopt, 1.5);
    const Array y = truth(t, {3.0, 0.2, 1e-3});
    const auto r = E::fit_shen_full(t, y, 2.0, std::nullopt, 1.5, 35e-6);
    EXPECT_NEAR(r.params[0], 3.0, 1e-6);
    EXPECT_NEAR(r.params[1], 0.2, 1e-6);
    EXPECT_NEAR(r.params[2], 1e-3, 1e-9);
    EXPECT_GT(r.r2, 0.999999);
    EXPECT_EQ(std::get<std::string>(r.extra.at("model")), "Lente Térmica (Shen Completo)");
    EXPECT_DOUBLE_EQ(num(r.extra, "m"), 2.0);
    EXPECT_DOUBLE_EQ(num(r.extra, "M"), 2.0);  // absent M takes m
    EXPECT_DOUBLE_EQ(num(r.extra, "V"), 1.5);
    EXPECT_NEAR(num(r.extra, "D"), 3.0625e-07, 1e-12);
    EXPECT_EQ(r.func.geometry()[1], 2.0);
    EXPECT_EQ(r.equation,
              "I(t)=I0·[1−(θ/2)·arctan(2mV/(((1+2M)²+V²)(tc/2t)+1+2m+V²))]²\n"
              "I0=3.0000e+00  θ=0.2000  tc=1.0000e-03\n"
              "m=2  M=2  V=1.5\n"
              "D = ωₑ²/(4·tc) = 3.0625e-07");
    EXPECT_EQ(std::get<std::string>(r.extra.at("eq")), r.equation);

    // No beam radius, or a radius of 0: no D and three lines; an explicit M is kept.
    for (std::optional<double> radius : {std::optional<double>{}, std::optional<double>{0.0}}) {
        const auto r2 = E::fit_shen_full(t, y, 2.0, 2.0, 1.5, radius);
        EXPECT_EQ(r2.extra.count("D"), 0u);
        EXPECT_EQ(std::count(r2.equation.begin(), r2.equation.end(), '\n'), 2);
    }
}

TEST(ShenFull, NoisyNegativeThetaAndUnequalWaists) {
    const Array t = testing::time_axis(500, 1e-4, 0.08);
    const Model truth = E::make_shen_full(30.0, 10.0, 1.5);
    Array y = truth(t, {1.5, -0.3, 4e-3});
    y += testing::shen_transient(t, 0.003, 0, 1, 0, 1.0) - 0.003;  // noise of 0.2 %
    const auto r = E::fit_shen_full(t, y, 30.0, 10.0, 1.5);
    EXPECT_NEAR(r.params[1], -0.3, 0.02);
    EXPECT_NEAR(r.params[2], 4e-3, 4e-4);
    EXPECT_NE(r.equation.find("m=30  M=10  V=1.5"), std::string::npos);
}

}  // namespace
}  // namespace vx

// Smart model selection: coarse series, signature features, order of trial and the search.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "numeric/parallel.h"
#include "thermal_synth.h"

namespace vx {
namespace {

using E = ExperimentalEngine;

std::vector<std::string> library_names() {
    std::vector<std::string> v;
    for (const auto& m : E::_all_models()) v.push_back(m.name());
    return v;
}

TEST(SmartCoarse, BinsOf48) {
    const Array x = Array::LinSpaced(1000, 0, 999);
    const Array y = x.square();
    const auto [xc, yc] = E::_coarse(x, y);
    ASSERT_EQ(xc.size(), 48);
    // Bin k holds the samples ⌊k·1000/48⌋ … ⌊(k+1)·1000/48⌋ − 1.
    for (int k : {0, 1, 23, 47}) {
        const int a = k * 1000 / 48, b = (k + 1) * 1000 / 48;
        EXPECT_DOUBLE_EQ(xc[k], x.segment(a, b - a).mean()) << k;
        EXPECT_DOUBLE_EQ(yc[k], y.segment(a, b - a).mean()) << k;
    }
    const Array s = Array::LinSpaced(48, 1, 48);
    const auto [xs, ys] = E::_coarse(s, s);
    EXPECT_EQ(xs.size(), 48);
    EXPECT_TRUE((xs == s).all());
    const auto [x49, y49] = E::_coarse(Array::LinSpaced(49, 0, 48), Array::LinSpaced(49, 0, 48));
    EXPECT_EQ(x49.size(), 48);
    EXPECT_DOUBLE_EQ(x49[47], 47.5);  // the last bin holds two samples
}

TEST(SmartSignature, WorkedExampleAndOrderOfTrial) {
    const Array x = Array::LinSpaced(20, 1, 20);
    const Array y = x + 1;
    const auto sig = E::_signature(x, y);
    const E::Signature expected{
        {"mono_inc", 1},     {"mono_dec", 0},    {"monotonic", 1},  {"n_peaks", 0},
        {"n_troughs", 0},    {"single_peak", 0}, {"multi_peak", 0}, {"oscillatory", 0},
        {"exp_like", 1},     {"symmetric", 0},   {"heavy_tail", 0}, {"sigmoid_like", 0},
        {"all_positive", 1}, {"tl_like", 1},
    };
    EXPECT_EQ(sig, expected);

    std::vector<std::string> order{
        "Lente Térmica (Shen)",   "Lente Térmica + Offset", "Exp. Decaimento",
        "Exp. Crescimento",       "Exp. Esticada (KWW)",    "Duplo Exponencial",
        "Hill (Cooperatividade)", "Hipérbole (Michaelis)",  "Log-Normal"};
    for (const auto& n : library_names())
        if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
    ASSERT_EQ(order.size(), 25u);
    EXPECT_EQ(order[9], "Linear");
    EXPECT_EQ(E::_priority(sig, E::_all_models()), order);
}

TEST(SmartSignature, ThresholdsAndShapes) {
    // tl_like needs more than 10 samples.
    for (int n : {10, 11}) {
        const Array x = Array::LinSpaced(n, 1, n);
        EXPECT_EQ(E::_signature(x, (-x / 4).exp() + 1).at("tl_like"), n == 11 ? 1 : 0) << n;
    }
    // 38 rising steps of 47 make a 48-point series rise "almost everywhere"; 37 do not.
    for (int rising : {37, 38}) {
        Array y(48);
        y[0] = 0;
        for (int i = 1; i < 48; ++i) y[i] = y[i - 1] + (i <= rising ? 1.0 : -0.01);
        const auto sig = E::_signature(Array::LinSpaced(48, 1, 48), y);
        EXPECT_EQ(sig.at("mono_inc"), rising == 38 ? 1 : 0) << rising;
    }
    // A narrow symmetric peak; the same peak wide enough that its half height spans > 0.4.
    const Array x = Array::LinSpaced(1000, -50, 50);
    const auto narrow = E::_signature(x, (-(x / 5).square() / 2).exp());
    EXPECT_EQ(narrow.at("single_peak"), 1);
    EXPECT_EQ(narrow.at("symmetric"), 1);
    EXPECT_EQ(narrow.at("heavy_tail"), 0);
    const auto p1 = E::_priority(narrow, E::_all_models());
    EXPECT_EQ(std::vector<std::string>(p1.begin(), p1.begin() + 3),
              (std::vector<std::string>{"Gaussiano", "Pseudo-Voigt", "Lorentziano"}));
    const auto wide = E::_signature(x, (-(x / 20).square() / 2).exp());
    EXPECT_EQ(wide.at("heavy_tail"), 1);
    EXPECT_EQ(E::_priority(wide, E::_all_models()).front(), "Lorentziano");
    // Two separated peaks; a sine of several periods.
    const auto two =
        E::_signature(x, (-((x + 20) / 4).square()).exp() + (-((x - 20) / 4).square()).exp());
    EXPECT_EQ(two.at("multi_peak"), 1);
    EXPECT_EQ(E::_priority(two, E::_all_models()).front(), "Duplo Gaussiano");
    const auto sine = E::_signature(x, (x * 0.4).sin());
    EXPECT_EQ(sine.at("oscillatory"), 1);
    EXPECT_EQ(sine.at("tl_like"), 0);
    EXPECT_EQ(E::_priority(sine, E::_all_models()).front(), "Senoidal");
    // A logistic step is sigmoid-like (one inflection) but not exponential.
    const auto step = E::_signature(x, 1.0 / (1.0 + (-x / 3).exp()));
    EXPECT_EQ(step.at("sigmoid_like"), 1);
    EXPECT_EQ(step.at("all_positive"), 0);  // X below zero
    EXPECT_EQ(E::_priority(step, E::_all_models()).front(), "Sigmoide");
}

TEST(SmartFit, SearchResults) {
    // A clean transient: the first candidate (robust Shen fit) is excellent and ends the search.
    const Array t = testing::time_axis(300, 1e-4, 0.05);
    const Array tl = testing::shen_transient(t, 2.0, 0.3, 2e-3, 0.0, 0.0);
    const FitResult r = E::_smart_fit(t, tl);
    ASSERT_TRUE(r.has_fit());
    EXPECT_EQ(*r.name, "Lente Térmica (Shen)");
    EXPECT_EQ(r.function->name(), "Lente Térmica (Shen)");
    EXPECT_NEAR((*r.params)[1], 0.3, 1e-6);
    EXPECT_GT(*r.r2, 0.9985);

    // A Gaussian peak is found through the peak group, and apply_fit returns the same record.
    const Array x = Array::LinSpaced(200, 0, 20);
    const Array g = 3.0 * (-(x - 9).square() / (2 * 1.5 * 1.5)).exp();
    ExperimentalEngine engine;
    const FitResult a = engine.apply_fit(x, g, "Ajuste Inteligente (IA)");
    ASSERT_TRUE(a.has_fit());
    EXPECT_EQ(*a.name, "Gaussiano");
    EXPECT_NEAR((*a.params)[1], 9.0, 1e-8);

    // _try_smart ignores p0 for the thermal-lens names and uses it otherwise.
    const auto shen = *E::_model_for("Lente Térmica (Shen)");
    EXPECT_NEAR(E::_try_smart(shen.name(), shen, t, tl, {1, 1, 1}).first[2], 2e-3, 1e-8);

    EXPECT_THROW(E::_smart_fit(Array::Constant(1, 1.0), Array::Constant(1, 2.0)), Error);
    EXPECT_THROW(engine.apply_fit(Array(), Array(), "Ajuste Inteligente (IA)"), Error);
}

// An averaged chopper decay reaches the Shen models whether its time axis starts just after the
// switching instant or at t = 0 exactly.
TEST(SmartFit, AveragedDecayReachesTheShenModels) {
    testing::RecordingSpec spec{0.1, 50e-6, 12, 2.4e-3, 0.1, 0.002};
    const auto rec = testing::make_recording(spec);
    const CycleAverage d = E::average_tl_decay(rec.t, rec.y);
    ASSERT_GT(d.t[0], 0.0);
    const ExperimentalEngine engine;
    for (const Array& t : {d.t, Array(d.t - d.t[0])}) {
        EXPECT_EQ(E::_signature(t, d.mean).at("tl_like"), 1);
        const FitResult r = engine.apply_fit(t, d.mean, "Ajuste Inteligente (IA)");
        ASSERT_TRUE(r.name);
        EXPECT_EQ(r.name->rfind("Lente Térmica", 0), 0u) << *r.name;
    }
}

// A recording that is no transient (a chopped signal, 2,100 samples): the thermal-lens candidates
// are screened on a thinned copy in the same group as the other models, each grid on the whole
// pool before the others; the choice and every number are those of the search run inside a
// parallel loop, where every candidate runs on one thread in turn.
TEST(SmartFit, SameChoiceWhereverTheCandidatesRun) {
    const Array t = Array::LinSpaced(2100, 0.0, 0.2099);
    Array y(t.size());
    for (Eigen::Index i = 0; i < t.size(); ++i) {
        const double ph = std::fmod(t[i], 0.05);
        y[i] = (ph < 0.025 ? 1.0 - 0.1 * (1 - std::exp(-ph / 3e-3))
                           : 0.9 + 0.1 * (1 - std::exp(-(ph - 0.025) / 3e-3))) +
               0.002 * std::sin(1e4 * t[i]);
    }
    ASSERT_EQ(E::_signature(t, y).at("tl_like"), 0);
    const FitResult here = E::_smart_fit(t, y);
    FitResult inside;
    numeric::parallel_for(1, [&](size_t) { inside = E::_smart_fit(t, y); });
    ASSERT_TRUE(here.has_fit());
    ASSERT_TRUE(inside.has_fit());
    EXPECT_EQ(*here.name, *inside.name);
    EXPECT_EQ(*here.r2, *inside.r2);
    EXPECT_TRUE((*here.params == *inside.params).all());
}

}  // namespace
}  // namespace vx

// The main workflow's figures drawn without a window: the data curve, the fit overlay with its
// band, residuals and box, the thermal-lens means with their boxes clear of the transient's
// start, the Raman deconvolution and the manual baseline.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "../figure/figure_fixture.h"
#include "core/experimental_engine.h"
#include "core/tl_fit.h"
#include "figure/errorbar.h"
#include "plot/raman_figures.h"
#include "plot/result_boxes.h"
#include "plot/tl_figures.h"
#include "plot/workflow_fit.h"

namespace vx {
namespace {

using plot::to_vector;

class WorkflowFigures : public test::FigureTest {
  protected:
    ExperimentalEngine engine;

    template <class A>
    static std::vector<std::shared_ptr<A>> of_kind(const fig::Axes& ax, fig::ArtistKind k) {
        std::vector<std::shared_ptr<A>> out;
        for (const auto& a : ax.artists())
            if (a->kind() == k) out.push_back(std::static_pointer_cast<A>(a));
        return out;
    }
    static std::shared_ptr<fig::Line2D> line_labelled(const fig::Axes& ax, const std::string& l) {
        for (const auto& line : ax.lines())
            if (line->label() == l) return line;
        return nullptr;
    }
    static double top_curve_zorder(const fig::Axes& ax) {
        double z = -INFINITY;
        for (const auto& a : ax.artists())
            if (a->kind() == fig::ArtistKind::Line || a->kind() == fig::ArtistKind::Fill)
                z = std::max(z, a->zorder());
        return z;
    }
    // Samples of (x, y) with x <= x_hi that lie under the drawn frame of `box`.
    int under(const fig::Axes& ax, const fig::Text& box, const Array& x, const Array& y,
              double x_hi) {
        fig->render_image();
        const QRectF f = box.drawn_extent().boundingRect();
        EXPECT_FALSE(f.isEmpty());
        const fig::Affine2D t = ax.data_transform();
        int n = 0;
        for (Eigen::Index i = 0; i < x.size(); ++i)
            if (x[i] <= x_hi && f.contains(t.apply(x[i], y[i]))) ++n;
        return n;
    }
};

TEST_F(WorkflowFigures, DataCurveStyleColourAndErrorBars) {
    auto ax = fig->add_subplot();
    const Array x = Array::LinSpaced(20, 0, 1), y = 2 * x, s = Array::Constant(20, 0.1);
    plot::DataCurveStyle style;
    style.linestyle = "None";  // neither line nor marker: circles
    style.color = "#ff0000";   // a red is the fit's colour, never the data's
    style.label = "Amostra A";
    style.thermal_lens_fit = true;
    const auto line = plot::draw_data_curve(*ax, x, y, &s, style);
    EXPECT_EQ(line->marker(), fig::Marker::Circle);
    EXPECT_NE(line->color().hex(), "#ff0000");
    EXPECT_DOUBLE_EQ(line->linewidth(), 3.2);
    EXPECT_EQ(line->label(), "Amostra A");
    const auto bars = of_kind<fig::ErrorBars>(*ax, fig::ArtistKind::Collection);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->color().hex(), line->color().hex());
    EXPECT_DOUBLE_EQ(bars[0]->yerr()[3], 0.1);
}

TEST_F(WorkflowFigures, FitOverlayBandResidualsAndBox) {
    const Array x = Array::LinSpaced(60, 0, 6);
    Array y = 1.5 * x + 2;
    for (Eigen::Index i = 0; i < x.size(); ++i) y[i] += 0.2 * std::sin(7.0 * double(i));
    const FitResult r = engine.apply_fit(x, y, "Linear");
    ASSERT_TRUE(r.has_fit());
    const plot::FitAxes axes = plot::fit_axes(*fig, true);
    ASSERT_TRUE(axes.residuals);
    plot::draw_data_curve(*axes.main, x, y, nullptr, {});
    plot::FitOverlayOptions o;
    o.confidence_band = true;
    o.data_label = "Amostra";
    plot::draw_fit_overlay(*axes.main, x, y, nullptr, r, "Linear", o, axes.residuals.get());

    const auto fit = line_labelled(*axes.main, "Fit: Linear (Amostra)");
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->xdata().size(), 2000u);
    EXPECT_DOUBLE_EQ(fit->xdata().front(), 0.0);
    EXPECT_DOUBLE_EQ(fit->xdata().back(), 6.0);
    // The band holds the fitted curve.
    const auto fills = of_kind<fig::FillBetween>(*axes.main, fig::ArtistKind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0]->label(), "IC 95 %");
    // Residuals are data minus fit, point by point, around a dashed zero.
    const Array f = (*r.function)(x, *r.params);
    const auto lines = axes.residuals->lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto& res = lines[1]->ydata();
    ASSERT_EQ(res.size(), 60u);
    for (int i = 0; i < 60; i += 13) EXPECT_NEAR(res[size_t(i)], y[i] - f[i], 1e-12);
    // One box, with the numbers, above every curve and band.
    const auto texts = axes.main->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0]->text().find("R²"), std::string::npos);
    EXPECT_GT(texts[0]->zorder(), top_curve_zorder(*axes.main));

    // The winner of a search that does not describe the data says so; a model the user chose,
    // or a winner that does, does not.
    FitResult poor = r;
    poor.r2 = 0.063;
    struct Case {
        const FitResult* fit;
        bool searched, warned;
    } cases[] = {{&poor, true, true}, {&poor, false, false}, {&r, true, false}};
    for (const Case& c : cases) {
        auto other = std::make_shared<fig::Figure>();
        auto a = other->add_subplot();
        plot::FitOverlayOptions so;
        so.searched = c.searched;
        plot::draw_fit_overlay(*a, x, y, nullptr, *c.fit, "Linear", so);
        const std::string t = a->texts().front()->text();
        EXPECT_EQ(t.find("⚠ R² = 0.063 < 0,9: nenhum modelo da busca descreve os dados") !=
                      std::string::npos,
                  c.warned)
            << t;
    }

    // The X label moves under the residual panel.
    axes.main->set_xlabel("Tempo (s)");
    plot::finish_residual_axes(*axes.main, *axes.residuals);
    EXPECT_EQ(axes.residuals->xaxis().label, "Tempo (s)");
    EXPECT_EQ(axes.residuals->yaxis().label, "Resíduos");
    EXPECT_TRUE(axes.main->xaxis().label.empty());
}

TEST_F(WorkflowFigures, FailureTextsSayWhy) {
    EXPECT_EQ(plot::fit_failure_text("Modelo Inventado", 10),
              "Ajuste não feito: o modelo \"Modelo Inventado\" não existe.");
    EXPECT_NE(plot::fit_failure_text("Linear", 2).find("mais de 2 pontos (há 2)"),
              std::string::npos);
    auto ax = fig->add_subplot();
    const auto box = plot::draw_failure_box(*ax, "falhou");
    EXPECT_EQ(box->color().hex(), "#c0392b");
}

// The example recording as the intra-file action draws it: the mean cycle from a tenth of a
// period before the switching instant, the fit of the mean formation edge, its box.
TEST_F(WorkflowFigures, ThermalLensBoxesLeaveTheTransientStartInView) {
    const std::string path = std::string(VX_EXAMPLES) + "/tl_chopper.txt";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no example recording";
    const auto names = engine.load_file(path);
    ASSERT_GE(names.size(), 2u);
    const auto [x, y] = engine.get_data_xy(names[0], names[1]);
    const CycleAverage decay = ExperimentalEngine::average_tl_decay(x, y);
    const double start = decay.cycle_start;
    const CycleAverage avg = ExperimentalEngine::average_tl_intra(x, y, {}, true, start);
    const CycleAverage raw = ExperimentalEngine::average_tl_intra(x, y, {}, false, start);
    const TlFitChoice choice{TlFitKind::Robust, "Lente Térmica + Offset"};
    plot::TlIntraFit fit;
    fit.result = fit_tl_choice(choice, decay.t, decay.mean);

    auto ax = fig->add_subplot();
    plot::draw_tl_intra(*ax, avg, raw, decay, fit, true, {true, choice.model, false});
    plot::tl_intra_labels(*ax, avg, true, {});
    const auto texts = ax->texts();
    ASSERT_EQ(texts.size(), 1u);
    const fig::Text& box = *texts[0];
    EXPECT_NE(box.text().find("Borda ajustada: descida"), std::string::npos);
    EXPECT_GT(box.zorder(), top_curve_zorder(*ax));
    // The head: the baseline before the switching, then 15 % of the rest.
    const double sw = decay.switch_in_cycle();
    const double head = sw + 0.15 * (avg.t[avg.t.size() - 1] - sw);
    EXPECT_EQ(under(*ax, box, avg.t, avg.mean, head), 0);
    EXPECT_EQ(ax->yaxis().label, "Intensidade normalizada");
    // The fit is drawn from the switching instant on.
    const auto curve = ax->lines().back();
    EXPECT_NEAR(curve->xdata().front(), sw + decay.t[0], 1e-12);

    // The multi-file mean of the same recording: its box keeps the first cycle's edge clear.
    fig->clear();
    ax = fig->add_subplot();
    const MultiFileAverage many = ExperimentalEngine::average_tl_files({path, path});
    plot::TlAverageFit mean_fit;
    mean_fit.thermal_lens = fit_tl_mean(choice, many.x_ref, many.mean, TlEdge::Falling);
    plot::draw_tl_average(*ax, many, mean_fit, {true, choice.model, false});
    ASSERT_EQ(ax->texts().size(), 1u);
    ASSERT_TRUE(mean_fit.thermal_lens->decay);
    const double shift = many.x_ref[0] + mean_fit.thermal_lens->decay->switch_phase;
    const double end = many.x_ref[many.x_ref.size() - 1];
    EXPECT_EQ(under(*ax, *ax->texts()[0], many.x_ref, many.mean, shift + 0.15 * (end - shift)), 0);
    EXPECT_NE(ax->texts()[0]->text().find("n = 2"), std::string::npos);
    // The box's levels are those drawn: the mean is not normalised, the fitted edge is.
    const auto box_value = [](const std::string& text, const std::string& row) {
        const auto at = text.find("\n" + row + " ");
        return at == std::string::npos ? NAN : std::stod(text.substr(at + row.size() + 2));
    };
    const auto level_line = [&](const std::string& prefix) {
        for (const auto& l : ax->lines())
            if (l->label().rfind(prefix, 0) == 0) return l->ydata().front();
        return double(NAN);
    };
    const std::string mean_box = ax->texts()[0]->text();
    EXPECT_NEAR(box_value(mean_box, "I(0)"), level_line("I(0)"), 1e-4 * level_line("I(0)"));
    EXPECT_NEAR(box_value(mean_box, "I(∞)"), level_line("I(∞)"), 1e-4 * level_line("I(∞)"));
    EXPECT_GT(level_line("I(0)"), 1.1);  // the example's level: far from a normalised 1
    // θ and tc are the fit's own.
    EXPECT_NE(mean_box.find(fmt::format("{:.4e}", mean_fit.thermal_lens->result.params[2])),
              std::string::npos);
}

// The complete Shen fit of a flat, noisy series cannot be physical: its box says so and keeps
// clear of the series' start.
TEST_F(WorkflowFigures, ShenOverlayBoxSaysWhatIsNotPhysical) {
    const Array x = Array::LinSpaced(400, 1e-4, 0.05);
    Array y(400);
    for (int i = 0; i < 400; ++i) y[i] = 1.0 + 0.01 * std::sin(12.9898 * i) * std::cos(78.233 * i);
    const ThermalLensResult r = ExperimentalEngine::fit_shen_full(x, y);
    ASSERT_LT(r.r2, 0.9);
    auto ax = fig->add_subplot();
    plot::draw_data_curve(*ax, x, y, nullptr, {});
    plot::draw_shen_overlay(*ax, x, y, r);
    ASSERT_EQ(ax->texts().size(), 1u);
    const fig::Text& box = *ax->texts()[0];
    EXPECT_NE(box.text().find("⚠ "), std::string::npos) << box.text();
    EXPECT_EQ(under(*ax, box, x, y, x[0] + 0.15 * (x[399] - x[0])), 0);
}

TEST_F(WorkflowFigures, ThermalLensTextAlignsValuesByCharacters) {
    ThermalLensResult r;
    r.params = Array::Constant(4, 0.5);
    r.equation = "I(t) = …";
    const std::string t = plot::tl_result_text("Lente Térmica + Offset", r, "3", false);
    // "θ" is two bytes; its value starts in the same column as that of "tc".
    const QStringList lines = QString::fromStdString(t).split('\n');
    qsizetype theta = -1, tc = -1;
    for (const QString& l : lines) {
        if (l.startsWith("θ ")) theta = l.indexOf("0.5");
        if (l.startsWith("tc ")) tc = l.indexOf("5.0000e-01");
    }
    EXPECT_EQ(theta, 11);
    EXPECT_EQ(tc, 11);
    EXPECT_TRUE(lines.front().startsWith("Lente Térmica + Offset  ·  n = 3"));
}

// A fit whose tc stopped at its bound (and θ at its own): each box says so once for tc, and still
// names the other parameter on its bound.
TEST_F(WorkflowFigures, ThermalLensBoxesSayTcIsOnItsBoundOnce) {
    ThermalLensResult r;
    r.params = (Array(4) << 1.0, 2.0, 0.05, 0.1).finished();
    r.equation = "I(t) = …";
    r.r2 = 0.99;
    r.func = ExperimentalEngine::make_shen_full();
    r.uncertainty = FitUncertainty{
        .errors = Array::Constant(4, 1e-3), .chi2_reduced = 1, .n_points = 100, .n_params = 4};
    r.at_bound = {{1, 2.0}, {2, 0.05}};
    r.extra["tc_at_bound"] = 1.0;
    const auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    CycleAverage cycle;
    cycle.period = 0.1;
    cycle.n_cycles = 10;
    cycle.span = 1.0;
    const std::string mean = plot::tl_result_text("Lente Térmica + Offset", r, "10 ciclos", false,
                                                  plot::decay_notes(cycle, r));
    EXPECT_EQ(count(mean, "tc no limite"), 1) << mean;
    EXPECT_EQ(count(mean, "θ no limite (2)"), 1) << mean;

    // The complete form (I₀, θ, tc) over a single transient: the same rule.
    ThermalLensResult full_form = r;
    full_form.params = r.params.head(3);
    full_form.uncertainty->errors = r.uncertainty->errors.head(3);
    full_form.uncertainty->n_params = 3;
    const Array x = Array::LinSpaced(50, 1e-4, 0.05), y = Array::Ones(50);
    auto ax = fig->add_subplot();
    plot::draw_shen_overlay(*ax, x, y, full_form);
    const std::string full = ax->texts().front()->text();
    EXPECT_EQ(count(full, "tc no limite"), 1) << full;

    // Without the warning (tc not flagged), the bound hit alone says it.
    r.extra.erase("tc_at_bound");
    EXPECT_EQ(count(plot::tl_result_text("Lente Térmica", r, "1", false, {}), "tc no limite"), 1);
}

TEST_F(WorkflowFigures, RamanComponentsOnTheBackgroundAndTwoBoxes) {
    const Array x = Array::LinSpaced(400, 1000, 1800);
    auto lor = [](const Array& t, double c, double w, double h) {
        return h / (1 + ((t - c) / (w / 2)).square());
    };
    const Array y = lor(x, 1350, 60, 900) + lor(x, 1590, 40, 1400) + 100;
    RamanOptions o;
    o.baseline_order = 0;
    const DeconvolutionResult res =
        ExperimentalEngine::raman_deconvolution(x, y, 2, "Lorentziano", o);
    auto ax = fig->add_subplot();
    plot::draw_raman_deconvolution(*ax, res, "Lorentziano", true);

    const auto fills = of_kind<fig::FillBetween>(*ax, fig::ArtistKind::Fill);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1]->facecolor().hex(), fig::to_color(plot::raman_component_color(1)).hex());
    ASSERT_TRUE(line_labelled(*ax, "Pico 2  (Lorentziano)"));
    ASSERT_TRUE(line_labelled(*ax, "Linha de base"));
    // Both boxes above the curves, apart, and over none of the peaks' tops.
    const auto texts = ax->texts();
    ASSERT_EQ(texts.size(), 2u);
    fig->render_image();
    const QRectF a = texts[0]->drawn_extent().boundingRect(),
                 b = texts[1]->drawn_extent().boundingRect();
    EXPECT_FALSE(a.intersects(b));
    for (const auto& t : texts) {
        EXPECT_GT(t->zorder(), top_curve_zorder(*ax));
        for (double peak : {1350.0, 1590.0}) {
            Eigen::Index i = 0;
            (x - peak).abs().minCoeff(&i);
            EXPECT_FALSE(t->drawn_extent().boundingRect().contains(ax->to_display(x[i], y[i])))
                << peak;
        }
    }
    EXPECT_EQ(texts[1]->text(), res.band_table);

    // The fit's own warnings reach the box, the cap said once.
    DeconvolutionResult capped = res;
    capped.converged = false;
    EXPECT_NE(plot::raman_box_text(capped).find("Não convergiu"), std::string::npos);
    capped.warnings = {"Não convergiu: melhor ponto no limite de avaliações",
                       "No limite: Pico 2 η=1 (máx.)"};
    const std::string text = plot::raman_box_text(capped);
    EXPECT_EQ(text.find("Não convergiu"), text.rfind("Não convergiu"));
    EXPECT_NE(text.find("No limite: Pico 2 η=1 (máx.)"), std::string::npos);
}

TEST_F(WorkflowFigures, ManualBaselineDrawsTheCorrectedSeries) {
    const Array x = Array::LinSpaced(50, 0, 10), y = x.sin() + 0.3 * x, base = 0.3 * x;
    auto ax = fig->add_subplot();
    plot::draw_manual_baseline(*ax, x, y, base);
    plot::manual_baseline_title(*ax);
    const auto corrected = line_labelled(*ax, "Corrigido");
    ASSERT_TRUE(corrected);
    for (int i = 0; i < 50; i += 7)
        EXPECT_NEAR(corrected->ydata()[size_t(i)], std::sin(x[i]), 1e-12);
    EXPECT_TRUE(line_labelled(*ax, "Original"));
    EXPECT_TRUE(line_labelled(*ax, "Baseline"));
    EXPECT_EQ(ax->title(), "Correção de Baseline Manual");
}

}  // namespace
}  // namespace vx

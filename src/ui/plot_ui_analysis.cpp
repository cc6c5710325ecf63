// The analysis stages of the experimental plot (normalisation, baseline, smoothing, fit overlay,
// derivative, running integral) and the total-area action.
#include <fmt/format.h>
#include <QComboBox>
#include <QLineEdit>
#include <cmath>
#include <limits>
#include <vector>

#include "core/analysis_stages.h"
#include "base/error.h"
#include "figure/figure.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/panel_read.h"
#include "ui/plot_ui.h"
#include "ui/result_box.h"
#include "ui/shen_settings.h"
#include "ui/sidebar_ui.h"

namespace vx {

// Prepares the signal of the experimental plot and draws what is computed from it.
// draw_experimental passes Y through _normalise, _correct_baseline_stage and _smooth_stage in that
// order, plots the curve, then hands the processed arrays to the fit, derivative and integral
// overlays; the side panel decides which of these act. _fit_overlay also fills _last_fit, which
// draw_experimental resets beforehand and export_fit_csv reads later. show_integral stands apart:
// it reads the chosen columns again and reports a number without drawing.
const QStringList _FIT_SEPARATORS = {
    "Nenhum",
    "Automático (Melhor Ajuste)",
    "Ajuste Inteligente (IA)",
    "── Polinomiais ──────────",
    "── Exponenciais ─────────",
    "── Gaussianas ───────────",
    "── Lorentzianas ─────────",
    "── Oscilações ───────────",
    "── Lente Térmica ────────",
    "── Especiais ────────────",
};

namespace {

std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

// 2000 evenly spaced X values from the first to the last data X.
Array fit_grid(const Array& x) {
    // The next line reads x[0], so it needs at least one point; with exactly one, the grid is 2000
    // copies of it.
    if (x.size() == 0) return Array();
    // The ends are taken by position, not by minimum and maximum, so X must arrive sorted, as
    // draw_experimental gets it. Data from 0 to 19.99 give a step of 19.99 / 1999 = 0.01.
    return Array::LinSpaced(2000, x[0], x[x.size() - 1]);
}

// Why a fit by name gave nothing, in the user's words.
QString fit_failure_text(const QString& fit, Eigen::Index n_points) {
    const std::string name = fit.toStdString();
    const bool search = fit == "Automático (Melhor Ajuste)" || fit == "Ajuste Inteligente (IA)";
    // The two searches are kept out of the lookup so that they are not reported as unknown models;
    // they have their own message below.
    if (!search && !ExperimentalEngine::_model_for(name))
        return "Ajuste não feito: o modelo \"" + fit + "\" não existe.";
    // The points must outnumber the labels: with 3 labels, 3 points give this message and 4 pass
    // on. A null list skips the test.
    if (const auto* labels = ExperimentalEngine::_labels_for(name);
        labels && n_points <= static_cast<Eigen::Index>(labels->size()))
        return QString("Ajuste \"%1\" não feito: são necessários mais de %2 pontos (há %3).")
            .arg(fit)
            .arg(labels->size())
            .arg(n_points);
    if (search) return "Nenhum modelo pôde ser ajustado a estes dados (" + fit + ").";
    return "O ajuste \"" + fit + "\" falhou: não convergiu para estes dados.";
}

}  // namespace

// The result must keep one value per point in the same order: draw_experimental compares it with
// the raw Y at the raw minimum and maximum to rescale σ. Raw extremes 2 and 10 that become 0 and 1
// multiply σ by 1/8.
Array PlotUI::_normalise(const Array& x, const Array& y) {
    return stages::normalise(x, y,
                             panel::text(sidebar()->norm_type, "Nenhuma").toStdString());
}

Array PlotUI::_correct_baseline_stage(const Array& x, const Array& y) {
    SidebarUI* s = sidebar();
    if (!panel::ticked(s->apply_baseline)) return y;
    // A lambda that is not a number or a method that fails leaves the signal as it was.
    const QString method = panel::text(s->baseline_method, BASELINE_METHODS.front());
    const QString lam_text = panel::text(s->baseline_lambda, QString()).trimmed();
    // Used when the field is empty. Empty text therefore still corrects the baseline, while text
    // that does not parse skips the stage.
    double lam = 100000.0;
    if (!lam_text.isEmpty()) {
        auto v = parse_number(lam_text);
        if (!v) return y;
        lam = *v;
    }
    return stages::baseline(x, y, method.toStdString(), lam);
}

Array PlotUI::_smooth_stage(const Array& y) {
    SidebarUI* s = sidebar();
    if (!panel::ticked(s->apply_smooth)) return y;
    // A fractional window is cut towards zero, so 11.9 becomes 11.
    const int window = static_cast<int>(std::trunc(panel::value(s->smooth_window, 11)));
    return exp_engine->smooth_data(y, window);
}

// Takes one of three ways: the full Shen fit, nothing for entries that are not models, or a named
// or searched fit. sigma is null without an error column and residual_ax is null without a
// residual panel. _last_fit is set only at the very end, so an early return leaves nothing to
// export.
void PlotUI::_fit_overlay(fig::Axes& ax, const Array& x, const Array& y, const Array* sigma,
                          fig::Axes* residual_ax) {
    SidebarUI* s = sidebar();
    const QString fit = panel::text(s->fit_type, "Nenhum");
    if (fit == "Lente Térmica (Shen Completo)") {
        // Read before the job starts, so the job's lambda touches no widgets. It borrows x, y and
        // g by reference, which must stay alive until run returns the result.
        const ShenSettings g = read_shen_settings(s);
        try {
            // The multi-start search keeps its own 2 s budget; it is not stopped half-way.
            ThermalLensResult r = jobs().run("Ajuste: " + fit, [&](Progress*) {
                return exp_engine->fit_shen_full(x, y, g.m, g.M, g.V, g.beam);
            });
            const Array xs = fit_grid(x);
            fig::LineProps p;
            p.linestyle = fig::LineStyle::Solid;
            p.linewidth = 2.0;
            p.color = "#e74c3c";
            p.label = fmt::format("Shen (R²={:.4f})", r.r2);
            p.zorder = 6;
            ax.plot(to_vector(xs), to_vector(r.func(xs, r.params)), p);
            std::string text = r.equation;
            if (const std::string u = tl_uncertainty_text(r, true); !u.empty())
                text += "\n──────────────────────────────\n" + u;
            result_box(ax, text, 8.5, 0.9, "#2980b9", x, y, true);
        } catch (const std::exception& e) {
            dialogs().error(this, "Erro no ajuste Shen", QString::fromUtf8(e.what()));
        }
        // This way uses neither sigma nor residual_ax; draw_experimental creates no residual panel
        // for this entry.
        return;
    }
    // The two searches are fitted like a named model: their winner is drawn with its own name.
    const bool search = fit == "Automático (Melhor Ajuste)" || fit == "Ajuste Inteligente (IA)";
    // The list holds the headings and "Nenhum", but also the two searches, which must still reach
    // apply_fit; hence the second condition.
    if (_FIT_SEPARATORS.contains(fit) && !search) return;
    FitResult r;
    try {
        r = jobs().run("Ajuste: " + fit, [&](Progress* progress) {
            return exp_engine->apply_fit(x, y, fit.toStdString(), sigma, progress);
        });
    } catch (const std::exception& e) {
        // An error column that cannot weigh the fit: said, and nothing drawn.
        dialogs().error(this, "Erro no ajuste", QString::fromUtf8(e.what()));
        return;
    }
    // The function is dereferenced further down, so a result without one must stop here.
    if (!r.has_fit() || !r.function || !r.r2) {
        // Said where the user looks: in the result box's place and in the status bar.
        const QString why = fit_failure_text(fit, x.size());
        fig::TextProps box = fig::result_box_props(9, 0.5, 0.92, "#c0392b");
        box.color = "#c0392b";
        ax.text(0.02, 0.98, why.toStdString(), box);
        jobs().say(why);
        return;
    }
    // After a search this is the winning model; if the result carries no name, the panel's entry
    // serves.
    const std::string name = r.name.value_or(fit.toStdString());
    const Array xs = fit_grid(x);
    if (panel::ticked(s->show_confidence)) {
        try {
            // Computed before anything of the band is drawn, so a failure here costs only the band
            // and the fit curve still follows.
            const ConfidenceBand band = confidence_band(r, xs);
            fig::FillProps f;
            f.color = "#e74c3c";
            f.alpha = 0.2;
            // Above the data curve (3) and below the fit curve (6).
            f.zorder = 5;
            f.label = "IC 95 %";
            ax.fill_between(to_vector(xs), to_vector(band.lower), to_vector(band.upper), f);
        } catch (const std::exception&) {
            // Parameters the data do not determine have no band to draw.
        }
    }
    if (residual_ax) {
        // Evaluated at the data's own X, not on the 2000-point grid, so that the lengths match. A
        // measured 5.2 against a fitted 5.0 gives +0.2, above the zero line.
        const Array res = y - (*r.function)(x, *r.params);
        fig::LineProps zero;
        zero.color = "gray";
        zero.linewidth = 1.0;
        zero.linestyle = fig::LineStyle::Dashed;
        residual_ax->axhline(0.0, zero);
        fig::LineProps rp;
        rp.linestyle = fig::LineStyle::None;
        rp.marker = fig::Marker::Circle;
        rp.markersize = 3.5;
        rp.color = "#2c3e50";
        rp.zorder = 3;
        residual_ax->plot(to_vector(x), to_vector(res), rp);
        if (sigma)
            residual_ax->errorbar(to_vector(x), to_vector(res), to_vector(*sigma),
                                  fig::ErrorBarProps{"#2c3e50", 0.8, 1.5, 0.8, 2.5, ""});
    }
    fig::LineProps p;
    p.linestyle = fig::LineStyle::Dashed;
    p.linewidth = 2.0;
    p.color = "#e74c3c";
    // Overlaid fits stay apart in the legend: each names its model and its data.
    p.label = "Fit: " + name + " (" + panel::text(s->legend_label, "Dados").toStdString() + ")";
    p.zorder = 6;
    ax.plot(to_vector(xs), to_vector((*r.function)(xs, *r.params)), p);
    // The last argument looks at both names, because a search entry does not mention "Lente
    // Térmica" even when its winner does.
    result_box(ax, ExperimentalEngine::format_result(name, r), 9, 0.88, "gray", x, y,
               fit.contains("Lente Térmica") || name.find("Lente Térmica") != std::string::npos);
    // Kept for export_fit_csv, which runs after this draw has ended. σ is copied out of the
    // pointer because the caller's array does not outlive the draw.
    _last_fit = LastFit{r, x, y, sigma ? std::optional<Array>(*sigma) : std::nullopt, name};
}

void PlotUI::_derivative_overlay(fig::Axes& ax, const Array& x, const Array& y) {
    if (!panel::ticked(sidebar()->show_derivative)) return;
    // The derivative brings its own X array, and must be plotted against that one rather than x.
    auto [dx, dy] = exp_engine->calculate_derivative(x, y);
    fig::LineProps p;
    p.linestyle = fig::LineStyle::Dotted;
    p.linewidth = 1.5;
    p.color = "purple";
    p.label = "d/dx";
    ax.plot(to_vector(dx), to_vector(dy), p);
}

Array PlotUI::running_integral(const Array& x, const Array& y) {
    return stages::running_integral(x, y);
}

void PlotUI::_integral_overlay(fig::Axes& ax, const Array& x, const Array& y) {
    if (!panel::ticked(sidebar()->show_integral)) return;
    fig::LineProps p;
    p.linestyle = fig::LineStyle::DashDot;
    p.linewidth = 1.5;
    p.color = "green";
    p.label = "∫y dx";
    ax.plot(to_vector(x), to_vector(running_integral(x, y)), p);
}

// Integrates the columns as get_data_xy returns them, without the clipping, normalisation,
// baseline or smoothing of the plot, so the total can differ from the end of the curve that
// _integral_overlay draws.
void PlotUI::show_integral() {
    if (!_exp_file || _exp_file->isEmpty()) return;
    SidebarUI* s = sidebar();
    try {
        const QString cx = panel::text(s->col_x_selector, QString());
        const QString cy = panel::text(s->col_y_selector, QString());
        auto [x, y] = exp_engine->get_data_xy(cx.toStdString(), cy.toStdString());
        const double area = exp_engine->calculate_integral(x, y);
        // Six decimals in scientific notation: an area of 1234.5 reads 1.234500e+03.
        dialogs().information(this, "Integral",
                              QString::fromStdString(fmt::format("∫ y dx  =  {:.6e}", area)));
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro", QString::fromUtf8(e.what()));
    }
}

}  // namespace vx

// The experimental plot: opening a data file, the pipeline that plots it, its analysis stages
// (baseline, smoothing) and the overlays on the processed data (fit, derivative, running
// integral), and the total-area action.
#include "ui/actions/experimental_plot.h"

#include <fmt/format.h>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/error.h"
#include "core/analysis_stages.h"
#include "core/experimental_engine.h"
#include "core/io/text_reader.h"
#include "core/model_names.h"
#include "figure/figure.h"
#include "plot/plot_engine.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/result_box.h"
#include "ui/shen_settings.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

const LabelTable& _LINE_STYLES_MAP = LINE_STYLES;
const LabelTable& _MARKERS_MAP = MARKERS;

std::optional<QString> lookup(const LabelTable& table, const QString& label) {
    for (const auto& [l, v] : table)
        if (l == label) return v;
    return std::nullopt;
}

std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

}  // namespace

const QStringList _FIT_SEPARATORS = {
    "Nenhum",
    model_names::kBestFit,
    model_names::kSmartFit,
    "── Polinomiais ──────────",
    "── Exponenciais ─────────",
    "── Gaussianas ───────────",
    "── Lorentzianas ─────────",
    "── Oscilações ───────────",
    "── Lente Térmica ────────",
    "── Especiais ────────────",
};

namespace {

// 2000 evenly spaced X values from the first to the last data X.
Array fit_grid(const Array& x) {
    if (x.size() == 0) return Array();
    return Array::LinSpaced(2000, x[0], x[x.size() - 1]);
}

// Why a fit by name gave nothing, in the user's words.
QString fit_failure_text(const QString& fit, Eigen::Index n_points) {
    const std::string name = fit.toStdString();
    const bool search = fit == model_names::kBestFit || fit == model_names::kSmartFit;
    if (!search && !ExperimentalEngine::_model_for(name))
        return "Ajuste não feito: o modelo \"" + fit + "\" não existe.";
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

void ExperimentalPlot::import_file() {
    auto path =
        ctx_.dialogs().open_file(ctx_.owner(), "Abrir arquivo de dados",
                                 {{"Dados", "*.txt *.csv *.dat *.xlsx *.xls"}, {"Todos", "*.*"}});
    if (!path) return;
    open_data_file(*path);
}

void ExperimentalPlot::open_data_file(const QString& chosen) {
    const std::optional<QString> path = chosen;
    std::vector<std::string> names;
    try {
        // Read into an engine of its own: a cancel or a failure keeps the data loaded before.
        ExperimentalEngine loaded;
        names = ctx_.jobs().run("Abrindo " + QFileInfo(*path).fileName(),
                                [&](Progress*) { return loaded.load_file(path->toStdString()); });
        ctx_.engine() = std::move(loaded);
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro ao abrir arquivo", QString::fromUtf8(e.what()));
        return;
    }
    ctx_.set_data_file(*path);
    SidebarUI* s = ctx_.panel();
    const DataTable& table = *ctx_.engine().df();
    QStringList options, headers;
    for (const std::string& n : names) options << QString::fromStdString(n);
    for (int i = 0; i < table.n_columns(); ++i)
        headers << QString::fromStdString(table.header_of(i));
    s->graph().set_columns(options, headers);
    // What was read and what was left out, so that a dropped block or a guessed separator
    // is never silent.
    s->graph().show_file(QFileInfo(*path).fileName(),
                         QString::fromStdString(io::read_summary(table)));
}

void ExperimentalPlot::draw_experimental() {
    SidebarUI* s = ctx_.panel();
    last_fit_.reset();  // a drawing without a fit has no numbers to export
    // 1-2. Preconditions.
    if (!ctx_.has_data_file()) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Carregue um arquivo de dados primeiro.");
        return;
    }
    const GraphSettings graph = s->graph().settings();
    const QString& col_x = graph.col_x;
    const QString& col_y = graph.col_y;
    if (col_x.isEmpty() || col_y.isEmpty() || col_x == "--") {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Selecione as colunas X e Y.");
        return;
    }

    // 3. The two columns, sorted by X, and the standard deviations of Y when a column is chosen
    // (sorted by the same stable order, so they stay with their points).
    auto [x, y] = ctx_.engine().get_data_xy(col_x.toStdString(), col_y.toStdString());
    const QString& col_err = graph.col_err;
    std::optional<Array> sigma;
    if (!col_err.isEmpty() && col_err != "--") {
        try {
            sigma = ctx_.engine().get_data_xy(col_x.toStdString(), col_err.toStdString()).second;
        } catch (const std::exception&) {
            ctx_.dialogs().warning(ctx_.owner(), "Aviso",
                                   "A coluna de Erro Y não existe neste arquivo; os dados são "
                                   "desenhados sem barras de erro.");
        }
    }

    // 4. Clipping to the closed X range; a range that is not a number leaves the data whole.
    if (graph.clip_to_range) {
        auto lo = parse_number(graph.xmin);
        auto hi = parse_number(graph.xmax);
        if (lo && hi) {
            // σ goes with its points: the same X selects it.
            if (sigma) sigma = stages::clip(x, *sigma, *lo, *hi).second;
            std::tie(x, y) = stages::clip(x, y, *lo, *hi);
        }
    }

    // 5-7. Analysis stages before the data curve. Normalising scales Y by a factor (and shifts
    // it), and σ takes the same factor.
    {
        const Array raw = y;
        y = stages::normalise(x, y, s->preproc().settings().norm.toStdString());
        if (sigma)
            if (const auto k = stages::normalisation_scale(raw, y)) *sigma *= *k;
    }
    y = correct_baseline_stage(x, y);
    y = smooth_stage(y);

    // 8. Axes: the last ones in overlay mode, else a new set filling the figure.
    const bool overlay = s->overlay();
    const QString fit = s->fit().model();
    const StyleSettings style_settings = s->style().settings();
    fig::AxesPtr ax = overlay ? ctx_.figure().last_axes() : nullptr;
    // The residual panel: a quarter of the height under the main axes, sharing X.
    fig::AxesPtr residual_ax;
    if (!ax && style_settings.residuals && fit != model_names::kNoFit &&
        fit != model_names::kShenFull) {
        fig::GridSpec g;
        g.height_ratios = {3, 1};
        g.hspace = 0.08;
        g.sharex = true;
        const auto panels = ctx_.figure().subplots(2, 1, g);
        ax = panels[0];
        residual_ax = panels[1];
    }
    if (!ax) ax = ctx_.figure().add_subplot(1, 1, 1);

    // 9. The data curve.
    fig::LineProps p;
    p.linewidth =
        style_settings.linewidth + (fit.contains(model_names::kThermalLensFamily) ? 1.2 : 0);
    const QString style = lookup(_LINE_STYLES_MAP, graph.line_style).value_or("-");
    const QString marker = lookup(_MARKERS_MAP, graph.marker).value_or("None");
    p.linestyle = fig::parse_linestyle(style.toStdString());
    p.marker = fig::parse_marker(marker.toStdString());
    if (p.linestyle == fig::LineStyle::None && p.marker == fig::Marker::None)
        p.marker = fig::Marker::Circle;
    p.markersize = graph.marker_size;
    p.label = graph.label.toStdString();
    const QString typed = graph.color.trimmed();
    if (!typed.isEmpty()) {
        p.color = PlotEngine::_safe_data_color(typed.toStdString()).value_or(typed.toStdString());
    } else {
        // The automatic cycle chooses, but measured data never take a red of the cycle.
        p.color = PlotEngine::_safe_data_color(ax->next_line_color().hex()).value_or("");
    }
    p.picker = 8.0;
    p.zorder = 3;
    const auto data_line = ax->plot(to_vector(x), to_vector(y), p);
    if (sigma) {
        fig::ErrorBarProps e;
        e.color = data_line->color().hex();
        e.linewidth = 1.0;
        e.capsize = 2.5;
        e.zorder = 2.9;
        ax->errorbar(to_vector(x), to_vector(y), to_vector(*sigma), e);
    }

    // 10-12. Overlays on the processed data.
    fit_overlay(*ax, x, y, sigma ? &*sigma : nullptr, residual_ax.get());
    derivative_overlay(*ax, x, y);
    integral_overlay(*ax, x, y);

    // 13. Labels and style.
    ctx_.apply_labels(*ax);
    ctx_.apply_style(*ax);
    if (residual_ax) {
        // The X label moves under the residuals; their Y stays linear around zero.
        ctx_.apply_style(*residual_ax);
        residual_ax->set_yscale_log(false);
        fig::LabelProps label = ax->xaxis().label_props;
        residual_ax->set_xlabel(ax->xaxis().label, label);
        residual_ax->set_ylabel("Resíduos", ax->yaxis().label_props);
        ax->set_xlabel("");
        ax->set_ticklabels_visible(fig::Which::X, false);
    }

    // 14. The annotations, so they survive every redraw.
    ctx_.render_annotations(ax);
}

Array ExperimentalPlot::correct_baseline_stage(const Array& x, const Array& y) const {
    const PreprocSettings pre = ctx_.panel()->preproc().settings();
    if (!pre.baseline) return y;
    // A lambda that is not a number or a method that fails leaves the signal as it was.
    const QString& method = pre.baseline_method;
    const QString lam_text = pre.baseline_lambda.trimmed();
    double lam = 100000.0;
    if (!lam_text.isEmpty()) {
        auto v = parse_number(lam_text);
        if (!v) return y;
        lam = *v;
    }
    return stages::baseline(x, y, method.toStdString(), lam);
}

Array ExperimentalPlot::smooth_stage(const Array& y) const {
    const PreprocSettings pre = ctx_.panel()->preproc().settings();
    if (!pre.smooth) return y;
    const int window = static_cast<int>(std::trunc(pre.smooth_window));
    return ctx_.engine().smooth_data(y, window);
}

void ExperimentalPlot::fit_overlay(fig::Axes& ax, const Array& x, const Array& y,
                                   const Array* sigma, fig::Axes* residual_ax) {
    SidebarUI* s = ctx_.panel();
    const QString fit = s->fit().model();
    if (fit == model_names::kShenFull) {
        const ShenSettings g = read_shen_settings(s);
        try {
            // The multi-start search keeps its own 2 s budget; it is not stopped half-way.
            ThermalLensResult r = ctx_.jobs().run("Ajuste: " + fit, [&](Progress*) {
                return ctx_.engine().fit_shen_full(x, y, g.m, g.M, g.V, g.beam);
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
            ctx_.dialogs().error(ctx_.owner(), "Erro no ajuste Shen", QString::fromUtf8(e.what()));
        }
        return;
    }
    // The two searches are fitted like a named model: their winner is drawn with its own name.
    const bool search = fit == model_names::kBestFit || fit == model_names::kSmartFit;
    if (_FIT_SEPARATORS.contains(fit) && !search) return;
    FitResult r;
    try {
        r = ctx_.jobs().run("Ajuste: " + fit, [&](Progress* progress) {
            return ctx_.engine().apply_fit(x, y, fit.toStdString(), sigma, progress);
        });
    } catch (const std::exception& e) {
        // An error column that cannot weigh the fit: said, and nothing drawn.
        ctx_.dialogs().error(ctx_.owner(), "Erro no ajuste", QString::fromUtf8(e.what()));
        return;
    }
    if (!r.has_fit() || !r.function || !r.r2) {
        // Said where the user looks: in the result box's place and in the status bar.
        const QString why = fit_failure_text(fit, x.size());
        fig::TextProps box = fig::result_box_props(9, 0.5, 0.92, "#c0392b");
        box.color = "#c0392b";
        ax.text(0.02, 0.98, why.toStdString(), box);
        ctx_.jobs().say(why);
        return;
    }
    const std::string name = r.name.value_or(fit.toStdString());
    const Array xs = fit_grid(x);
    if (s->style().settings().confidence) {
        try {
            const ConfidenceBand band = confidence_band(r, xs);
            fig::FillProps f;
            f.color = "#e74c3c";
            f.alpha = 0.2;
            f.zorder = 5;
            f.label = "IC 95 %";
            ax.fill_between(to_vector(xs), to_vector(band.lower), to_vector(band.upper), f);
        } catch (const std::exception&) {
            // Parameters the data do not determine have no band to draw.
        }
    }
    if (residual_ax) {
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
    p.label = "Fit: " + name + " (" + s->graph().settings().label.toStdString() + ")";
    p.zorder = 6;
    ax.plot(to_vector(xs), to_vector((*r.function)(xs, *r.params)), p);
    result_box(ax, ExperimentalEngine::format_result(name, r), 9, 0.88, "gray", x, y,
               fit.contains(model_names::kThermalLensFamily) ||
                   name.find(model_names::kThermalLensFamily) != std::string::npos);
    last_fit_ = DrawnFit{r, x, y, sigma ? std::optional<Array>(*sigma) : std::nullopt, name};
}

void ExperimentalPlot::derivative_overlay(fig::Axes& ax, const Array& x, const Array& y) const {
    if (!ctx_.panel()->preproc().settings().derivative) return;
    auto [dx, dy] = ctx_.engine().calculate_derivative(x, y);
    fig::LineProps p;
    p.linestyle = fig::LineStyle::Dotted;
    p.linewidth = 1.5;
    p.color = "purple";
    p.label = "d/dx";
    ax.plot(to_vector(dx), to_vector(dy), p);
}

void ExperimentalPlot::integral_overlay(fig::Axes& ax, const Array& x, const Array& y) const {
    if (!ctx_.panel()->preproc().settings().integral) return;
    fig::LineProps p;
    p.linestyle = fig::LineStyle::DashDot;
    p.linewidth = 1.5;
    p.color = "green";
    p.label = "∫y dx";
    ax.plot(to_vector(x), to_vector(stages::running_integral(x, y)), p);
}

void ExperimentalPlot::show_integral() {
    if (!ctx_.has_data_file()) return;
    const GraphSettings graph = ctx_.panel()->graph().settings();
    try {
        const QString& cx = graph.col_x;
        const QString& cy = graph.col_y;
        auto [x, y] = ctx_.engine().get_data_xy(cx.toStdString(), cy.toStdString());
        const double area = ctx_.engine().calculate_integral(x, y);
        ctx_.dialogs().information(ctx_.owner(), "Integral",
                                   QString::fromStdString(fmt::format("∫ y dx  =  {:.6e}", area)));
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro", QString::fromUtf8(e.what()));
    }
}

}  // namespace vx

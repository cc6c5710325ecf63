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
#include "plot/result_boxes.h"
#include "plot/workflow_fit.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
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

}  // namespace

const QStringList _FIT_SEPARATORS = {
    model_names::kNoFit,         model_names::kBestFit,       model_names::kSmartFit,
    "── Polinomiais ──────────", "── Exponenciais ─────────", "── Gaussianas ───────────",
    "── Lorentzianas ─────────", "── Oscilações ───────────", "── Lente Térmica ────────",
    "── Especiais ────────────",
};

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
        names = ctx_.jobs().run("Abrindo " + QFileInfo(*path).fileName(), [&](Progress* progress) {
            return loaded.load_file(path->toStdString(), progress);
        });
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
    if (!ax) {
        const plot::FitAxes axes =
            plot::fit_axes(ctx_.figure(), style_settings.residuals && fit != model_names::kNoFit &&
                                              fit != model_names::kShenFull);
        ax = axes.main;
        residual_ax = axes.residuals;
    }

    // 9. The data curve.
    plot::DataCurveStyle curve;
    curve.linewidth = style_settings.linewidth;
    curve.thermal_lens_fit = fit.contains(model_names::kThermalLensFamily);
    curve.linestyle = lookup(_LINE_STYLES_MAP, graph.line_style).value_or("-").toStdString();
    curve.marker = lookup(_MARKERS_MAP, graph.marker).value_or("None").toStdString();
    curve.markersize = graph.marker_size;
    curve.label = graph.label.toStdString();
    curve.color = graph.color.trimmed().toStdString();
    plot::draw_data_curve(*ax, x, y, sigma ? &*sigma : nullptr, curve);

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
        plot::finish_residual_axes(*ax, *residual_ax);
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
            // The multi-start search keeps its own 2 s budget; a cancel stops it between starts.
            ThermalLensResult r = ctx_.jobs().run("Ajuste: " + fit, [&](Progress* progress) {
                return ctx_.engine().fit_shen_full(x, y, g.m, g.M, g.V, g.beam, progress);
            });
            plot::draw_shen_overlay(ax, x, y, r);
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
        const std::string why = plot::fit_failure_text(fit.toStdString(), x.size());
        plot::draw_failure_box(ax, why);
        ctx_.jobs().say(QString::fromStdString(why));
        return;
    }
    const std::string name = r.name.value_or(fit.toStdString());
    plot::FitOverlayOptions options;
    options.confidence_band = s->style().settings().confidence;
    options.data_label = s->graph().settings().label.toStdString();
    options.searched = search;
    options.transient = fit.contains(model_names::kThermalLensFamily) ||
                        name.find(model_names::kThermalLensFamily) != std::string::npos;
    plot::draw_fit_overlay(ax, x, y, sigma, r, name, options, residual_ax);
    last_fit_ = DrawnFit{r, x, y, sigma ? std::optional<Array>(*sigma) : std::nullopt, name};
}

void ExperimentalPlot::derivative_overlay(fig::Axes& ax, const Array& x, const Array& y) const {
    if (!ctx_.panel()->preproc().settings().derivative) return;
    auto [dx, dy] = ctx_.engine().calculate_derivative(x, y);
    plot::draw_derivative(ax, dx, dy);
}

void ExperimentalPlot::integral_overlay(fig::Axes& ax, const Array& x, const Array& y) const {
    if (!ctx_.panel()->preproc().settings().integral) return;
    plot::draw_running_integral(ax, x, stages::running_integral(x, y));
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

// The experimental plot: opening a data file and the pipeline that plots it.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/analysis_stages.h"
#include "core/io/text_reader.h"
#include "figure/figure.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/panel_read.h"
#include "ui/plot_ui.h"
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

void PlotUI::import_file() {
    auto path =
        dialogs().open_file(this, "Abrir arquivo de dados",
                            {{"Dados", "*.txt *.csv *.dat *.xlsx *.xls"}, {"Todos", "*.*"}});
    if (!path) return;
    open_data_file(*path);
}

void PlotUI::open_data_file(const QString& chosen) {
    const std::optional<QString> path = chosen;
    std::vector<std::string> names;
    try {
        // Read into an engine of its own: a cancel or a failure keeps the data loaded before.
        ExperimentalEngine loaded;
        names = jobs().run("Abrindo " + QFileInfo(*path).fileName(), [&](Progress*) {
            return loaded.load_file(path->toStdString());
        });
        *exp_engine = std::move(loaded);
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro ao abrir arquivo", QString::fromUtf8(e.what()));
        return;
    }
    _exp_file = *path;
    SidebarUI* s = sidebar();
    const DataTable& table = *exp_engine->df();
    QStringList options, headers;
    for (const std::string& n : names) options << QString::fromStdString(n);
    for (int i = 0; i < table.n_columns(); ++i)
        headers << QString::fromStdString(table.header_of(i));
    s->set_columns(options, headers);
    if (s->file_label) s->file_label->setText(QFileInfo(*path).fileName());
    // What was read and what was left out, so that a dropped block or a guessed separator
    // is never silent.
    if (s->file_info_label) {
        s->file_info_label->setText(QString::fromStdString(io::read_summary(table)));
        s->file_info_label->show();
    }
}

void PlotUI::draw_experimental() {
    SidebarUI* s = sidebar();
    _last_fit.reset();  // a drawing without a fit has no numbers to export
    // 1-2. Preconditions.
    if (!_exp_file || _exp_file->isEmpty()) {
        dialogs().warning(this, "Aviso", "Carregue um arquivo de dados primeiro.");
        return;
    }
    auto col_x = panel::text(s->col_x_selector);
    auto col_y = panel::text(s->col_y_selector);
    if (!col_x || !col_y || col_x->isEmpty() || col_y->isEmpty() || *col_x == "--") {
        dialogs().warning(this, "Aviso", "Selecione as colunas X e Y.");
        return;
    }

    // 3. The two columns, sorted by X, and the standard deviations of Y when a column is chosen
    // (sorted by the same stable order, so they stay with their points).
    auto [x, y] = exp_engine->get_data_xy(col_x->toStdString(), col_y->toStdString());
    const QString col_err = panel::text(s->col_err_selector, "--");
    std::optional<Array> sigma;
    if (!col_err.isEmpty() && col_err != "--") {
        try {
            sigma = exp_engine->get_data_xy(col_x->toStdString(), col_err.toStdString()).second;
        } catch (const std::exception&) {
            dialogs().warning(this, "Aviso",
                              "A coluna de Erro Y não existe neste arquivo; os dados são "
                              "desenhados sem barras de erro.");
        }
    }

    // 4. Clipping to the closed X range; a range that is not a number leaves the data whole.
    if (panel::ticked(s->apply_limits_exp)) {
        auto lo = parse_number(panel::text(s->xmin, QString()));
        auto hi = parse_number(panel::text(s->xmax, QString()));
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
        y = _normalise(x, y);
        if (sigma && raw.size() > 1) {
            Eigen::Index lo = 0, hi = 0;
            raw.minCoeff(&lo);
            raw.maxCoeff(&hi);
            if (raw[hi] != raw[lo]) *sigma *= std::abs((y[hi] - y[lo]) / (raw[hi] - raw[lo]));
        }
    }
    y = _correct_baseline_stage(x, y);
    y = _smooth_stage(y);

    // 8. Axes: the last ones in overlay mode, else a new set filling the figure.
    const bool overlay = panel::ticked(s->overlay_mode);
    const QString fit = panel::text(s->fit_type, "Nenhum");
    fig::AxesPtr ax = overlay ? figure->last_axes() : nullptr;
    // The residual panel: a quarter of the height under the main axes, sharing X.
    fig::AxesPtr residual_ax;
    if (!ax && panel::ticked(s->show_residuals) && fit != "Nenhum" &&
        fit != "Lente Térmica (Shen Completo)") {
        fig::GridSpec g;
        g.height_ratios = {3, 1};
        g.hspace = 0.08;
        g.sharex = true;
        const auto panels = figure->subplots(2, 1, g);
        ax = panels[0];
        residual_ax = panels[1];
    }
    if (!ax) ax = figure->add_subplot(1, 1, 1);

    // 9. The data curve.
    fig::LineProps p;
    p.linewidth =
        panel::value(s->linewidth_slider, 2.0) + (fit.contains("Lente Térmica") ? 1.2 : 0);
    const QString style =
        lookup(_LINE_STYLES_MAP, panel::text(s->exp_line_style, LINE_STYLES[0].first))
            .value_or("-");
    const QString marker =
        lookup(_MARKERS_MAP, panel::text(s->exp_marker, "Nenhum")).value_or("None");
    p.linestyle = fig::parse_linestyle(style.toStdString());
    p.marker = fig::parse_marker(marker.toStdString());
    if (p.linestyle == fig::LineStyle::None && p.marker == fig::Marker::None)
        p.marker = fig::Marker::Circle;
    p.markersize = panel::value(s->exp_marker_size, 6.0);
    p.label = panel::text(s->legend_label, "Dados").toStdString();
    const QString typed = panel::text(s->exp_color_entry, QString()).trimmed();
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
    _fit_overlay(*ax, x, y, sigma ? &*sigma : nullptr, residual_ax.get());
    _derivative_overlay(*ax, x, y);
    _integral_overlay(*ax, x, y);

    // 13. Labels and style.
    _apply_labels(*ax, s);
    apply_style(*ax, s);
    if (residual_ax) {
        // The X label moves under the residuals; their Y stays linear around zero.
        apply_style(*residual_ax, s);
        residual_ax->set_yscale_log(false);
        fig::LabelProps label = ax->xaxis().label_props;
        residual_ax->set_xlabel(ax->xaxis().label, label);
        residual_ax->set_ylabel("Resíduos", ax->yaxis().label_props);
        ax->set_xlabel("");
        ax->set_ticklabels_visible(fig::Which::X, false);
    }

    // 14. The annotations, so they survive every redraw.
    _render_annotations(ax);
}

}  // namespace vx

// The function-panel mosaic, a grid of small panels of formulas drawn with the plot
// engine's routines, mixed freely (curves, polar and parametric curves, maps, surfaces, fields).
#include "ui/actions/mosaic_action.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "core/mosaic_syntax.h"
#include "figure/figure.h"
#include "plot/mosaic_figure.h"
#include "plot/plot_engine.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// A range bound typed into an entry; infinities and NaN are no usable range either.
std::optional<double> finite_number(const QString& text) {
    const std::optional<double> v = parse_number(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<std::pair<double, double>> range_of(const QString& lo, const QString& hi) {
    const auto a = finite_number(lo), b = finite_number(hi);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

}  // namespace

void MosaicAction::draw() {
    SidebarUI* s = ctx_.panel();
    if (!s) return;

    // Grid, panel lines, titles: typed grid sizes outside 1..6 are brought into that range; a
    // box that holds no whole number makes the grid 2 × 2.
    const MosaicSettings m = s->mosaic().settings();
    const auto [rows, cols] = mosaic::grid_shape(m.rows.toStdString(), m.cols.toStdString());

    const ParserEngine& parser = ctx_.plotter().parser;
    const std::string shared_text = m.params.toStdString();
    const ParameterSet shared =
        mosaic::trim(shared_text).empty() ? ParameterSet() : parser.parse_parameters(shared_text);

    // X from the mosaic's own entries, then the Graph tab's, then -10..10; Y from the Graph tab.
    const GraphSettings graph = s->graph().settings();
    auto xr = range_of(m.xmin, m.xmax);
    if (!xr) xr = range_of(graph.xmin, graph.xmax);
    const auto [xmin, xmax] = xr.value_or(std::pair{-10.0, 10.0});
    const auto [ymin, ymax] = range_of(graph.ymin, graph.ymax).value_or(std::pair{-10.0, 10.0});

    const View3dSettings view = s->view3d().settings();
    const StyleSettings style = s->style().settings();
    plot::MosaicSettings settings;
    settings.xmin = xmin, settings.xmax = xmax, settings.ymin = ymin, settings.ymax = ymax;
    settings.resolution = std::max(2, int(std::trunc(view.resolution)));
    settings.linewidth = style.linewidth;
    settings.cmap = style.cmap.toStdString();
    settings.alpha_surface = view.alpha;
    settings.alpha_floor = view.alpha_floor;
    settings.azim = view.azim;
    settings.elev = view.elev;
    settings.style_3d = view.axis_style.toStdString();
    settings.font = std::trunc(style.font_size);
    settings.share_x = m.share_x;
    settings.share_y = m.share_y;

    std::string fallback = graph.col_y.toStdString();
    if (fallback.empty()) fallback = "dados";

    const std::vector<mosaic::PanelSpec> panels = mosaic::build_panels(
        m.expressions.toStdString(), m.titles.toStdString(), rows, cols, fallback);

    ctx_.figure().clear();
    ctx_.forget_annotations();
    JobSteps job(ctx_.jobs(), QString("Mosaico %1×%2").arg(rows).arg(cols));
    plot::draw_mosaic(ctx_.figure(), ctx_.plotter(), panels, rows, cols, shared, settings,
                      [&](int i, int n) { job.step(i, n, "painéis"); });
    ctx_.canvas().draw();
}

}  // namespace vx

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

std::string text_of(const QLineEdit* e) {
    return e ? e->text().toStdString() : std::string();
}
std::string text_of(const QPlainTextEdit* e) {
    return e ? e->toPlainText().toStdString() : std::string();
}
std::string text_of(const QComboBox* c) {
    return c ? c->currentText().toStdString() : std::string();
}

// A range bound typed into an entry; infinities and NaN are no usable range either.
std::optional<double> finite_number(const QLineEdit* e) {
    if (!e) return std::nullopt;
    const std::optional<double> v = parse_number(e->text());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<std::pair<double, double>> range_of(const QLineEdit* lo, const QLineEdit* hi) {
    const auto a = finite_number(lo), b = finite_number(hi);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

double slider_value(const SliderRow* s, double fallback) {
    return s ? s->value() : fallback;
}

}  // namespace

void MosaicAction::draw() {
    SidebarUI* s = ctx_.panel();
    if (!s) return;

    // Grid, panel lines, titles: typed grid sizes outside 1..6 are brought into that range; a
    // box that holds no whole number makes the grid 2 × 2.
    const auto [rows, cols] = mosaic::grid_shape(text_of(s->mosaic_rows), text_of(s->mosaic_cols));

    const ParserEngine& parser = ctx_.plotter().parser;
    const std::string shared_text = text_of(s->mosaic_params);
    const ParameterSet shared =
        mosaic::trim(shared_text).empty() ? ParameterSet() : parser.parse_parameters(shared_text);

    // X from the mosaic's own entries, then the Graph tab's, then -10..10; Y from the Graph tab.
    auto xr = range_of(s->mosaic_xmin, s->mosaic_xmax);
    if (!xr) xr = range_of(s->xmin, s->xmax);
    const auto [xmin, xmax] = xr.value_or(std::pair{-10.0, 10.0});
    const auto [ymin, ymax] = range_of(s->ymin, s->ymax).value_or(std::pair{-10.0, 10.0});

    plot::MosaicSettings settings;
    settings.xmin = xmin, settings.xmax = xmax, settings.ymin = ymin, settings.ymax = ymax;
    settings.resolution = std::max(2, int(std::trunc(slider_value(s->resolution_slider, 200))));
    settings.linewidth = slider_value(s->linewidth_slider, 2.0);
    settings.cmap = s->cmap_selector ? text_of(s->cmap_selector) : "viridis";
    settings.alpha_surface = slider_value(s->alpha_slider, 0.9);
    settings.alpha_floor = slider_value(s->alpha_floor_slider, 0.85);
    settings.azim = slider_value(s->azim_slider, -60);
    settings.elev = slider_value(s->elev_slider, 30);
    settings.style_3d = s->axis_3d_style ? text_of(s->axis_3d_style) : "Cubo Completo";
    settings.font = std::trunc(slider_value(s->font_size_slider, 12));
    settings.share_x = s->mosaic_share_x && s->mosaic_share_x->isChecked();
    settings.share_y = s->mosaic_share_y && s->mosaic_share_y->isChecked();

    std::string fallback = text_of(s->col_y_selector);
    if (fallback.empty()) fallback = "dados";

    const std::vector<mosaic::PanelSpec> panels = mosaic::build_panels(
        text_of(s->mosaic_expressions), text_of(s->mosaic_titles), rows, cols, fallback);

    ctx_.figure().clear();
    ctx_.forget_annotations();
    JobSteps job(ctx_.jobs(), QString("Mosaico %1×%2").arg(rows).arg(cols));
    plot::draw_mosaic(ctx_.figure(), ctx_.plotter(), panels, rows, cols, shared, settings,
                      [&](int i, int n) { job.step(i, n, "painéis"); });
    ctx_.canvas().draw();
}

}  // namespace vx

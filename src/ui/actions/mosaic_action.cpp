// The function-panel mosaic, a grid of small panels of formulas drawn with the plot
// engine's routines, mixed freely (curves, polar and parametric curves, maps, surfaces, fields).
#include "ui/actions/mosaic_action.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/error.h"
#include "core/mosaic_syntax.h"
#include "figure/axes3d.h"
#include "figure/figure.h"
#include "figure/line.h"
#include "figure/polar_axes.h"
#include "figure/text.h"
#include "plot/plot_engine.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Spacing between panels, as fractions of the mean panel height and width.
constexpr double MOSAIC_HSPACE = 0.45;
constexpr double MOSAIC_WSPACE = 0.35;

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

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-9;
}

}  // namespace

void MosaicAction::plot_one_panel(fig::Axes& ax, const std::string& panel_type,
                                  const std::vector<std::string>& expressions,
                                  const ParameterSet& params, double xmin, double xmax, double ymin,
                                  double ymax, int res, double lw, const std::string& cmap,
                                  double alpha_surface, double alpha_floor, double azim,
                                  double elev, const std::string& style_3d) const {
    const PlotEngine& pe = ctx_.plotter();
    const std::string& first = expressions.at(0);
    const auto second = [&](const char* fallback) {
        return expressions.size() > 1 ? expressions[1] : std::string(fallback);
    };
    const std::string& t = panel_type;

    if (t == "2D" || t == "Múltiplas Curvas 2D" || t == "Multiplas Curvas 2D") {
        pe.plot_multiple_2d(ax, expressions, xmin, xmax, res, params, lw);
        // Every curve can be dragged like the curves of an ordinary plot.
        for (const auto& line : ax.lines()) line->set_picker(8.0);
    } else if (t == "Polar") {
        double t0 = xmin, t1 = xmax;
        if (near(xmin, -10) && near(xmax, 10)) t0 = 0, t1 = 2 * std::numbers::pi;
        pe.plot_polar(ax, expressions, t0, t1, res, params, lw);
    } else if (t == "Paramétrico" || t == "Parametrico") {
        pe.plot_parametric(ax, first, second("sin(x)"), xmin, xmax, res, params);
    } else if (t == "Campo Vetorial") {
        pe.plot_vector_field(ax, first, second("-x"), xmin, xmax, ymin, ymax,
                             std::max(20, res / 10), params);
    } else if (t == "Streamplot") {
        pe.plot_streamplot(ax, first, second("-x"), xmin, xmax, ymin, ymax, std::max(30, res / 5),
                           params);
    } else if (t == "Contour" || t == "Mapa de Calor") {
        pe.plot_contour(ax, first, xmin, xmax, ymin, ymax, res, params, cmap);
    } else if (t == "Contourf") {
        pe.plot_contourf(ax, first, xmin, xmax, ymin, ymax, res, params, cmap);
    } else if (t == "Imshow") {
        pe.plot_map_2d(ax, first, xmin, xmax, ymin, ymax, res, params, cmap);
    } else if (mosaic::is_3d_type(t)) {
        auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax);
        if (!ax3) throw Error("Painel 3D precisa de eixos 3D.");
        pe.plot_surface_3d_advanced(*ax3, first, xmin, xmax, ymin, ymax, res, params, cmap,
                                    alpha_surface, alpha_floor, style_3d);
        PlotEngine::rotate_3d(*ax3, elev, azim);
    } else {
        throw Error("Tipo de painel desconhecido: " + t);
    }
}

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
    const int res = std::max(2, int(std::trunc(view.resolution)));
    const double lw = style.linewidth;
    const std::string cmap = style.cmap.toStdString();
    const double alpha_surface = view.alpha;
    const double alpha_floor = view.alpha_floor;
    const double azim = view.azim;
    const double elev = view.elev;
    const std::string style_3d = view.axis_style.toStdString();
    const double font = std::trunc(style.font_size);

    std::string fallback = graph.col_y.toStdString();
    if (fallback.empty()) fallback = "dados";

    const std::vector<mosaic::PanelSpec> panels = mosaic::build_panels(
        m.expressions.toStdString(), m.titles.toStdString(), rows, cols, fallback);

    // Layout: a mixed mosaic gives each panel the axes its type needs; sharing applies only to
    // a grid of plain axes.
    ctx_.figure().clear();
    ctx_.forget_annotations();
    std::vector<fig::AxesPtr> axes;
    if (!mosaic::is_mixed(panels)) {
        fig::GridSpec grid = ctx_.figure().subplot_params();
        grid.hspace = MOSAIC_HSPACE;
        grid.wspace = MOSAIC_WSPACE;
        grid.width_ratios.clear();
        grid.height_ratios.clear();
        grid.sharex = m.share_x;
        grid.sharey = m.share_y;
        axes = ctx_.figure().subplots(rows, cols, grid);
    } else {
        const fig::GridSpec saved = ctx_.figure().subplot_params();
        fig::GridSpec& grid = ctx_.figure().subplot_params();
        grid.hspace = MOSAIC_HSPACE;
        grid.wspace = MOSAIC_WSPACE;
        grid.width_ratios.clear();
        grid.height_ratios.clear();
        for (int i = 0; i < rows * cols; ++i) {
            const std::string& type = panels[size_t(i)].type;
            if (mosaic::is_3d_type(type))
                axes.push_back(ctx_.figure().add_subplot_as<fig::Axes3D>(rows, cols, i + 1));
            else if (mosaic::is_polar_type(type))
                axes.push_back(ctx_.figure().add_subplot_as<fig::PolarAxes>(rows, cols, i + 1));
            else
                axes.push_back(ctx_.figure().add_subplot(rows, cols, i + 1));
        }
        grid = saved;
    }

    const double tick_size = std::max(7.0, font - 3);
    JobSteps job(ctx_.jobs(), QString("Mosaico %1×%2").arg(rows).arg(cols));
    const auto n_panels = static_cast<long long>(std::min(panels.size(), axes.size()));
    for (size_t i = 0; i < panels.size() && i < axes.size(); ++i) {
        job.step(static_cast<long long>(i), n_panels, "painéis");
        const mosaic::PanelSpec& panel = panels[i];
        fig::Axes& ax = *axes[i];
        // A panel's own parameter field replaces the shared note with its own (or none).
        ParameterSet params = shared;
        if (panel.params_text) params.update(parser.parse_parameters(*panel.params_text));
        try {
            plot_one_panel(ax, panel.type, panel.expressions, params, xmin, xmax, ymin, ymax, res,
                           lw, cmap, alpha_surface, alpha_floor, azim, elev, style_3d);
            ax.set_title(panel.title, {.fontsize = font, .pad = 5, .bold = true});
            ax.tick_params(fig::Which::Both, {.labelsize = tick_size});
            if (auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax)) ax3->zaxis().labelsize = tick_size;
        } catch (const std::exception& e) {
            ax.text(0.5, 0.5, std::string("Erro:\n") + e.what(),
                    {.coords = fig::Coords::Axes,
                     .ha = fig::HAlign::Center,
                     .va = fig::VAlign::Center,
                     .fontsize = 8,
                     .color = "red",
                     .bbox = fig::BoxProps{.facecolor = "white", .alpha = 0.85}});
            ax.set_title(panel.title, {.fontsize = font});
        }
    }
    ctx_.canvas().draw();
}

}  // namespace vx

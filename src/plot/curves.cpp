// PlotEngine: curves y = f(x), polar curves r = f(θ), parametric curves, and the note box.
#include <cmath>
#include <numbers>

#include "plot/evaluate_grid.h"
#include "plot/plot_engine.h"

namespace vx {

namespace {

// plot_multiple_2d wraps its index at 20, so the curve at index 20 takes the first colour again,
// while plot_polar wraps at 10 and uses only the first half. Neither divisor may exceed the number
// of entries here, or the lookup would read past the array.
const char* const CURVE_PALETTE[20] = {"#2980b9", "#e74c3c", "#27ae60", "#e67e22", "#8e44ad",
                                       "#16a085", "#d35400", "#2c3e50", "#c0392b", "#1abc9c",
                                       "#f39c12", "#7f8c8d", "#3498db", "#e91e63", "#009688",
                                       "#ff5722", "#795548", "#9c27b0", "#4caf50", "#607d8b"};

}  // namespace

// All expressions share one set of x samples, which is passed to the axes without a move because
// the next pass still needs it. An empty list draws no curve but still reaches the note box.
void PlotEngine::plot_multiple_2d(fig::Axes& ax, const std::vector<std::string>& expressions,
                                  double xmin, double xmax, int res, const ParameterSet& params,
                                  double lw) const {
    std::vector<double> x = plot::linspace(xmin, xmax, plot::checked_res(res));
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        std::vector<double> y = plot::evaluate_1d(parser, expressions[i], params, x);
        ax.plot(x, std::move(y),
                {.color = CURVE_PALETTE[i % 20], .linewidth = lw, .label = expressions[i]});
    }
    _draw_textbox(ax, params);
}

void PlotEngine::plot_polar(fig::Axes& ax, const std::vector<std::string>& expressions, double tmin,
                            double tmax, int res, const ParameterSet& params, double lw) const {
    std::vector<double> theta = plot::linspace(tmin, tmax, plot::checked_res(res));
    // The span must match one turn within 1e-06: 0 to 6.2831853 counts as full, while 0 to 6.28 is
    // about 0.003 short and stays open.
    const bool full_turn = std::fabs(tmax - tmin - 2 * std::numbers::pi) < 1e-06;
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        // Each curve works on its own copy, since the closing point is appended to it and it is
        // then moved away; theta must keep its original samples for the next expression.
        std::vector<double> t = theta;
        std::vector<double> r = plot::evaluate_1d(parser, expressions[i], params, t);
        if (full_turn) {
            // One more point, the first, so that the drawn curve closes.
            t.push_back(t.front());
            // Both vectors grow together, to res + 1 entries, so angles and radii still pair up.
            r.push_back(r.front());
        }
        ax.plot(std::move(t), std::move(r),
                {.color = CURVE_PALETTE[i % 10], .linewidth = lw, .label = expressions[i]});
    }
    _draw_textbox(ax, params);
}

void PlotEngine::plot_parametric(fig::Axes& ax, const std::string& expr_x,
                                 const std::string& expr_y, double tmin, double tmax, int res,
                                 const ParameterSet& params) const {
    // Both formulas are evaluated over the same t samples, so entry i of x and entry i of y form
    // one point of the curve.
    std::vector<double> t = plot::linspace(tmin, tmax, plot::checked_res(res));
    std::vector<double> x = plot::evaluate_1d(parser, expr_x, params, t);
    std::vector<double> y = plot::evaluate_1d(parser, expr_y, params, t);
    ax.plot(std::move(x), std::move(y), {.linewidth = 2});
    _draw_textbox(ax, params);
}

void PlotEngine::_draw_textbox(fig::Axes& ax, const ParameterSet& params) const {
    const std::string& note = params.note();
    if (note.empty()) return;
    // Axes fractions: on a 3-D axes this is its flat screen overlay, so the box keeps its corner
    // whatever the view.
    constexpr double fontsize = 12;
    // The padding is a fraction of the type size, 6 / 12 = 0.5 here, so dividing by fontsize keeps
    // it at 6 points if the size changes.
    ax.text(0.98, 0.02, note,
            {.coords = fig::Coords::Axes,
             .ha = fig::HAlign::Right,
             .va = fig::VAlign::Bottom,
             .fontsize = fontsize,
             .zorder = 10,
             .bbox = fig::BoxProps{.style = fig::BoxStyle::Square,
                                   .pad = 6 / fontsize,  // 6 points
                                   .facecolor = "white",
                                   .edgecolor = "gray",
                                   .alpha = 0.8}});
}

}  // namespace vx

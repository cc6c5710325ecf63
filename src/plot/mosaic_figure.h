#pragma once
// The function-panel mosaic drawn from plain values: a grid of up to 6 × 6 small panels of
// formulas (curves, polar and parametric curves, maps, surfaces, fields), mixed freely. The
// spacing and the sizes of titles and tick labels follow the size of a panel, so that the texts
// of neighbouring panels never run into each other; an error is written inside its own panel.
#include <functional>
#include <string>
#include <vector>

#include "core/mosaic_syntax.h"
#include "core/parser_engine.h"
#include "figure/figure.h"

namespace vx {
class PlotEngine;
}

namespace vx::plot {

struct MosaicSettings {
    double xmin = -10, xmax = 10, ymin = -10, ymax = 10;
    int resolution = 200;
    double linewidth = 2.0;
    std::string cmap = "viridis";
    double alpha_surface = 0.9, alpha_floor = 0.85;
    double azim = -60, elev = 30;
    std::string style_3d = "Cubo Completo";
    double font = 12;  // of the titles, in points; tick labels take 3 less (7 at least)
    bool share_x = false, share_y = false;  // plain grids only
};

// One panel of `type` drawn on `ax` (made by mosaic_axes for that type). Throws vx::Error for
// an unknown type or a formula that cannot be evaluated.
void draw_mosaic_panel(const PlotEngine& engine, fig::Axes& ax, const std::string& type,
                       const std::vector<std::string>& expressions, const ParameterSet& params,
                       const MosaicSettings& settings);

// Clears the figure and draws every panel; a panel that fails shows its error inside itself and
// the others still draw. `step(i, n)` is called before panel i of n (for progress); the
// parameters of a panel are its own field over `shared`.
std::vector<fig::AxesPtr> draw_mosaic(fig::Figure& figure, const PlotEngine& engine,
                                      const std::vector<mosaic::PanelSpec>& panels, int rows,
                                      int cols, const ParameterSet& shared,
                                      const MosaicSettings& settings,
                                      const std::function<void(int, int)>& step = {});

// The sizes a grid of rows × cols panels on this figure gets: titles and tick labels no larger
// than the settings ask, smaller where a panel is too small for them, and the spacing between
// panels (as fractions of a panel) that keeps them apart. `polar`: some panels are polar, whose
// angle labels stand outside the circle and lift the title above them.
struct MosaicMetrics {
    double title_size = 12, tick_size = 9;
    double hspace = 0.45, wspace = 0.35;
};
MosaicMetrics mosaic_metrics(const fig::Figure& figure, int rows, int cols, double font,
                             bool polar = false);

}  // namespace vx::plot

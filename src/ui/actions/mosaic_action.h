#pragma once
// MosaicAction: the function-panel mosaic, a grid of small panels of formulas drawn with the plot
// engine's routines, mixed freely (curves, polar and parametric curves, maps, surfaces, fields).
#include <string>
#include <vector>

namespace vx {

namespace fig {
class Axes;
}
class ParameterSet;
class PlotContext;

class MosaicAction {
  public:
    explicit MosaicAction(PlotContext& ctx) : ctx_(ctx) {}

    void draw();

  private:
    // Draws one panel with the routine of its type; failures reach the caller.
    void plot_one_panel(fig::Axes& ax, const std::string& panel_type,
                        const std::vector<std::string>& expressions, const ParameterSet& params,
                        double xmin, double xmax, double ymin, double ymax, int res, double lw,
                        const std::string& cmap, double alpha_surface, double alpha_floor,
                        double azim, double elev, const std::string& style_3d) const;

    PlotContext& ctx_;
};

}  // namespace vx

#pragma once
// MosaicAction: the function-panel mosaic, a grid of small panels of formulas drawn with the plot
// engine's routines, mixed freely (curves, polar and parametric curves, maps, surfaces, fields).
namespace vx {

class PlotContext;

class MosaicAction {
  public:
    explicit MosaicAction(PlotContext& ctx) : ctx_(ctx) {}

    void draw();

  private:
    PlotContext& ctx_;
};

}  // namespace vx

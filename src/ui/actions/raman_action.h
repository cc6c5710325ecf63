#pragma once
// RamanAction: the Raman peak deconvolution — the spectrum of the Graph tab's columns split into
// 1…8 peaks, drawn with their sum, each component filled, and boxes of the fitted parameters.
#include <string>

namespace vx {

struct DeconvolutionResult;
class ManualBaseline;
class PlotContext;

class RamanAction {
  public:
    // The manual baseline gives its points when the section subtracts a hand-placed background.
    RamanAction(PlotContext& ctx, const ManualBaseline& manual) : ctx_(ctx), manual_(manual) {}

    void deconvolve();
    // The deconvolution view: data, fitted sum, components on the background, parameter boxes.
    void draw(const DeconvolutionResult& res, const std::string& shape_name, bool fitted_baseline);

  private:
    PlotContext& ctx_;
    const ManualBaseline& manual_;
};

}  // namespace vx

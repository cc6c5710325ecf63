#pragma once
// The spectrum figures of the main workflow, drawn from plain values: the Raman deconvolution
// (data, total fit, each component filled on the background, the result box and the band table)
// and the hand-placed baseline correction (original, baseline, corrected).
#include <string>

#include "base/array.h"
#include "core/raman_result.h"
#include "figure/axes.h"

namespace vx::plot {

// Component i (from 0) takes colour i (cycling). The eighth is gold: a dark red would read as
// the fit.
const char* raman_component_color(std::size_t i);

// The text of the deconvolution's result box: R², the fit's warnings (stopped at the evaluation
// cap, parameters held on a bound), then the fitted parameters of each peak.
std::string raman_box_text(const DeconvolutionResult& res);

// `fitted_baseline`: a background was fitted with the peaks (drawn, and the components stand on
// it); otherwise they stand on zero.
void draw_raman_deconvolution(fig::Axes& ax, const DeconvolutionResult& res,
                              const std::string& shape_name, bool fitted_baseline);

void draw_manual_baseline(fig::Axes& ax, const Array& x, const Array& y, const Array& baseline);
// "Correção de Baseline Manual", after the user's labels are set.
void manual_baseline_title(fig::Axes& ax);

}  // namespace vx::plot

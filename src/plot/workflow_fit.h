#pragma once
// The experimental plot of the main workflow, drawn from plain values: the data curve with its
// error bars, the fit overlay (curve, 95 % band, residual panel, result box), the complete Shen
// overlay, the derivative and the running integral.
#include <memory>
#include <string>

#include "base/array.h"
#include "core/fit_result.h"
#include "core/tl_result.h"
#include "figure/figure.h"

namespace vx::plot {

// The look of the measured data, as chosen on the panel.
struct DataCurveStyle {
    double linewidth = 2.0;
    std::string linestyle = "-";  // a line-style code ("-", "--", ":", "-.", "None")
    std::string marker = "None";  // a marker code ("o", "s", "^", "None"...)
    double markersize = 6.0;
    std::string label = "Dados";
    std::string color;              // typed by the user; empty: the axes' colour cycle
    bool thermal_lens_fit = false;  // a thermal-lens fit follows: the data are drawn 1.2 pt wider
};

// The main axes and, when asked, the residual panel under them (a quarter of the height,
// sharing X).
struct FitAxes {
    fig::AxesPtr main, residuals;
};
FitAxes fit_axes(fig::Figure& figure, bool residual_panel);

// The data curve (never in a red of the cycle: that colour is the fit's) and, with `sigma`, its
// error bars in the same colour. A curve with neither line nor marker gets circles.
std::shared_ptr<fig::Line2D> draw_data_curve(fig::Axes& ax, const Array& x, const Array& y,
                                             const Array* sigma, const DataCurveStyle& style);

struct FitOverlayOptions {
    bool confidence_band = false;  // the fit's 95 % band, when its parameters are determined
    std::string data_label = "Dados";
    // The data are a thermal-lens transient: the result box leaves its head in view.
    bool transient = false;
    // The model was the winner of a search ("Automático", "Ajuste Inteligente"): a winner that
    // does not describe the data (R² below 0.9) is said so in the box.
    bool searched = false;
};

// The fitted curve (dashed red over 2000 points of the data's X range) named after its model
// and data, the band, the residuals on `residual_ax` when given, and the result box.
void draw_fit_overlay(fig::Axes& ax, const Array& x, const Array& y, const Array* sigma,
                      const FitResult& fit, const std::string& name,
                      const FitOverlayOptions& options, fig::Axes* residual_ax = nullptr);

// The complete Shen fit of a transient: its curve and its box (with the warnings of a result that
// cannot be physical), the head of the transient clear.
void draw_shen_overlay(fig::Axes& ax, const Array& x, const Array& y, const ThermalLensResult& r);

// The uncertainty lines of a thermal-lens result box (tl_uncertainty_text), less the bound hit of
// tc when the result's warnings already say that tc stopped at its bound: the box says it once.
std::string tl_box_uncertainty(const ThermalLensResult& r, bool full);

// Why a fit by name gave nothing, in the user's words.
std::string fit_failure_text(const std::string& fit, Eigen::Index n_points);

void draw_derivative(fig::Axes& ax, const Array& dx, const Array& dy);
void draw_running_integral(fig::Axes& ax, const Array& x, const Array& integral);

// Once both axes are styled: the X label moves under the residuals, whose Y axis stays linear
// around zero and is labelled "Resíduos".
void finish_residual_axes(fig::Axes& main, fig::Axes& residuals);

std::vector<double> to_vector(const Array& a);

}  // namespace vx::plot

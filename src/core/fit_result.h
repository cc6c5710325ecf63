#pragma once
// The result of a library fit (apply_fit): params, function, name and r2 are present together,
// or all absent when no fit was obtained. Callers test `params` (or has_fit()).
#include <optional>
#include <string>
#include <vector>

#include "base/array.h"
#include "core/model.h"

namespace vx {

// How well the data fix the parameters of a fit.
struct FitUncertainty {
    // Standard errors of the parameters (square roots of the covariance's diagonal), in the
    // model's order; NaN where the data do not determine a parameter or m <= n.
    Array errors;
    // Unweighted: the covariance scaled by the reduced χ² (curve_fit's default). Weighted by
    // σ: the covariance of residuals divided by σ, as given (curve_fit's absolute_sigma=True).
    bool weighted = false;
    double chi2_reduced = 0;  // Σ r²/(N − P), r divided by σ when weighted
    int n_points = 0;
    int n_params = 0;
    Eigen::MatrixXd covariance;  // P x P, of the same kind as errors
};

// A parameter that a bounded fit left on a bound of its box: the search stopped there, so the
// value is the bound's, not one the data chose (and its error means little).
struct BoundHit {
    int index = 0;     // in the model's parameter order
    double bound = 0;  // the bound it lies on
};
// The parameters of p on a finite bound of [lower, upper] (empty or shorter bound lists leave
// the rest unbounded): within a relative 1e-5 of it (a reflective search stops just inside).
std::vector<BoundHit> bounds_reached(const Array& p, const std::vector<double>& lower,
                                     const std::vector<double>& upper);

struct FitResult {
    std::optional<Array> params;      // in the model's parameter order
    std::optional<Model> function;    // the model that was fitted
    std::optional<std::string> name;  // for a search: the winning model
    std::optional<double> r2;
    // Present with params for the fits that know it (library fits by _try).
    std::optional<FitUncertainty> uncertainty;
    // The parameters a bounded fit (a thermal-lens candidate of a search) left on a bound.
    std::vector<BoundHit> at_bound;

    bool has_fit() const { return params.has_value(); }
};

// "valor ± erro" with the digits the error justifies: the error to two significant digits and
// the value to the same decimal place, in a shared power of ten outside [1e-3, 1e5)
// ("(1.2346 ± 0.0012)e-05"). A zero error prints the value to six digits with "± 0"; an
// undefined one gives "valor ± indeterminado".
std::string format_value_error(double value, double error);

// The numbers of a fit as CSV text: a header of comment lines (model, weighting, R², χ²ᵣ, N,
// P), the parameters with their standard errors, then per point x, y, σ (when weighted), the
// fitted curve and the residual y − f. decimal_comma writes "1,5" with ';' between fields
// (spreadsheets set to Portuguese read that); otherwise "1.5" with ','. labels name the
// parameters ("p0", "p1"… where missing).
std::string fit_csv(const FitResult& fit, const std::vector<std::string>& labels, const Array& x,
                    const Array& y, const Array* sigma, bool decimal_comma);

// The fitted curve at xs with its pointwise confidence band: f ± t(level, N − P)·sqrt(g C gᵀ),
// g = ∂f/∂p at xs and C the fit's covariance (the band of the curve, not of new points).
struct ConfidenceBand {
    Array y, lower, upper;
};
// Throws vx::Error when the fit has no model, no covariance, or N <= P.
ConfidenceBand confidence_band(const FitResult& fit, const Array& xs, double level = 0.95);

}  // namespace vx

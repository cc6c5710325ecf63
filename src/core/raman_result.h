#pragma once
// Options and result of the Raman peak deconvolution.
#include <optional>
#include <string>
#include <vector>

#include "base/array.h"

namespace vx {

// How the deconvolution treats the spectrum's background, and which part of it is fitted.
struct RamanOptions {
    // -1: no background (the peaks alone, on the series as given); 0…3: a polynomial of that
    // order fitted together with the peaks.
    int baseline_order = -1;
    // The fitted X range; absent ends take the spectrum's own.
    std::optional<double> x_min, x_max;
    // Cap of residual evaluations of the final fit; 0 chooses 100·(parameters + 1), as MINPACK
    // does. Ordinary spectra need a few hundred at most; one that reaches the cap is reported as
    // not converged, at its best bounded point.
    int max_evaluations = 0;
};

// One fitted band in the units of the spectrum, each value with its standard error (from the
// covariance of the fit; infinite when the fit leaves it undetermined).
struct RamanBand {
    double centre = 0, centre_se = 0;
    double fwhm = 0, fwhm_se = 0;      // full width at half maximum
    double height = 0, height_se = 0;  // above the background, at the centre
    double area = 0, area_se = 0;      // integral over the whole line
};

// A fitted parameter that ended on a bound of its fit (within a millionth of the bounds'
// distance): the fit held it there, e.g. a pseudo-Voigt's η at 0 (a pure Gaussian) or 1, an
// amplitude at 0, a centre at an end of the range. The result reports the bound (params, bands,
// curves, labels); its standard error does not describe it.
struct RamanBoundHit {
    int peak = 0;           // 0-based, in the order of `bands`
    std::string parameter;  // its name in the labels: "A", "x₀", "μ", "σ", "γ" or "η"
    double value = 0;       // where the solver left it, just inside
    double bound = 0;       // the value reported
    bool upper = false;     // the upper bound (else the lower)
};

// Result of raman_deconvolution.
struct DeconvolutionResult {
    Array params;                   // n·k values, peak 1 first
    Array total;                    // the fitted model (peaks and background) at every x
    std::vector<Array> components;  // each peak alone at every x
    double r2 = 0;
    std::vector<std::string> labels;

    Array x, y;             // the samples fitted (the spectrum within the range, finite)
    Array baseline;         // the fitted background at every x (zeros without one)
    Array baseline_params;  // its coefficients, of Legendre polynomials of the scaled X
    Array errors;           // standard errors of params
    std::vector<RamanBand> bands;
    // One line per band ("centre ± se  FWHM ± se  height ± se  area ± se"), after a header.
    std::string band_table;
    bool converged = true;  // false: the evaluation cap stopped the fit at its best point
    // Parameters on a bound, by peak. (The fit is always the bounded one: there is no unbounded
    // or other retry whose result could stand in for it.)
    std::vector<RamanBoundHit> at_bound;
    // What the result box says beside the numbers, in Portuguese, one line each: a fit stopped
    // at its cap, then each parameter on a bound ("⚠ Pico 2 η no limite (1)"), whose row of
    // band_table ends in the same mark ("⚠ η no limite (1)").
    std::vector<std::string> warnings;
    int evaluations = 0;  // residual evaluations of all the fits
    // The final fit in its own parameters (per peak A, x₀, width, and η for a pseudo-Voigt,
    // whose σ follows from γ; the background last): its start, bounds and scales, so that
    // another solver can be run on exactly the same problem.
    struct Problem {
        Array start, lower, upper, scale;
    } final_fit;
};

}  // namespace vx

#pragma once
// Result records of the thermal-lens fits, the Raman deconvolution and the thermal-lens averages.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/array.h"
#include "core/fit_result.h"
#include "core/model.h"
#include "core/raman_result.h"

namespace vx {

// A derived quantity: a number, or a text such as the fitted model's name or an equation.
using DerivedValue = std::variant<double, std::string>;
// Derived quantities by key ("I_0", "I_inf", "Irel", "theta", "tc", "model", "eq", "m", "M",
// "V", "D", "FWHM", "x0", "tau").
using DerivedMap = std::map<std::string, DerivedValue>;

// Result of fit_thermal_lens_robust and fit_shen_full.
struct ThermalLensResult {
    Array params;  // I_p, θ, tc [, C]   (full form: I₀, θ, tc)
    Model func;    // the model that was fitted (full form: with its geometry)
    double r2 = 0;
    std::string equation;  // also stored under "eq" in extra
    DerivedMap extra;
    // Standard errors of params (unweighted: covariance scaled by χ²ᵣ), in params' order. When
    // the offset form reports the plain fit with C = 0, C was not fitted: its error is 0 and
    // n_params is 3. Absent only when the fit was not made by these functions.
    std::optional<FitUncertainty> uncertainty;
    // σ of D = w²/(4 tc), propagated from tc's: σ_D = D·σ_tc/tc. Present with extra "D".
    std::optional<double> D_error;
    // The parameters the bounded search left on a bound (tl_uncertainty_text says so).
    std::vector<BoundHit> at_bound;
};

// The lines a thermal-lens result box adds: "Incertezas (1σ):", one "  label = valor ± erro"
// per fitted parameter (labels I₀, θ, tc for the complete form; I_p, θ, tc, C otherwise; a C
// that was not fitted reads "C = 0 (fixo)"), D with its error when known, then χ²ᵣ, N and P.
// Empty without an uncertainty.
// σ of D = w²/(4 tc) from tc's: |D·σ_tc/tc|.
double diffusivity_error(double D, double tc, double tc_error);

std::string tl_uncertainty_text(const ThermalLensResult& r, bool full);

// Why a thermal-lens result cannot be physical, one short Portuguese text per reason: R² below
// 0.9, tc at a bound of its search (extra "tc_at_bound"), a chopper period longer than a quarter
// of the recording (when `period` and `span` are given), a diffusivity D outside
// 1e-9…1e-4 m²/s (when given). Empty when none holds.
std::vector<std::string> tl_warnings(const ThermalLensResult& r, double period = 0, double span = 0,
                                     double D = 0);
std::vector<std::string> tl_warnings(double r2, bool tc_at_bound, double period = 0,
                                     double span = 0, double D = 0);

// Result of average_tl_files. A file enters only the points of x_ref inside its own X range:
// nothing is extrapolated, so the count (and the spread) may change along the curve.
struct MultiFileAverage {
    Array x_ref, mean, std;
    int n_files = 0;
    Eigen::ArrayXi count;  // files entering each point of x_ref

    // A file used that does not cover the whole of x_ref, with the X range it covers.
    struct ShortFile {
        std::string path;
        double x_min = 0, x_max = 0;
    };
    std::vector<ShortFile> short_files;
    // Files left out: unreadable, lacking a column, or without a sample inside x_ref's range.
    std::vector<std::string> skipped;

    // Consecutive points of x_ref entered by the same number of files, in order.
    struct Span {
        double x0 = 0, x1 = 0;
        int n = 0;
    };
    std::vector<Span> spans() const;
};

// Which chopper edge starts the excitation, i.e. the edge on which the lens forms: the
// intensity falls there for θ > 0 and rises for θ < 0.
enum class TlEdge { Falling, Rising };

// The geometry of the complete Shen form: the mode mismatch m, the waist ratio M and V.
struct ShenShape {
    double m = 1.0, M = 1.0, V = 1.0;
};

// Result of average_tl_intra (one cycle on the recording's own sampling step, from 0) and of
// average_tl_decay (the formation edge from the switching instant, normalised to the level
// before it, on a grid that keeps the sampling step near the switching instant).
struct CycleAverage {
    Array t, mean, std;
    // Cycles averaged. For the mean decay: the cycles cut at cycle_start, each holding one whole
    // formation edge.
    int n_cycles = 0;
    double period = 0;
    // Mean decay only: the switching instant as a phase of the cycle axis of average_tl_intra
    // (X units from the first X, modulo the period), the edge fitted, whether that instant came
    // from a chopper reference column, and the level before the switching (the divisor).
    double switch_phase = 0;
    TlEdge edge = TlEdge::Falling;
    bool from_reference = false;
    double level = 1.0;
    double span = 0;  // X extent of the recording
    // Mean decay only: the `start` of average_tl_intra that cuts the cycles the decay averages
    // (a tenth of a period before the switching instant, about), and where the switching instant
    // lies on that cycle's axis.
    double cycle_start = 0;
    double switch_in_cycle() const {
        const double d = std::fmod(switch_phase - cycle_start, period);
        return d < 0 ? d + period : d;
    }
};

}  // namespace vx

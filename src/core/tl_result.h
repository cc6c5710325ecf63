#pragma once
// Result records of the thermal-lens fits, the Raman deconvolution and the thermal-lens averages.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/model.h"
#include "core/raman_result.h"
#include "numeric/array.h"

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
};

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

// Result of average_tl_intra (time axis of 200 points from 0) and of average_tl_decay (the
// falling edge from the maximum, normalised to start at 1).
struct CycleAverage {
    Array t, mean, std;
    int n_cycles = 0;
    double period = 0;
};

}  // namespace vx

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

// Result of average_tl_files.
struct MultiFileAverage {
    Array x_ref, mean, std;
    int n_files = 0;
};

// Result of average_tl_intra (time axis of 200 points from 0) and of average_tl_decay (the
// falling edge from the maximum, normalised to start at 1).
struct CycleAverage {
    Array t, mean, std;
    int n_cycles = 0;
    double period = 0;
};

}  // namespace vx

#pragma once
// The analysis stages that turn two columns into the series that is drawn and fitted: clipping to
// an X range, normalisation, baseline correction, smoothing, in that order. The window and the
// command line both run them through here, so the same settings give the same series.
#include <optional>
#include <string>
#include <utility>

#include "base/array.h"

namespace vx {

struct AnalysisStages {
    // Closed X range [lo, hi]; absent keeps every sample.
    std::optional<std::pair<double, double>> x_range;
    // A label of the normalisation list ("Nenhuma", "Pico (máx = 1)", "Área", "Min-Max",
    // "Z-Score", ...); the stage looks for its key words, as the list's labels carry them.
    std::string normalisation = "Nenhuma";
    // Baseline method label ("Linear", "Polinomial", "ALS", "Mínimo" in it); absent skips it.
    std::optional<std::string> baseline;
    double baseline_lambda = 100000.0;
    // Savitzky–Golay window; absent skips smoothing.
    std::optional<int> smooth_window;
};

namespace stages {

// The samples whose X lies in [lo, hi], in their order.
std::pair<Array, Array> clip(const Array& x, const Array& y, double lo, double hi);
// y normalised by the method the label names; a series the method cannot scale (zero peak,
// zero area, constant) stays as it is. Throws vx::Error for an empty series under a peak or
// min-max normalisation.
Array normalise(const Array& x, const Array& y, const std::string& label);
// The factor by which a normalisation scaled the series raw into normalised (the ratio of their
// spans between raw's smallest and largest samples, taken positive): standard deviations of the
// samples take the same factor. Absent when raw has fewer than 2 samples or no span.
std::optional<double> normalisation_scale(const Array& raw, const Array& normalised);
// y minus the baseline of the method; a method that fails leaves the series as it was.
Array baseline(const Array& x, const Array& y, const std::string& method, double lam);
// Cumulative trapezoidal integral of y over x, starting at 0.
Array running_integral(const Array& x, const Array& y);

// Every stage the settings ask for, in order: (x, y) after clipping, normalisation, baseline
// and smoothing.
std::pair<Array, Array> apply(Array x, Array y, const AnalysisStages& s);

}  // namespace stages
}  // namespace vx

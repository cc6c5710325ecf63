#pragma once
// Descriptive statistics of series.
#include <Eigen/Core>
#include <optional>

#include "base/array.h"

namespace vx::numeric {

double mean(const Array& a);

// Σ a[i] over n values, in vector lanes (the order of the additions is fixed).
double sum(const double* a, Eigen::Index n);
// Whether every one of n values is finite.
bool all_finite(const double* a, Eigen::Index n);

// The extremes of n >= 1 finite values in one pass: argmax is the first index of the largest
// value. (With non-finite values the fields are unspecified.)
struct Extremes {
    double min = 0, max = 0, absmax = 0;
    Eigen::Index argmax = 0;
};
Extremes extremes(const double* a, Eigen::Index n);

// Median (mean of the two middle values for an even count); NaN for an empty array or one
// holding a NaN.
double median(const Array& a);

// Pearson's correlation coefficient of two series of equal length; absent when it is undefined:
// fewer than 2 samples, a constant series, or non-finite values.
std::optional<double> pearson(const Array& a, const Array& b);

// Coefficient of determination 1 - SS_res/SS_tot of a model yhat for y; 1.0 when SS_tot is 0.
double r_squared(const Array& y, const Array& yhat);

}  // namespace vx::numeric

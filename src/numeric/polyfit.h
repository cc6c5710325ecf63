#pragma once
// Least-squares straight lines and polynomials.
#include <optional>

#include <Eigen/Core>

#include "base/array.h"

namespace vx::numeric {

// Coefficients of the least-squares polynomial of degree deg, highest power first (numpy.polyfit
// order). The Vandermonde columns are scaled to unit norm and the problem solved by a complete
// orthogonal decomposition, so an under-determined fit (fewer distinct X than deg + 1) gives the
// minimum-norm solution instead of failing. Absent for an empty series, deg < 0, mismatched
// lengths or non-finite data.
std::optional<Eigen::VectorXd> polyfit(const Array& x, const Array& y, int deg);

// Evaluates coefficients (highest power first) at every x by Horner's scheme.
Array polyval(const Eigen::VectorXd& coeffs, const Array& x);

struct LineFit {
    double slope = 0.0;
    double intercept = 0.0;
};

// Ordinary least-squares line y = slope*x + intercept. Absent when x has no spread (or fewer
// than 2 samples, or non-finite values), where the slope is undefined.
std::optional<LineFit> line_fit(const Array& x, const Array& y);

}  // namespace vx::numeric

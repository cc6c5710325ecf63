#pragma once
// Cubic smoothing spline with automatic knots (Dierckx, "Curve and Surface Fitting with
// Splines", 1993, chapter 5).
#include <Eigen/Core>

#include "base/array.h"

namespace vx::numeric {

struct SmoothingSpline {
    Eigen::VectorXd knots;   // full knot vector, the end knots repeated degree + 1 times
    Eigen::VectorXd coeffs;  // B-spline coefficients, knots.size() - degree - 1 of them
    int degree = 3;
    double residual = 0.0;  // sum of squared residuals at the data
    // 0: residual within tolerance of s; -1: interpolating spline; -2: least-squares polynomial;
    // 2, 3: the search for the smoothing parameter stopped early (the spline is still usable).
    int status = 0;

    // Spline values; outside the end knots the end polynomial pieces are extended.
    Array operator()(const Array& x) const;
};

// Fits the spline of degree k (1..5) to (x, y) with the fewest knots for which the sum of squared
// residuals is at most s: knots are added where the residual is largest until the
// least-squares spline meets s, then the spline is smoothed between those knots so that its
// residual equals s to a relative tolerance of 0.001 (the polynomial of degree k when even that
// meets s). s = 0 interpolates. Throws std::invalid_argument when x is not ascending, the
// lengths differ, there are not more than k samples, or s < 0.
SmoothingSpline smoothing_spline(const Array& x, const Array& y, double s, int k = 3);

}  // namespace vx::numeric

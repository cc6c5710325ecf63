#pragma once
// Savitzky–Golay smoothing filter.
#include <Eigen/Core>

#include "base/array.h"

namespace vx::numeric {

// Weights of the least-squares polynomial of degree polyorder over `window` equally spaced
// samples, evaluated at the centre sample. Throws std::invalid_argument unless window is odd
// and positive and polyorder < window.
Eigen::VectorXd savgol_coeffs(int window, int polyorder);

// Savitzky–Golay smoothing of equally spaced samples. Inside, each output is the centre value of
// the polynomial fitted to the window around it; the first and last (window - 1)/2 outputs come
// from the polynomial fitted to the first and last `window` samples (scipy's savgol_filter with
// mode 'interp'). Throws std::invalid_argument for a bad window or polyorder, or when the window
// is longer than the series.
Array savgol_filter(const Array& y, int window, int polyorder);

}  // namespace vx::numeric

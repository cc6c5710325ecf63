#pragma once
// Autocorrelation of a series through the FFT.
#include "base/array.h"

namespace vx::numeric {

// a(k) = sum_{i=0}^{N-1-k} x[i] * x[i+k] for k = 0 .. N-1: the non-negative lags of
// numpy.correlate(x, x, 'full'), unnormalised. O(N log N); the values agree with the direct sum
// to rounding relative to a(0).
Array autocorrelation(const Array& x);

// The same for the lags k = 0 .. max_lag only (max_lag clipped to N − 1): the transform then
// needs N + max_lag points instead of 2N − 1, half the work for lags up to about N/2.
Array autocorrelation(const Array& x, Eigen::Index max_lag);

}  // namespace vx::numeric

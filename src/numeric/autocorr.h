#pragma once
// Autocorrelation of a series through the FFT.
#include "base/array.h"

namespace vx::numeric {

// a(k) = sum_{i=0}^{N-1-k} x[i] * x[i+k] for k = 0 .. N-1: the non-negative lags of
// numpy.correlate(x, x, 'full'), unnormalised. O(N log N); the values agree with the direct sum
// to rounding relative to a(0).
Array autocorrelation(const Array& x);

}  // namespace vx::numeric

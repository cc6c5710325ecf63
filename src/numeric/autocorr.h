#pragma once
// Autocorrelation of a series, through the FFT or at single lags.
#include "base/array.h"

namespace vx::numeric {

// a(k) = sum_{i=0}^{N-1-k} x[i] * x[i+k] for k = 0 .. N-1: the non-negative lags of
// numpy.correlate(x, x, 'full'), unnormalised. O(N log N); the values agree with the direct sum
// to rounding relative to a(0).
Array autocorrelation(const Array& x);

// a(k), …, a(k + 3) into out[0..3] by their direct sums (0 for lags outside 0 .. N − 1): O(N)
// for a search that reads a few lags only. A lag's last bits depend on the group it is read in:
// callers that keep lags read them in groups starting at multiples of four. Agrees with the
// transform to rounding.
void autocorrelation_at(const Array& x, Eigen::Index k, double* out);

// The same for the lags k = 0 .. max_lag only (max_lag clipped to N − 1): the transform then
// needs N + max_lag points instead of 2N − 1, half the work for lags up to about N/2.
Array autocorrelation(const Array& x, Eigen::Index max_lag);

}  // namespace vx::numeric

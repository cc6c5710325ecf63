#pragma once
// Composite Simpson's rule for irregularly spaced samples.
#include "base/array.h"

namespace vx::numeric {

// Area under y over x (x ascending, same length as y). An odd count uses Simpson's rule on
// every pair of intervals; an even count (>= 4) uses it on the first N - 1 samples and closes
// the last interval with Cartwright's correction, exact for quadratics on any spacing. Two
// samples give the trapezoid, one sample gives 0. A ratio whose divisor is 0 (repeated X)
// counts as 0. Precondition: y.size() == x.size() and y.size() >= 1.
double simpson(const Array& x, const Array& y);

}  // namespace vx::numeric

#pragma once
// First derivative of sampled data by finite differences on an uneven grid.
#include "base/array.h"

namespace vx::numeric {

// dy/dx at every sample: second-order central differences for uneven spacing inside,
// first-order one-sided differences at the two ends (numpy.gradient with edge_order=1).
// Repeated X values give infinite or NaN slopes, never an error.
// Precondition: x.size() == y.size() >= 2.
Array gradient(const Array& x, const Array& y);

}  // namespace vx::numeric

#pragma once
// Reordering paired series.
#include <utility>

#include "base/array.h"

namespace vx::numeric {

// The pairs (x[i], y[i]) in ascending x. Stable, so rows of equal x keep their order; NaN x
// goes last (as numpy's argsort puts it). x.size() == y.size().
std::pair<Array, Array> sorted_by_x(const Array& x, const Array& y);

}  // namespace vx::numeric

#pragma once
// The array types every engine uses for series and grids.
#include <Eigen/Core>

namespace vx {
using Array = Eigen::ArrayXd;  // a series of doubles
using Grid = Eigen::ArrayXXd;  // a 2-D grid (rows = y, columns = x)
}  // namespace vx

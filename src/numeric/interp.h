#pragma once
// Piecewise-linear interpolation of tabulated data.
#include "base/array.h"

namespace vx::numeric {

// numpy.interp: the straight line between the two neighbouring samples of (xp, fp); left of
// xp[0] the value fp[0], right of xp[last] the value fp[last]. xp ascending (ties allowed),
// xp.size() == fp.size() >= 1. NaN in x gives NaN.
Array interp(const Array& x, const Array& xp, const Array& fp);
double interp(double x, const Array& xp, const Array& fp);

// As interp inside [xp[0], xp[last]], but beyond either end the line through the first two
// (last two) samples is extended. Needs at least 2 samples; returns an empty array otherwise.
Array interp_extrapolate(const Array& x, const Array& xp, const Array& fp);

}  // namespace vx::numeric

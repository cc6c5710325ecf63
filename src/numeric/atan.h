#pragma once
// The arctangent without a branch or a library call, so that a loop over it runs in vector
// registers (the C library's atan is an opaque scalar call). Within a few units in the last
// place of std::atan over the whole line; NaN gives NaN, ±inf gives ±π/2.
#include <cmath>

#include "numeric/vecmath.h"

// A loop over atan_inline runs in vector registers only where the compiler may compute both
// sides of its choices (a division not taken cannot trap): mark the function holding the loop
// with VX_NO_TRAPS (floating-point results are unchanged; only traps, which are off, are given
// up).
#if defined(__GNUC__) && !defined(__clang__)
#define VX_NO_TRAPS __attribute__((optimize("no-trapping-math")))
#else
#define VX_NO_TRAPS
#endif

namespace vx::numeric {

VX_ALWAYS_INLINE double atan_inline(double z) {
    constexpr double kPi2 = 1.57079632679489661923, kPi4 = 0.78539816339744830962;
    constexpr double kTanPi8 = 0.41421356237309504880;
    const double a = std::fabs(z);
    // atan a = π/2 − atan(1/a) above 1; then atan t = π/4 + atan((t − 1)/(t + 1)) above
    // tan(π/8), so |x| ≤ tan(π/8) ≈ 0.414, where the series x − x³/3 + x⁵/5 − … reaches the
    // last place in 21 terms (no square root: its error branch would keep a loop scalar).
    // Both sides of each choice are computed, so the choices are selections, not branches.
    const double inv = 1 / a;
    const bool big = a > 1;
    const double t = big ? inv : a;
    const double folded = (t - 1) / (t + 1);
    const bool mid = t > kTanPi8;
    const double x = mid ? folded : t;
    const double x2 = x * x;
    double s = 1.0 / 41;
    s = s * x2 - 1.0 / 39;
    s = s * x2 + 1.0 / 37;
    s = s * x2 - 1.0 / 35;
    s = s * x2 + 1.0 / 33;
    s = s * x2 - 1.0 / 31;
    s = s * x2 + 1.0 / 29;
    s = s * x2 - 1.0 / 27;
    s = s * x2 + 1.0 / 25;
    s = s * x2 - 1.0 / 23;
    s = s * x2 + 1.0 / 21;
    s = s * x2 - 1.0 / 19;
    s = s * x2 + 1.0 / 17;
    s = s * x2 - 1.0 / 15;
    s = s * x2 + 1.0 / 13;
    s = s * x2 - 1.0 / 11;
    s = s * x2 + 1.0 / 9;
    s = s * x2 - 1.0 / 7;
    s = s * x2 + 1.0 / 5;
    s = s * x2 - 1.0 / 3;
    double r = x + x * x2 * s;
    r = mid ? r + kPi4 : r;
    r = big ? kPi2 - r : r;
    return std::copysign(r, z);
}

}  // namespace vx::numeric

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
    constexpr double kTanPi8 = 0.41421356237309504880, kTan3Pi8 = 2.41421356237309504880;
    const double a = std::fabs(z);
    // atan a = π/2 − atan(1/a) above 1; then atan t = π/4 + atan((t − 1)/(t + 1)) above
    // tan(π/8), so |x| ≤ tan(π/8) ≈ 0.414. Above 1 the folded argument is (1 − a)/(1 + a) and
    // the fold lies at a = tan(3π/8), so x is one division, its numerator and denominator chosen
    // first. Both sides of each choice are computed, so the choices are selections, not
    // branches (no square root either: its error branch would keep a loop scalar).
    const bool big = a > 1;
    // (Each choice is one comparison selecting between doubles: a choice between two
    // comparisons, or nested on a boolean, keeps the loops that call this scalar.)
    const bool mid = (a > kTanPi8) & (a < kTan3Pi8);
    const double num = mid ? (big ? -1.0 : 1.0) * (a - 1) : (big ? 1.0 : a);
    const double den = mid ? 1 + a : (big ? a : 1.0);
    const double x = num / den;
    const double x2 = x * x;
    // atan x = x + x·x²·P(x²), P the degree-11 Chebyshev fit of (atan √s/√s − 1)/s on
    // [0, tan²(π/8)] (error 1.2e-18, a hundredth of the last place).
    double s = 0.016285756855221028;
    s = s * x2 - 0.034570561981427744;
    s = s * x2 + 0.04551593220626549;
    s = s * x2 - 0.05230454270650244;
    s = s * x2 + 0.05878928997834775;
    s = s * x2 - 0.06666424885738255;
    s = s * x2 + 0.07692296375032143;
    s = s * x2 - 0.09090908753500877;
    s = s * x2 + 0.11111111105155447;
    s = s * x2 - 0.14285714285659828;
    s = s * x2 + 0.19999999999999804;
    s = s * x2 - 0.3333333333333333;
    double r = x + x * x2 * s;
    r = mid ? r + kPi4 : r;
    r = big ? kPi2 - r : r;
    return std::copysign(r, z);
}

}  // namespace vx::numeric

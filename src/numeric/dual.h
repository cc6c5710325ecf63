#pragma once
// Forward-mode dual numbers: a value and the partial derivatives with respect to up to N
// parameters, carried through the arithmetic so that a model written once as
//
//     template <class T> T f(double x, const T* p)
//
// gives values with T = double and exact Jacobian rows with T = Dual<N>. The derivative part
// is a fixed-size array, so evaluating a model never allocates.
//
// Write elementary functions unqualified (`exp(p[0])`, not `std::exp(p[0])`): the overloads
// below are found by argument-dependent lookup, and `using namespace vx::numeric::math;` brings
// the std ones in for T = double. Comparisons and isfinite look at the value only.
#include <cmath>
#include <limits>
#include <type_traits>

#include "numeric/vecmath.h"

namespace vx::numeric {

// S is the number type of the value and of each partial: double, or Pack to carry four
// points at once through the same arithmetic (a pack dual supports the arithmetic and the
// functions vecmath provides for packs; comparisons and the other functions are double-only).
template <int N, class S = double>
struct Dual {
    static_assert(N > 0, "a dual number needs at least one derivative");
    static constexpr int size = N;
    using Scalar = S;
    static constexpr bool kPacked = !std::is_same_v<S, double>;

    S v = 0.0;
    S d[N] = {};

    constexpr Dual() = default;
    // Implicit from double, so constants mix freely with duals ("T(1)", "x < 0 ? T(0) : y").
    constexpr Dual(double value) : v(value) {}  // NOLINT(google-explicit-constructor)
    Dual(const S& value)                        // NOLINT(google-explicit-constructor)
        requires kPacked : v(value) {}

    // The independent variable number `index` (0-based, < N) at `value`.
    static Dual variable(const S& value, int index) {
        Dual r(value);
        r.d[index] = 1.0;
        return r;
    }

    // ---- arithmetic -------------------------------------------------------------------------
    friend Dual operator+(const Dual& a) { return a; }
    friend Dual operator-(const Dual& a) {
        Dual r;
        r.v = -a.v;
        for (int i = 0; i < N; ++i) r.d[i] = -a.d[i];
        return r;
    }
    friend Dual operator+(const Dual& a, const Dual& b) {
        Dual r;
        r.v = a.v + b.v;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] + b.d[i];
        return r;
    }
    friend Dual operator+(const Dual& a, double b) {
        Dual r = a;
        r.v += b;
        return r;
    }
    friend Dual operator+(double a, const Dual& b) { return b + a; }
    friend Dual operator-(const Dual& a, const Dual& b) {
        Dual r;
        r.v = a.v - b.v;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] - b.d[i];
        return r;
    }
    friend Dual operator-(const Dual& a, double b) {
        Dual r = a;
        r.v -= b;
        return r;
    }
    friend Dual operator-(double a, const Dual& b) {
        Dual r;
        r.v = a - b.v;
        for (int i = 0; i < N; ++i) r.d[i] = -b.d[i];
        return r;
    }
    friend Dual operator*(const Dual& a, const Dual& b) {
        Dual r;
        r.v = a.v * b.v;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b.v + a.v * b.d[i];
        return r;
    }
    friend Dual operator*(const Dual& a, double b) {
        Dual r;
        r.v = a.v * b;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b;
        return r;
    }
    friend Dual operator*(double a, const Dual& b) { return b * a; }
    friend Dual operator/(const Dual& a, const Dual& b) {
        Dual r;
        const S inv = 1.0 / b.v;
        r.v = a.v * inv;
        for (int i = 0; i < N; ++i) r.d[i] = (a.d[i] - r.v * b.d[i]) * inv;
        return r;
    }
    friend Dual operator/(const Dual& a, double b) {
        Dual r;
        const double inv = 1.0 / b;
        r.v = a.v / b;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * inv;
        return r;
    }
    friend Dual operator/(double a, const Dual& b) {
        Dual r;
        r.v = a / b.v;
        const S k = -r.v / b.v;
        for (int i = 0; i < N; ++i) r.d[i] = k * b.d[i];
        return r;
    }
    // Mixed with a plain number of the pack type (a sample, say).
    friend Dual operator+(const Dual& a, const S& b) requires kPacked {
        Dual r = a;
        r.v += b;
        return r;
    }
    friend Dual operator+(const S& a, const Dual& b) requires kPacked { return b + a; }
    friend Dual operator-(const Dual& a, const S& b) requires kPacked {
        Dual r = a;
        r.v -= b;
        return r;
    }
    friend Dual operator-(const S& a, const Dual& b) requires kPacked { return -b + a; }
    friend Dual operator*(const Dual& a, const S& b) requires kPacked {
        Dual r;
        r.v = a.v * b;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * b;
        return r;
    }
    friend Dual operator*(const S& a, const Dual& b) requires kPacked { return b * a; }
    friend Dual operator/(const Dual& a, const S& b) requires kPacked {
        Dual r;
        const S inv = 1.0 / b;
        r.v = a.v / b;
        for (int i = 0; i < N; ++i) r.d[i] = a.d[i] * inv;
        return r;
    }
    friend Dual operator/(const S& a, const Dual& b) requires kPacked {
        Dual r;
        r.v = a / b.v;
        const S k = -r.v / b.v;
        for (int i = 0; i < N; ++i) r.d[i] = k * b.d[i];
        return r;
    }
    Dual& operator+=(const Dual& b) { return *this = *this + b; }
    Dual& operator-=(const Dual& b) { return *this = *this - b; }
    Dual& operator*=(const Dual& b) { return *this = *this * b; }
    Dual& operator/=(const Dual& b) { return *this = *this / b; }
    Dual& operator+=(double b) {
        v += b;
        return *this;
    }
    Dual& operator-=(double b) {
        v -= b;
        return *this;
    }
    Dual& operator*=(double b) { return *this = *this * b; }
    Dual& operator/=(double b) { return *this = *this / b; }

    // ---- comparisons (on the value) -----------------------------------------------------------
    friend bool operator<(const Dual& a, const Dual& b) { return a.v < b.v; }
    friend bool operator<(const Dual& a, double b) { return a.v < b; }
    friend bool operator<(double a, const Dual& b) { return a < b.v; }
    friend bool operator>(const Dual& a, const Dual& b) { return a.v > b.v; }
    friend bool operator>(const Dual& a, double b) { return a.v > b; }
    friend bool operator>(double a, const Dual& b) { return a > b.v; }
    friend bool operator<=(const Dual& a, const Dual& b) { return a.v <= b.v; }
    friend bool operator<=(const Dual& a, double b) { return a.v <= b; }
    friend bool operator<=(double a, const Dual& b) { return a <= b.v; }
    friend bool operator>=(const Dual& a, const Dual& b) { return a.v >= b.v; }
    friend bool operator>=(const Dual& a, double b) { return a.v >= b; }
    friend bool operator>=(double a, const Dual& b) { return a >= b.v; }
    friend bool operator==(const Dual& a, const Dual& b) { return a.v == b.v; }
    friend bool operator==(const Dual& a, double b) { return a.v == b; }
    friend bool operator!=(const Dual& a, const Dual& b) { return a.v != b.v; }
    friend bool operator!=(const Dual& a, double b) { return a.v != b; }

    // ---- elementary functions -----------------------------------------------------------------
    // f(a) with derivative f'(a): the chain rule applied to every partial.
    static Dual _chain(const Dual& a, const S& f, const S& fprime) {
        Dual r;
        r.v = f;
        for (int i = 0; i < N; ++i) r.d[i] = fprime * a.d[i];
        return r;
    }
    // As _chain, for a derivative that may be infinite (sqrt(0), pow(0, 0.5)): partials that
    // do not depend on `a` stay zero instead of becoming inf * 0 = NaN.
    static Dual _chain_safe(const Dual& a, const S& f, const S& fprime) {
        Dual r;
        r.v = f;
        if constexpr (kPacked) {
            for (int i = 0; i < N; ++i) r.d[i] = select(a.d[i] == 0.0, 0.0, fprime * a.d[i]);
        } else {
            if (std::isfinite(fprime)) return _chain(a, f, fprime);
            for (int i = 0; i < N; ++i) r.d[i] = a.d[i] == 0.0 ? 0.0 : fprime * a.d[i];
        }
        return r;
    }

    // Lane by lane, for pack duals: where m is set, a, else b.
    template <class M>
    friend VX_ALWAYS_INLINE Dual select(const M& m, const Dual& a, const Dual& b) requires kPacked {
        Dual r;
        r.v = select(m, a.v, b.v);
        for (int i = 0; i < N; ++i) r.d[i] = select(m, a.d[i], b.d[i]);
        return r;
    }

    friend S value(const Dual& a) { return a.v; }
    friend bool isfinite(const Dual& a) { return std::isfinite(a.v); }
    friend bool isnan(const Dual& a) { return std::isnan(a.v); }
    friend bool isinf(const Dual& a) { return std::isinf(a.v); }

    friend Dual exp(const Dual& a) {
        // Doubles go through the C library; far below the smallest subnormal exp is +0 exactly,
        // and skipping the call avoids libm's slow underflow path, which peak tails hit at most
        // points. Packs go through vecmath.
        S e;
        if constexpr (kPacked)
            e = vecmath::exp(a.v);
        else
            e = a.v < -746.0 ? 0.0 : std::exp(a.v);
        return _chain(a, e, e);
    }
    friend Dual expm1(const Dual& a) { return _chain(a, std::expm1(a.v), std::exp(a.v)); }
    friend Dual log(const Dual& a) { return _chain(a, vecmath::log(a.v), 1.0 / a.v); }
    friend Dual log10(const Dual& a) {
        return _chain(a, std::log10(a.v), 1.0 / (a.v * 2.302585092994045684));
    }
    friend Dual log1p(const Dual& a) { return _chain(a, std::log1p(a.v), 1.0 / (1.0 + a.v)); }
    friend Dual sqrt(const Dual& a) {
        const S s = vecmath::sqrt(a.v);
        return _chain_safe(a, s, 0.5 / s);
    }
    friend Dual cbrt(const Dual& a) {
        const double c = std::cbrt(a.v);
        return _chain_safe(a, c, 1.0 / (3.0 * c * c));
    }
    friend Dual pow(const Dual& a, double b) {
        if (b == 0.0) return Dual(1.0);
        if (b == 1.0) return a;
        if (b == 2.0) return a * a;
        const double p = std::pow(a.v, b);
        // b·a^(b−1), without a second pow unless a = 0.
        const double fprime = a.v != 0.0 ? b * p / a.v : b * std::pow(a.v, b - 1.0);
        return _chain_safe(a, p, fprime);
    }
    friend Dual pow(double a, const Dual& b) {
        const double p = std::pow(a, b.v);
        // d/db a^b = a^b ln a; a = 0 gives 0 for b > 0.
        return _chain(b, p, a == 0.0 ? 0.0 : p * std::log(a));
    }
    friend Dual pow(const Dual& a, const Dual& b) {
        const double p = std::pow(a.v, b.v);
        const double da = b.v == 0.0   ? 0.0
                          : a.v != 0.0 ? b.v * p / a.v
                                       : b.v * std::pow(a.v, b.v - 1.0);
        const double db = a.v == 0.0 ? 0.0 : p * std::log(a.v);
        Dual r;
        r.v = p;
        for (int i = 0; i < N; ++i) {
            const double ta = a.d[i] == 0.0 ? 0.0 : da * a.d[i];
            const double tb = b.d[i] == 0.0 ? 0.0 : db * b.d[i];
            r.d[i] = ta + tb;
        }
        return r;
    }
    friend Dual sin(const Dual& a) {
        if constexpr (kPacked)
            return _chain(a, vecmath::sin(a.v), vecmath::cos(a.v));
        else
            return _chain(a, std::sin(a.v), std::cos(a.v));
    }
    friend Dual cos(const Dual& a) {
        if constexpr (kPacked)
            return _chain(a, vecmath::cos(a.v), -vecmath::sin(a.v));
        else
            return _chain(a, std::cos(a.v), -std::sin(a.v));
    }
    friend Dual tan(const Dual& a) {
        const S t = vecmath::tan(a.v);
        return _chain(a, t, 1.0 + t * t);
    }
    friend Dual asin(const Dual& a) {
        return _chain_safe(a, std::asin(a.v), 1.0 / std::sqrt(1.0 - a.v * a.v));
    }
    friend Dual acos(const Dual& a) {
        return _chain_safe(a, std::acos(a.v), -1.0 / std::sqrt(1.0 - a.v * a.v));
    }
    friend Dual atan(const Dual& a) {
        return _chain(a, vecmath::atan(a.v), 1.0 / (1.0 + a.v * a.v));
    }
    friend Dual atan2(const Dual& y, const Dual& x) {
        const double r2 = x.v * x.v + y.v * y.v;
        Dual r;
        r.v = std::atan2(y.v, x.v);
        if (r2 == 0.0) return r;
        const double kx = -y.v / r2, ky = x.v / r2;
        for (int i = 0; i < N; ++i) r.d[i] = ky * y.d[i] + kx * x.d[i];
        return r;
    }
    friend Dual atan2(const Dual& y, double x) { return atan2(y, Dual(x)); }
    friend Dual atan2(double y, const Dual& x) { return atan2(Dual(y), x); }
    friend Dual sinh(const Dual& a) { return _chain(a, std::sinh(a.v), std::cosh(a.v)); }
    friend Dual cosh(const Dual& a) { return _chain(a, std::cosh(a.v), std::sinh(a.v)); }
    friend Dual tanh(const Dual& a) {
        const S t = vecmath::tanh(a.v);
        return _chain(a, t, 1.0 - t * t);
    }
    friend Dual erf(const Dual& a) {
        return _chain(a, vecmath::erf(a.v), 1.1283791670955125739 * vecmath::exp(-a.v * a.v));
    }
    friend Dual erfc(const Dual& a) {
        return _chain(a, vecmath::erfc(a.v), -1.1283791670955125739 * vecmath::exp(-a.v * a.v));
    }
    // |a| takes the derivative of +a at 0.
    friend Dual abs(const Dual& a) { return a.v < 0.0 ? -a : a; }
    friend Dual fabs(const Dual& a) { return abs(a); }
    friend Dual hypot(const Dual& a, const Dual& b) { return sqrt(a * a + b * b); }

    friend Dual min(const Dual& a, const Dual& b) { return b.v < a.v ? b : a; }
    friend Dual min(const Dual& a, double b) { return b < a.v ? Dual(b) : a; }
    friend Dual min(double a, const Dual& b) { return b.v < a ? b : Dual(a); }
    friend Dual max(const Dual& a, const Dual& b) { return a.v < b.v ? b : a; }
    friend Dual max(const Dual& a, double b) { return a.v < b ? Dual(b) : a; }
    friend Dual max(double a, const Dual& b) { return a < b.v ? b : Dual(a); }
    friend Dual fmin(const Dual& a, const Dual& b) { return min(a, b); }
    friend Dual fmax(const Dual& a, const Dual& b) { return max(a, b); }
};

// The value part of a scalar, for guards written once for double and Dual.
inline double value(double a) {
    return a;
}

// `using namespace vx::numeric::math;` in a model lets the same unqualified calls compile for
// T = double (std) and T = Dual (the friends above).
namespace math {
using std::abs;
using std::acos;
using std::asin;
using std::atan;
using std::atan2;
using std::cbrt;
using std::cos;
using std::cosh;
using std::erf;
using std::erfc;
using std::exp;
using std::expm1;
using std::fabs;
using std::fmax;
using std::fmin;
using std::hypot;
using std::isfinite;
using std::isinf;
using std::isnan;
using std::log;
using std::log10;
using std::log1p;
using std::max;
using std::min;
using std::pow;
using std::sin;
using std::sinh;
using std::sqrt;
using std::tan;
using std::tanh;
using vx::numeric::value;
}  // namespace math

}  // namespace vx::numeric

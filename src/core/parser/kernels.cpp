// Element-wise kernels over chunks. Each loop is written so that the compiler can vectorise it;
// sin, cos and exp have their own branch-free forms because the C library's are scalar. On x86-64
// GCC also builds an AVX2 copy of the hot kernels and picks one at load time.
#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/parser/ops.h"
#include "core/parser/special.h"
#include "numeric/vecmath.h"

// Kernels must be inlined into each copy of their callers (VX_CLONES), or they would run in
// the default instruction set only.
#define VX_INLINE VX_ALWAYS_INLINE

namespace vx::parser {

using Eigen::Index;

// The arity is read off the order of the enumerators: those before Add take one operand, those
// from Add up to Where take two, the rest three, with SphHarm as the one op of four. A new op must
// stand in the right range of the enum, or its operands are miscounted.
int op_arity(Op op) {
    if (op < Op::Add) return 1;
    if (op < Op::Where) return 2;
    if (op == Op::SphHarm) return 4;
    return 3;
}

// The list has to agree with the cases of exec_complex: an op named here without a case there
// would end in its default branch and fill the result with NaN. SphHarm has a case there but is
// not listed, because it makes a complex result from the real parts of its operands.
bool op_accepts_complex(Op op) {
    switch (op) {
        case Op::Copy:
        case Op::Neg:
        case Op::Sin:
        case Op::Cos:
        case Op::Tan:
        case Op::Sinh:
        case Op::Cosh:
        case Op::Tanh:
        case Op::Exp:
        case Op::Log:
        case Op::Log10:
        case Op::Sqrt:
        case Op::Square:
        case Op::Abs:
        case Op::Reciprocal:
        case Op::Real:
        case Op::Imag:
        case Op::Conj:
        case Op::Angle:
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::Pow:
        case Op::ZerosLike:
        case Op::OnesLike:
        case Op::IsNan:
        case Op::IsFinite:
        case Op::IsInf:
            return true;
        default:
            return false;
    }
}

// A relative weight per point, where only the ratios tell anything: a Sin counts as five Adds, a
// Bessel as fifty Sqrt-and-more at 500 against 7. The complex path is tested first, so there the
// op makes no difference. An op not named below weighs 60, so a cheap new one has to be listed by
// hand.
double op_cost(Op op, bool complex_path) {
    if (complex_path) return 150;
    switch (op) {
        case Op::Copy:
        case Op::Neg:
        case Op::Square:
        case Op::Abs:
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Maximum:
        case Op::Minimum:
        case Op::Greater:
        case Op::GreaterEqual:
        case Op::Less:
        case Op::LessEqual:
        case Op::Equal:
        case Op::NotEqual:
        case Op::Where:
        case Op::Clip:
        case Op::Real:
        case Op::Imag:
        case Op::Conj:
        case Op::ZerosLike:
        case Op::OnesLike:
        case Op::FullLike:
        case Op::Deg2rad:
        case Op::Rad2deg:
            return 2;
        case Op::Div:
        case Op::Reciprocal:
        case Op::Pow:  // most often a small whole exponent or 0.5
            return 5;
        case Op::Sqrt:
            return 7;
        case Op::Sin:
        case Op::Cos:
        case Op::Legendre:
            return 10;
        case Op::Exp:
            return 13;
        case Op::Bessel:
        case Op::SphHarm:
            return 500;
        default:  // the C library's functions, point by point
            return 60;
    }
}

// For exactly these ops exec_complex writes the real output alone and never touches the imaginary
// one, so whatever the imaginary buffer held before stays in it.
bool op_complex_to_real(Op op) {
    return op == Op::Abs || op == Op::Real || op == Op::Imag || op == Op::Angle ||
           op == Op::IsNan || op == Op::IsFinite || op == Op::IsInf;
}

namespace {

constexpr double PI = std::numbers::pi;
constexpr double SINCOS_FAST_LIMIT = numeric::vecmath::kSinCosLimit;

// COS is a template parameter, so the choice between the two functions is made at compile time and
// leaves no test inside the loops.
template <bool COS>
VX_INLINE double sincos_fast(double x) {
    return COS ? numeric::vecmath::cos_lean(x) : numeric::vecmath::sin_lean(x);
}

// Whether lo <= x[i] <= hi for every i (false for NaN): one pass without branches, so that it
// vectorises.
VX_INLINE bool all_within(const double* x, Index n, double lo, double hi) {
    // The mask is as wide as a double, so comparison results and data fill the same number of
    // vector lanes. An empty range leaves it 0 and counts as within.
    uint64_t outside = 0;
    // The single & evaluates both comparisons without a jump. For NaN both are false, so the
    // negation sets the mask: NaN gives !(0 & 0) = 1 and the whole range is reported as outside.
    for (Index i = 0; i < n; ++i) outside |= static_cast<uint64_t>(!((x[i] >= lo) & (x[i] <= hi)));
    return !outside;
}

// e^x: a first pass tells whether every argument gives a normal result, so that the common
// case is one loop without the clamping and two-step scaling the ends need.
VX_INLINE void exp_loop(double* out, const double* x, Index n) {
    // e^-708 is about 3.3e-308, just above the smallest normal double (2.2e-308), and e^709 is
    // about 8.2e307, just below the largest (1.8e308).
    if (all_within(x, n, -708.0, 709.0)) {
        for (Index i = 0; i < n; ++i) out[i] = numeric::vecmath::exp_normal(x[i]);
        return;
    }
    // One argument such as 710, -800 or NaN is enough to send the whole call through this slower
    // general form.
    for (Index i = 0; i < n; ++i) out[i] = numeric::vecmath::exp(x[i]);
}

template <bool COS>
VX_INLINE void sincos_loop(double* out, const double* x, Index n) {
    // Large arguments need the C library's exact reduction; a first pass tells whether any are
    // there, so that the common case is one branch-free loop (out may be x itself).
    if (all_within(x, n, -SINCOS_FAST_LIMIT, SINCOS_FAST_LIMIT)) {
        for (Index i = 0; i < n; ++i) out[i] = sincos_fast<COS>(x[i]);
        return;
    }
    // Points within the limit still take the fast form here, so a value does not depend on whether
    // a large one happens to be its neighbour. NaN fails the comparison and goes to the C library,
    // as do the infinities, and all of them come out as NaN.
    for (Index i = 0; i < n; ++i) {
        const double v = x[i];
        out[i] = std::fabs(v) <= SINCOS_FAST_LIMIT ? sincos_fast<COS>(v)
                                                   : (COS ? std::cos(v) : std::sin(v));
    }
}

// std::sqrt keeps errno, which makes every square root a possible library call and the loop
// scalar. errno is never read here, so the square roots are written as vector instructions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx2"))) void sqrt_avx2(double* o, const double* p, Index n) {
    // The function may run only after a check that the processor has AVX2, which sqrt_loop makes.
    // The loads and stores are the unaligned kind, so neither pointer needs more than the
    // alignment of a double, and each block is read before it is written, so o may be p.
    Index i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(o + i, _mm256_sqrt_pd(_mm256_loadu_pd(p + i)));
    // The last one to three values are done singly, since a full load would read past the end: n =
    // 7 makes one block of four and three single steps. A negative value gives NaN without any
    // call to the library.
    for (; i < n; ++i) _mm_store_sd(o + i, _mm_sqrt_sd(_mm_setzero_pd(), _mm_load_sd(p + i)));
}
#endif

void sqrt_loop(double* o, const double* p, Index n) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // The processor is asked once, at the first call; later calls only read the stored answer.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return sqrt_avx2(o, p, n);
#endif
#if defined(__SSE2__)
    // Without AVX2 the same scheme runs two values at a time, with at most one left over.
    Index i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(o + i, _mm_sqrt_pd(_mm_loadu_pd(p + i)));
    for (; i < n; ++i) _mm_store_sd(o + i, _mm_sqrt_sd(_mm_setzero_pd(), _mm_load_sd(p + i)));
#else
    for (Index i = 0; i < n; ++i) o[i] = std::sqrt(p[i]);
#endif
}

// Legendre recurrence over an array for one degree: out[i] = P_n(x[i]).
VX_INLINE void legendre_array(int n, double* out, const double* x, long count) {
    // Degree 0 needs its own answer: the general code below starts with p1 = x and would return x
    // for it. The degree must not be negative; exec_real sorts such degrees out before the call.
    if (n == 0) {
        for (long i = 0; i < count; ++i) out[i] = 1.0;
        return;
    }
    if (n == 1) {
        for (long i = 0; i < count; ++i) out[i] = x[i];
        return;
    }
    // Eight points at a time, the two running values in registers; the rest one by one with
    // the same operations.
    using V = double __attribute__((vector_size(64)));
    long i = 0;
    for (; i + 8 <= count; i += 8) {
        // Subtracting the zero vector from 1.0 spreads the 1 over all eight lanes. P_0 = 1 and P_1
        // = x start the recurrence. The memcpy makes the load legal for an x that is not aligned
        // to 64 bytes.
        V xs, p0 = 1.0 - V{}, p1;
        std::memcpy(&xs, x + i, sizeof xs);
        p1 = xs;
        for (int k = 2; k <= n; ++k) {
            // The recurrence is k P_k = (2k - 1) x P_(k-1) - (k - 1) P_(k-2), divided by k. For k
            // = 2 and x = 0.5, a = 1.5 and b = 0.5, so p2 = 1.5 * 0.5 * 0.5 - 0.5 * 1 = -0.125,
            // which is P_2(0.5).
            const double a = (2.0 * k - 1.0) / k, b = (k - 1.0) / k;
            const V p2 = a * xs * p1 - b * p0;
            p0 = p1;
            p1 = p2;
        }
        std::memcpy(out + i, &p1, sizeof p1);
    }
    // At most seven points are left here: a count of 19 makes two blocks of eight and three single
    // steps.
    for (; i < count; ++i) {
        double p0 = 1.0, p1 = x[i];
        for (int k = 2; k <= n; ++k) {
            const double a = (2.0 * k - 1.0) / k, b = (k - 1.0) / k;
            const double p2 = a * x[i] * p1 - b * p0;
            p0 = p1;
            p1 = p2;
        }
        out[i] = p1;
    }
}

// The stride is not looked at: the operand must hold n values, and a scalar passed with stride 0
// would be read past its end.
template <class F>
VX_INLINE void unary(double* o, const Arg& a, Index n, F f) {
    const double* p = a.re;
    for (Index i = 0; i < n; ++i) o[i] = f(p[i]);
}

// A stride of 0 marks a scalar that is repeated for every point; any other stride is taken as 1,
// because the loops index with i alone. With a loop for each combination the scalar is loaded
// once, before anything is written, and the loop stays simple enough to vectorise.
template <class F>
VX_INLINE void binary(double* o, const Arg& a, const Arg& b, Index n, F f) {
    const double* p = a.re;
    const double* q = b.re;
    if (a.stride && b.stride) {
        for (Index i = 0; i < n; ++i) o[i] = f(p[i], q[i]);
    } else if (a.stride) {
        const double v = q[0];
        for (Index i = 0; i < n; ++i) o[i] = f(p[i], v);
    } else if (b.stride) {
        const double u = p[0];
        for (Index i = 0; i < n; ++i) o[i] = f(u, q[i]);
    } else {
        // With two scalars the function runs once and its result fills the output, which matters
        // for costly ones such as std::pow.
        const double r = f(p[0], q[0]);
        for (Index i = 0; i < n; ++i) o[i] = r;
    }
}

// Multiplying the index by the stride holds a scalar at element 0 and steps through an array, so
// one loop covers all eight mixtures of scalars and arrays. Here the stride must be exactly 0 or
// 1.
template <class F>
VX_INLINE void ternary(double* o, const Arg& a, const Arg& b, const Arg& c, Index n, F f) {
    for (Index i = 0; i < n; ++i)
        o[i] = f(a.re[i * a.stride], b.re[i * b.stride], c.re[i * c.stride]);
}

// x ** p for one exponent: small whole exponents by multiplication, as the common cases x**2,
// x**0.5 and x**-1 deserve.
VX_INLINE void power_scalar_exponent(double* o, const double* p, double e, Index n) {
    // The exponent is compared exactly, so 2.0000001 goes to std::pow like any other general
    // value, and so does a NaN exponent, which equals none of the constants.
    if (e == 2.0) {
        for (Index i = 0; i < n; ++i) o[i] = p[i] * p[i];
    } else if (e == 1.0) {
        for (Index i = 0; i < n; ++i) o[i] = p[i];
    } else if (e == 0.0) {
        // The base is not read: anything to the power 0 is 1, NaN included, the same answer as
        // std::pow gives.
        for (Index i = 0; i < n; ++i) o[i] = 1.0;
    } else if (e == 0.5) {
        sqrt_loop(o, p, n);
    } else if (e == -1.0) {
        for (Index i = 0; i < n; ++i) o[i] = 1.0 / p[i];
    } else if (e == 3.0) {
        for (Index i = 0; i < n; ++i) o[i] = p[i] * p[i] * p[i];
    } else if (e == -2.0) {
        for (Index i = 0; i < n; ++i) o[i] = 1.0 / (p[i] * p[i]);
    } else {
        for (Index i = 0; i < n; ++i) o[i] = std::pow(p[i], e);
    }
}

inline double py_mod(double a, double b) {
    // Remainder with the sign of the divisor, as the array facility defines mod.
    if (b == 0.0) return std::numeric_limits<double>::quiet_NaN();
    // fmod gives a remainder with the sign of a, so one whose sign differs from that of b is moved
    // by one divisor: for -7 and 3 it is -1, then 2; for 7 and -3 it is 1, then -2.
    double r = std::fmod(a, b);
    if (r != 0.0 && ((r < 0) != (b < 0))) r += b;
    // A zero remainder takes the sign of b as well: -6 and 3 leave -0.0 from fmod, which becomes
    // +0.0.
    if (r == 0.0) r = std::copysign(0.0, b);
    return r;
}

inline double round_decimals(double x, double d) {
    // An infinite or NaN count of decimals has no int value, so it has to leave before the cast
    // below.
    if (!std::isfinite(d)) return std::numeric_limits<double>::quiet_NaN();
    // A fractional count is cut toward zero: 2.9 means two decimals and -0.5 means none.
    const int digits = static_cast<int>(std::trunc(d));
    if (digits >= 0) {
        const double f = std::pow(10.0, std::min(digits, 400));
        const double y = x * f;
        // In the default rounding mode nearbyint takes ties to the even neighbour: 0.125 with two
        // digits is 12.5, then 12, then 0.12. When scaling overflows, as with 400 digits, where f
        // itself is infinite, x has no decimals to lose at that place and is returned unchanged;
        // NaN leaves the same way.
        return std::isfinite(y) ? std::nearbyint(y) / f : x;
    }
    // Negative digits round to tens, hundreds and so on: 1250 with -2 gives f = 100, 12.5 goes to
    // 12, and the result is 1200. Dividing by a whole power of ten avoids the inexact factor 0.01.
    const double f = std::pow(10.0, std::min(-digits, 400));
    return std::nearbyint(x / f) * f;
}

inline double sign_of(double u) {
    return u > 0 ? 1.0 : (u < 0 ? -1.0 : u);
}  // NaN and ±0 kept

inline double sinc(double u) {
    // At zero, of either sign, the quotient below would be 0/0 and give NaN; 1 is its limit there.
    if (u == 0.0) return 1.0;
    const double t = PI * u;
    return std::sin(t) / t;
}

inline double heaviside(double u, double h0) {
    // NaN has to be caught first: both comparisons below are false for it, and it would come out
    // as h0.
    if (std::isnan(u)) return u;
    return u < 0 ? 0.0 : (u > 0 ? 1.0 : h0);
}

// Whether d is ±2^e with 1/d representable: then u / d and u * (1 / d) are the same exact
// value, rounded once, for every u (zeros, infinities and NaN included), and the product is
// several times faster than the division.
inline bool exact_reciprocal(double d) {
    // The test works on the bits. A zero fraction means a power of two, and the exponent range
    // shuts out zero and subnormals (field 0) as well as infinity and NaN (field 2047). The sign
    // bit is masked away. 8.0 passes, with 1/8 = 0.125 exact; 3.0 fails on its fraction.
    const uint64_t b = std::bit_cast<uint64_t>(d);
    const uint64_t exponent = (b >> 52) & 0x7ff;
    return (b & ((uint64_t{1} << 52) - 1)) == 0 && exponent >= 1 && exponent <= 2046;
}

inline double truth(bool b) {
    return b ? 1.0 : 0.0;
}

}  // namespace

VX_CLONES_WIDE void vec_sin(double* out, const double* x, Index n) {
    sincos_loop<false>(out, x, n);
}
VX_CLONES_WIDE void vec_cos(double* out, const double* x, Index n) {
    sincos_loop<true>(out, x, n);
}
VX_CLONES_WIDE void vec_exp(double* out, const double* x, Index n) {
    exp_loop(out, x, n);
}

// There must be at least one value, since p[0] is read before any loop.
VX_CLONES_WIDE void vec_extremes(const double* p, Index n, double& hi, double& lo) {
    // Two running packs of eight pairs and NaN flags, each lane a select without a branch
    // (h < v ? v : h is one vector max), so that the scan runs at the speed of memory. Which lane
    // holds a value does not matter: the largest value is unique but for the sign of a zero,
    // which is settled below.
    using V = double __attribute__((vector_size(64)));
    constexpr Index W = 8;
    auto load = [](const double* q) {
        V v;
        std::memcpy(&v, q, sizeof v);
        return v;
    };
    V h0 = p[0] - V{}, l0 = h0, h1 = h0, l1 = h0;  // every lane p[0]
    V nan{}, nan1{};                               // 1 in the lanes that have seen a NaN
    Index i = 0;
    // Sixteen values go into each step, into two independent packs. With fewer than sixteen the
    // loop does not run, every lane still holds p[0], and the tail loop below does all the work.
    for (; i + 2 * W <= n; i += 2 * W) {
        const V a = load(p + i), b = load(p + i + W);
        // Only NaN differs from itself, and a lane once flagged stays flagged. The flags are
        // needed because a comparison with NaN is false, so the selects below pass over a NaN in
        // the data without a trace.
        nan = a != a ? 1.0 - V{} : nan;
        nan1 = b != b ? 1.0 - V{} : nan1;
        h0 = h0 < a ? a : h0;
        l0 = a < l0 ? a : l0;
        h1 = h1 < b ? b : h1;
        l1 = b < l1 ? b : l1;
    }
    bool any_nan = false;
    for (Index k = 0; k < W; ++k) any_nan |= nan[k] != 0 || nan1[k] != 0;
    hi = h0[0];
    lo = l0[0];
    // Both packs are folded into one pair of scalars, which the tail loop then carries on with.
    for (Index k = 0; k < W; ++k) {
        hi = hi < h0[k] ? h0[k] : hi;
        hi = hi < h1[k] ? h1[k] : hi;
        lo = l0[k] < lo ? l0[k] : lo;
        lo = l1[k] < lo ? l1[k] : lo;
    }
    for (; i < n; ++i) {
        const double v = p[i];
        any_nan |= v != v;
        hi = hi < v ? v : hi;
        lo = v < lo ? v : lo;
    }
    // A single NaN anywhere makes both results NaN, whatever the packs hold.
    if (any_nan) {
        hi = lo = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // Only a zero has two forms that compare equal: the scan's answer is the first zero.
    if (hi == 0.0 || lo == 0.0) {
        // The search compares by value, so it stops at the first zero of either sign: for {-0.0,
        // 0.0} both results are -0.0. It cannot run off the end, because an extreme equal to zero
        // was itself taken from the data.
        const double* z = std::find(p, p + n, 0.0);
        if (hi == 0.0) hi = *z;
        if (lo == 0.0) lo = *z;
    }
}

// The op is chosen once, outside the loops, so each case is a loop of its own that can vectorise.
// The one-operand cases go through unary or the array loops, which ignore the stride, so a[0] must
// be a full array of n values for them.
VX_CLONES_WIDE void exec_real(Op op, double* o, const Arg* a, Index n) {
    // clang-format off
    switch (op) {
        case Op::Copy: unary(o, a[0], n, [](double u) { return u; }); break;
        case Op::Neg: unary(o, a[0], n, [](double u) { return -u; }); break;
        case Op::Sin: sincos_loop<false>(o, a[0].re, n); break;
        case Op::Cos: sincos_loop<true>(o, a[0].re, n); break;
        case Op::Tan: unary(o, a[0], n, [](double u) { return std::tan(u); }); break;
        case Op::Arcsin: unary(o, a[0], n, [](double u) { return std::asin(u); }); break;
        case Op::Arccos: unary(o, a[0], n, [](double u) { return std::acos(u); }); break;
        case Op::Arctan: unary(o, a[0], n, [](double u) { return std::atan(u); }); break;
        case Op::Sinh: unary(o, a[0], n, [](double u) { return std::sinh(u); }); break;
        case Op::Cosh: unary(o, a[0], n, [](double u) { return std::cosh(u); }); break;
        case Op::Tanh: unary(o, a[0], n, [](double u) { return std::tanh(u); }); break;
        case Op::Arcsinh: unary(o, a[0], n, [](double u) { return std::asinh(u); }); break;
        case Op::Arccosh: unary(o, a[0], n, [](double u) { return std::acosh(u); }); break;
        case Op::Arctanh: unary(o, a[0], n, [](double u) { return std::atanh(u); }); break;
        case Op::Exp: exp_loop(o, a[0].re, n); break;
        case Op::Exp2: unary(o, a[0], n, [](double u) { return std::exp2(u); }); break;
        case Op::Expm1: unary(o, a[0], n, [](double u) { return std::expm1(u); }); break;
        case Op::Log: unary(o, a[0], n, [](double u) { return std::log(u); }); break;
        case Op::Log2: unary(o, a[0], n, [](double u) { return std::log2(u); }); break;
        case Op::Log10: unary(o, a[0], n, [](double u) { return std::log10(u); }); break;
        case Op::Log1p: unary(o, a[0], n, [](double u) { return std::log1p(u); }); break;
        case Op::Sqrt: sqrt_loop(o, a[0].re, n); break;
        case Op::Cbrt: unary(o, a[0], n, [](double u) { return std::cbrt(u); }); break;
        case Op::Square: unary(o, a[0], n, [](double u) { return u * u; }); break;
        case Op::Abs: unary(o, a[0], n, [](double u) { return std::fabs(u); }); break;
        case Op::Sign: unary(o, a[0], n, sign_of); break;
        case Op::Floor: unary(o, a[0], n, [](double u) { return std::floor(u); }); break;
        case Op::Ceil: unary(o, a[0], n, [](double u) { return std::ceil(u); }); break;
        case Op::Trunc: unary(o, a[0], n, [](double u) { return std::trunc(u); }); break;
        case Op::Rint: unary(o, a[0], n, [](double u) { return std::nearbyint(u); }); break;
        case Op::Deg2rad: unary(o, a[0], n, [](double u) { return u * (PI / 180.0); }); break;
        case Op::Rad2deg: unary(o, a[0], n, [](double u) { return u * (180.0 / PI); }); break;
        case Op::Reciprocal: unary(o, a[0], n, [](double u) { return 1.0 / u; }); break;
        case Op::Sinc: unary(o, a[0], n, sinc); break;
        case Op::IsNan: unary(o, a[0], n, [](double u) { return truth(std::isnan(u)); }); break;
        case Op::IsInf: unary(o, a[0], n, [](double u) { return truth(std::isinf(u)); }); break;
        case Op::IsFinite: unary(o, a[0], n, [](double u) { return truth(std::isfinite(u)); }); break;
        // NaN is not equal to zero, so it counts as true in the logical ops: its negation is 0,
        // and LogicalAnd of NaN and 1 is 1.
        case Op::LogicalNot: unary(o, a[0], n, [](double u) { return truth(u == 0.0); }); break;
        case Op::ZerosLike: unary(o, a[0], n, [](double) { return 0.0; }); break;
        case Op::OnesLike: unary(o, a[0], n, [](double) { return 1.0; }); break;
        // A real operand has no imaginary part, so Real and Conj are plain copies and Imag is
        // zero.
        case Op::Real: case Op::Conj: unary(o, a[0], n, [](double u) { return u; }); break;
        case Op::Imag: unary(o, a[0], n, [](double) { return 0.0; }); break;
        // The angle of a real number is 0 for a positive value and pi for a negative one; NaN
        // stays NaN.
        case Op::Angle: unary(o, a[0], n, [](double u) { return std::atan2(0.0, u); }); break;

        case Op::Add: binary(o, a[0], a[1], n, [](double u, double v) { return u + v; }); break;
        case Op::Sub: binary(o, a[0], a[1], n, [](double u, double v) { return u - v; }); break;
        case Op::Mul: binary(o, a[0], a[1], n, [](double u, double v) { return u * v; }); break;
        case Op::Div:
            // Dividing by 4 becomes a product with 0.25, while dividing by 3 stays a division
            // because 1/3 is rounded. Two scalars take the plain branch, where binary divides only
            // once.
            if (a[1].stride == 0 && a[0].stride && exact_reciprocal(a[1].re[0]))
                binary(o, a[0], a[1], n, [r = 1.0 / a[1].re[0]](double u, double) { return u * r; });
            else
                binary(o, a[0], a[1], n, [](double u, double v) { return u / v; });
            break;
        case Op::Pow:
            // The shortcuts need one exponent for a whole array of bases. A scalar base with an
            // array of exponents, such as 2**x, calls std::pow for each point, and two scalars
            // call it once.
            if (a[1].stride == 0 && a[0].stride) power_scalar_exponent(o, a[0].re, a[1].re[0], n);
            else binary(o, a[0], a[1], n, [](double u, double v) { return std::pow(u, v); });
            break;
        case Op::Arctan2: binary(o, a[0], a[1], n, [](double u, double v) { return std::atan2(u, v); }); break;
        case Op::Hypot: binary(o, a[0], a[1], n, [](double u, double v) { return std::hypot(u, v); }); break;
        case Op::Maximum:
            // NaN from either side comes through: a NaN in u is returned by the first test, and a
            // NaN in v makes u >= v false, which selects v. Fmax and Fmin below differ in that
            // they return the other operand when just one is NaN.
            binary(o, a[0], a[1], n, [](double u, double v) { return (u != u || u >= v) ? u : v; });
            break;
        case Op::Minimum:
            binary(o, a[0], a[1], n, [](double u, double v) { return (u != u || u <= v) ? u : v; });
            break;
        case Op::Fmax: binary(o, a[0], a[1], n, [](double u, double v) { return std::fmax(u, v); }); break;
        case Op::Fmin: binary(o, a[0], a[1], n, [](double u, double v) { return std::fmin(u, v); }); break;
        case Op::Mod: binary(o, a[0], a[1], n, py_mod); break;
        case Op::Fmod: binary(o, a[0], a[1], n, [](double u, double v) { return std::fmod(u, v); }); break;
        case Op::Copysign: binary(o, a[0], a[1], n, [](double u, double v) { return std::copysign(u, v); }); break;
        case Op::Heaviside: binary(o, a[0], a[1], n, heaviside); break;
        case Op::Greater: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u > v); }); break;
        case Op::GreaterEqual: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u >= v); }); break;
        case Op::Less: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u < v); }); break;
        case Op::LessEqual: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u <= v); }); break;
        case Op::Equal: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u == v); }); break;
        case Op::NotEqual: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u != v); }); break;
        case Op::LogicalAnd: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u != 0 && v != 0); }); break;
        case Op::LogicalOr: binary(o, a[0], a[1], n, [](double u, double v) { return truth(u != 0 || v != 0); }); break;
        case Op::LogicalXor: binary(o, a[0], a[1], n, [](double u, double v) { return truth((u != 0) != (v != 0)); }); break;
        case Op::RoundDecimals: binary(o, a[0], a[1], n, round_decimals); break;
        // The first operand lends only its length; its values do not reach the result.
        case Op::FullLike: binary(o, a[0], a[1], n, [](double, double v) { return v; }); break;
        case Op::Legendre:
            // One degree for all points is converted and checked once, and a negative answer from
            // legendre_degree turns the whole output into NaN. With an array of degrees each point
            // goes through the scalar function instead.
            if (a[0].stride == 0) {
                const int deg = legendre_degree(a[0].re[0]);
                if (deg < 0) unary(o, a[1], n, [](double) { return std::numeric_limits<double>::quiet_NaN(); });
                else if (a[1].stride) legendre_array(deg, o, a[1].re, n);
                else { double v = legendre(deg, a[1].re[0]); for (Index i = 0; i < n; ++i) o[i] = v; }
            } else {
                for (Index i = 0; i < n; ++i) o[i] = legendre(a[0].re[i], a[1].re[i * a[1].stride]);
            }
            break;
        case Op::Bessel:
            for (Index i = 0; i < n; ++i) o[i] = bessel_j(a[0].re[i * a[0].stride], a[1].re[i * a[1].stride]);
            break;

        // Both alternatives are already computed when this runs; it only picks between them. A NaN
        // condition differs from zero and so picks the first.
        case Op::Where: ternary(o, a[0], a[1], a[2], n, [](double c, double u, double v) { return c != 0.0 ? u : v; }); break;
        case Op::Clip:
            ternary(o, a[0], a[1], a[2], n, [](double u, double lo, double hi) {
                if (u != u || lo != lo || hi != hi) return u + lo + hi;  // NaN anywhere propagates
                return u < lo ? lo : (u > hi ? hi : u);
            });
            break;
        case Op::SphHarm:
            for (Index i = 0; i < n; ++i) o[i] = std::numeric_limits<double>::quiet_NaN();
            break;  // complex only: the evaluator never asks for its real form
    }
    // clang-format on
}

// Each point's operands are read before its results are written, so an output may share storage
// with an operand that is a full array. Sharing it with a repeated scalar would change that scalar
// after the first point.
void exec_complex(Op op, double* ore, double* oim, const Arg* a, Index n) {
    using C = std::complex<double>;
    auto get = [](const Arg& g, Index i) {
        // An operand with a null im is real and gets the imaginary part 0, so real and complex
        // operands can be mixed in one call.
        return C(g.re[i * g.stride], g.im ? g.im[i * g.stride] : 0.0);
    };
    auto put = [&](Index i, C v) {
        ore[i] = v.real();
        // With a null oim the imaginary part is dropped without notice.
        if (oim) oim[i] = v.imag();
    };
    for (Index i = 0; i < n; ++i) {
        C u = get(a[0], i);
        switch (op) {
            case Op::Copy:
                put(i, u);
                break;
            case Op::Neg:
                put(i, -u);
                break;
            case Op::Sin:
                put(i, std::sin(u));
                break;
            case Op::Cos:
                put(i, std::cos(u));
                break;
            case Op::Tan:
                put(i, std::tan(u));
                break;
            case Op::Sinh:
                put(i, std::sinh(u));
                break;
            case Op::Cosh:
                put(i, std::cosh(u));
                break;
            case Op::Tanh:
                put(i, std::tanh(u));
                break;
            case Op::Exp:
                put(i, std::exp(u));
                break;
            case Op::Log:
                put(i, std::log(u));
                break;
            case Op::Log10:
                put(i, std::log10(u));
                break;
            case Op::Sqrt:
                put(i, std::sqrt(u));
                break;
            case Op::Square:
                put(i, u * u);
                break;
            case Op::Reciprocal:
                put(i, 1.0 / u);
                break;
            case Op::Conj:
                put(i, std::conj(u));
                break;
            case Op::ZerosLike:
                put(i, 0.0);
                break;
            case Op::OnesLike:
                put(i, 1.0);
                break;
            case Op::Abs:
                ore[i] = std::abs(u);
                break;
            case Op::Real:
                ore[i] = u.real();
                break;
            case Op::Imag:
                ore[i] = u.imag();
                break;
            case Op::Angle:
                ore[i] = std::arg(u);
                break;
            case Op::IsNan:
                // One NaN part makes the number NaN and one infinite part makes it infinite, while
                // finite asks for both parts. Infinity with a NaN part therefore counts as both
                // NaN and infinite.
                ore[i] = truth(std::isnan(u.real()) || std::isnan(u.imag()));
                break;
            case Op::IsFinite:
                ore[i] = truth(std::isfinite(u.real()) && std::isfinite(u.imag()));
                break;
            case Op::IsInf:
                ore[i] = truth(std::isinf(u.real()) || std::isinf(u.imag()));
                break;
            case Op::Add:
                put(i, u + get(a[1], i));
                break;
            case Op::Sub:
                put(i, u - get(a[1], i));
                break;
            case Op::Mul:
                put(i, u * get(a[1], i));
                break;
            case Op::Div:
                put(i, u / get(a[1], i));
                break;
            case Op::Pow: {
                C v = get(a[1], i);
                // Squaring by multiplication keeps small whole values exact, (1+2i)**2 being
                // -3+4i, where the general power may leave rounding errors in both parts.
                put(i, v == C(2.0, 0.0) ? u * u : std::pow(u, v));
                break;
            }
            case Op::SphHarm:
                // Only real parts are used, of all four operands, and the strides let any of them
                // be a scalar.
                put(i, sph_harm(u.real(), a[1].re[i * a[1].stride], a[2].re[i * a[2].stride],
                                a[3].re[i * a[3].stride]));
                break;
            default:
                // The ops that end here are those for which op_accepts_complex is false, SphHarm
                // aside.
                put(i, C(std::numeric_limits<double>::quiet_NaN(), 0.0));
                break;
        }
    }
}

}  // namespace vx::parser

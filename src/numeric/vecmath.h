#pragma once
// Elementary functions for doubles and for packs of four doubles, written so that one
// algorithm serves both and a loop over packs runs in vector registers: the C library's
// functions are opaque scalar calls. They have no branch on the lanes, except that exp of a pack
// takes a shorter path where every lane's result is a normal number. exp is within one unit in the
// last place, sin and cos within three, with the C library's results at the ends (0, subnormals,
// +inf, NaN); the other functions of a pack apply the C library lane by lane.
//
// The double and the pack forms run the same operations in the same order; compiled for the
// same instruction set they agree lane by lane (exp's two paths give the same normal results).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__GNUC__)
#define VX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VX_ALWAYS_INLINE inline
#endif

// A function marked VX_CLONES is compiled twice on x86-64 with GCC, for x86-64-v3 (AVX2 and
// fused multiply-add) and for the base instruction set, and the copy the processor supports is
// chosen at load time. Functions it
// calls must be inlined into it (VX_ALWAYS_INLINE) to run in the wider instruction set.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_ADDRESS__)
#define VX_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VX_CLONES
#endif

// VX_CLONES_WIDE adds an x86-64-v4 copy (AVX-512: eight doubles per instruction, 32 vector
// registers, mask registers) for element-wise loops whose lanes are independent, so that the
// wider vectors change no result; loops that sum across lanes keep VX_CLONES.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_ADDRESS__)
#define VX_CLONES_WIDE __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VX_CLONES_WIDE
#endif

namespace vx::numeric {

// Four doubles operated on together, in one vector register. Arithmetic mixes freely with
// doubles (broadcast); comparisons give a PackMask of all-ones / all-zeros lanes for select().
//
// The copy operations are written out: a trivially copyable pack would travel in a register
// under AVX and in memory without it, so the copies of a kernel built for the two instruction
// sets (VX_CLONES) would disagree about any out-of-line function taking or returning one. With
// its own copy constructor a pack is passed by reference in both, and copies of packs held in
// memory are single vector moves rather than piecewise ones.
struct PackMask {
    std::int64_t m[4];
    friend VX_ALWAYS_INLINE PackMask operator&(PackMask a, PackMask b) {
        return {{a.m[0] & b.m[0], a.m[1] & b.m[1], a.m[2] & b.m[2], a.m[3] & b.m[3]}};
    }
    // Every lane set; reduced in vector registers (two swaps), not lane by lane.
    VX_ALWAYS_INLINE bool all() const {
        using VMask = std::int64_t __attribute__((vector_size(32)));
        VMask v;
        std::memcpy(&v, m, sizeof v);
        const VMask h = v & __builtin_shufflevector(v, v, 2, 3, 0, 1);
        const VMask q = h & __builtin_shufflevector(h, h, 1, 0, 3, 2);
        return q[0] != 0;
    }
};

struct Pack {
    static constexpr int size = 4;
    using V = double __attribute__((vector_size(32)));
    using VMask = std::int64_t __attribute__((vector_size(32)));
    using Bits = std::uint64_t __attribute__((vector_size(32)));

    V v;

    VX_ALWAYS_INLINE Pack() : v{0.0, 0.0, 0.0, 0.0} {}
    VX_ALWAYS_INLINE Pack(double a) : v{a, a, a, a} {}  // NOLINT(google-explicit-constructor)
    VX_ALWAYS_INLINE Pack(const Pack& o) : v(o.v) {}
    VX_ALWAYS_INLINE Pack& operator=(const Pack& o) {
        v = o.v;
        return *this;
    }

    static VX_ALWAYS_INLINE Pack load(const double* p) {
        Pack r;
        std::memcpy(&r.v, p, sizeof r.v);
        return r;
    }
    VX_ALWAYS_INLINE void store(double* p) const { std::memcpy(p, &v, sizeof v); }
    double operator[](int i) const { return v[i]; }

    static VX_ALWAYS_INLINE Pack of(V v) {
        Pack r;
        r.v = v;
        return r;
    }
    static VX_ALWAYS_INLINE PackMask mask(VMask v) {
        PackMask r;
        std::memcpy(r.m, &v, sizeof r.m);
        return r;
    }

    friend VX_ALWAYS_INLINE Pack operator+(Pack a) { return a; }
    friend VX_ALWAYS_INLINE Pack operator-(Pack a) { return of(-a.v); }
    friend VX_ALWAYS_INLINE Pack operator+(Pack a, Pack b) { return of(a.v + b.v); }
    friend VX_ALWAYS_INLINE Pack operator-(Pack a, Pack b) { return of(a.v - b.v); }
    friend VX_ALWAYS_INLINE Pack operator*(Pack a, Pack b) { return of(a.v * b.v); }
    friend VX_ALWAYS_INLINE Pack operator/(Pack a, Pack b) { return of(a.v / b.v); }
    VX_ALWAYS_INLINE Pack& operator+=(Pack b) { return *this = *this + b; }
    VX_ALWAYS_INLINE Pack& operator-=(Pack b) { return *this = *this - b; }
    VX_ALWAYS_INLINE Pack& operator*=(Pack b) { return *this = *this * b; }
    VX_ALWAYS_INLINE Pack& operator/=(Pack b) { return *this = *this / b; }

    friend VX_ALWAYS_INLINE PackMask operator<(Pack a, Pack b) { return mask(a.v < b.v); }
    friend VX_ALWAYS_INLINE PackMask operator>(Pack a, Pack b) { return mask(a.v > b.v); }
    friend VX_ALWAYS_INLINE PackMask operator<=(Pack a, Pack b) { return mask(a.v <= b.v); }
    friend VX_ALWAYS_INLINE PackMask operator>=(Pack a, Pack b) { return mask(a.v >= b.v); }
    friend VX_ALWAYS_INLINE PackMask operator==(Pack a, Pack b) { return mask(a.v == b.v); }
    friend VX_ALWAYS_INLINE PackMask operator!=(Pack a, Pack b) { return mask(a.v != b.v); }
};

// Lane by lane: where m is set, a, else b.
VX_ALWAYS_INLINE Pack select(PackMask m, Pack a, Pack b) {
    Pack::Bits k, x, y;
    std::memcpy(&k, m.m, sizeof k);
    std::memcpy(&x, &a.v, sizeof x);
    std::memcpy(&y, &b.v, sizeof y);
    const Pack::Bits r = (x & k) | (y & ~k);
    Pack out;
    std::memcpy(&out.v, &r, sizeof r);
    return out;
}
VX_ALWAYS_INLINE double select(bool m, double a, double b) {
    return m ? a : b;
}

// The sum of a pack's lanes, (v0 + v1) + (v2 + v3): the end of a sum kept in four lanes.
VX_ALWAYS_INLINE double lane_sum(const Pack& a) {
    return (a.v[0] + a.v[1]) + (a.v[2] + a.v[3]);
}

namespace vecmath {

namespace detail {
constexpr double kShifter = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
constexpr double kLog2e = 1.4426950408889634;
constexpr double kLn2Hi = 0x1.62e42fee00000p-1;
constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kOneOverPi = 0.3183098861837907;
// pi/2 split so that k * kPio2_1 and k * kPio2_2 are exact for |k| < 2^20.
constexpr double kPio2_1 = 0x1.921fb54400000p+0;
constexpr double kPio2_2 = 0x1.0b4611a600000p-34;
constexpr double kPio2_3 = 0x1.3198a2e037073p-69;

// The bit patterns of doubles and back, and all-ones masks of comparisons, for both forms.
VX_ALWAYS_INLINE std::uint64_t bits(double d) {
    return std::bit_cast<std::uint64_t>(d);
}
VX_ALWAYS_INLINE double from_bits(std::uint64_t b) {
    return std::bit_cast<double>(b);
}
VX_ALWAYS_INLINE std::uint64_t ones_if(bool b) {
    return 0 - static_cast<std::uint64_t>(b);
}
VX_ALWAYS_INLINE Pack::Bits bits(Pack d) {
    Pack::Bits b;
    std::memcpy(&b, &d.v, sizeof b);
    return b;
}
VX_ALWAYS_INLINE Pack from_bits(Pack::Bits b) {
    Pack d;
    std::memcpy(&d.v, &b, sizeof b);
    return d;
}
VX_ALWAYS_INLINE Pack::Bits ones_if(PackMask m) {
    Pack::Bits b;
    std::memcpy(&b, m.m, sizeof b);
    return b;
}

VX_ALWAYS_INLINE bool all_of(PackMask m) {
    return m.all();
}

// e^x = 2^k e^r with k = round(x / ln 2): returns the factor e^r, with t = k + kShifter (whose
// low bits hold k).
template <class T>
VX_ALWAYS_INLINE T exp_reduced(T x, T& t) {
    t = x * kLog2e + kShifter;
    const T k = t - kShifter;
    const T r = (x - k * kLn2Hi) - k * kLn2Lo;
    // Taylor series to degree 13 (the first term left out is below 0.02 ulp on
    // |r| <= ln(2)/2), summed in Estrin's scheme: a quarter of Horner's chain of dependent
    // operations, so that successive points overlap. The leading 1 + r is added last, to the
    // small rest, which keeps the result within one ulp.
    const T r2 = r * r;
    const T r4 = r2 * r2;
    const T a1 = 0.5 + r * (1.0 / 6);
    const T a2 = 1.0 / 24 + r * (1.0 / 120);
    const T a3 = 1.0 / 720 + r * (1.0 / 5040);
    const T a4 = 1.0 / 40320 + r * (1.0 / 362880);
    const T a5 = 1.0 / 3628800 + r * (1.0 / 39916800);
    const T a6 = 1.0 / 479001600 + r * (1.0 / 6227020800);
    const T b1 = a2 + r2 * a3;
    const T b2 = a4 + r2 * a5;
    const T c1 = b2 + r4 * a6;
    const T rest = r2 * a1 + r4 * (b1 + r4 * c1);
    return 1.0 + (r + rest);
}

constexpr std::uint64_t kExpBias =
    std::bit_cast<std::uint64_t>(kShifter) - 1023;  // bits(t) - kExpBias = k + 1023

// e^x where the result is a normal number (-708 <= x <= 709): 2^k is one exponent field.
template <class T>
VX_ALWAYS_INLINE T exp_normal_impl(T x) {
    T t;
    const T p = exp_reduced(x, t);
    return p * from_bits((bits(t) - kExpBias) << 52);
}

template <class T>
VX_ALWAYS_INLINE T exp_impl(T x) {
    constexpr std::uint64_t kBias = kExpBias;
    // For a pack whose every lane gives a normal result, 2^k is one exponent field (NaN fails
    // the test and takes the general path). Doubles keep no branch, so that loops calling them
    // still vectorise.
    if constexpr (std::is_same_v<T, Pack>) {
        if (__builtin_expect(all_of((x >= T(-708.0)) & (x <= T(709.0))), 1))
            return exp_normal_impl(x);
    }
    // Otherwise clamp to where the result is +inf above and 0 below, keeping NaN (with masks,
    // lane by lane).
    const auto high = ones_if(x > T(709.8));
    const auto low = ones_if(x < T(-745.2));
    x = from_bits((bits(x) & ~(high | low)) | (bits(T(709.8)) & high) | (bits(T(-745.2)) & low));
    T t;
    const T p = exp_reduced(x, t);
    const T k = t - kShifter;
    // 2^k in two halves, so that results near the ends of the range (subnormal or infinite)
    // come out right. Over the normal range the product is exact and equals the one above.
    const T k1 = (k * 0.5 + kShifter) - kShifter;
    const T k2 = k - k1;
    const T s1 = from_bits((bits(k1 + kShifter) - kBias) << 52);
    const T s2 = from_bits((bits(k2 + kShifter) - kBias) << 52);
    return p * s1 * s2;
}

// sin (COS false) or cos (COS true) for |x| <= kSinCosLimit; NaN for infinities and NaN.
template <bool COS, class T>
VX_ALWAYS_INLINE T sincos_impl(T x) {
    const T t = x * kTwoOverPi + kShifter;
    auto q = bits(t);
    const T k = t - kShifter;
    T r = (x - k * kPio2_1) - k * kPio2_2;
    r = r - k * kPio2_3;
    const T r2 = r * r;
    // Taylor series on |r| <= pi/4 to degrees 15 and 16: the first terms left out are below
    // 0.1 ulp there.
    T ps = -1.0 / 1307674368000;
    ps = ps * r2 + 1.0 / 6227020800;
    ps = ps * r2 - 1.0 / 39916800;
    ps = ps * r2 + 1.0 / 362880;
    ps = ps * r2 - 1.0 / 5040;
    ps = ps * r2 + 1.0 / 120;
    ps = ps * r2 - 1.0 / 6;
    const T s = r + r * r2 * ps;
    T pc = 1.0 / 20922789888000;
    pc = pc * r2 - 1.0 / 87178291200;
    pc = pc * r2 + 1.0 / 479001600;
    pc = pc * r2 - 1.0 / 3628800;
    pc = pc * r2 + 1.0 / 40320;
    pc = pc * r2 - 1.0 / 720;
    pc = pc * r2 + 1.0 / 24;
    const T c = 1.0 - 0.5 * r2 + r2 * r2 * pc;
    if (COS) q += 1;
    const auto odd = 0 - (q & 1);  // all ones in the odd quadrants
    auto b = (bits(s) & ~odd) | (bits(c) & odd);
    b ^= (q & 2) << 62;
    return from_bits(b);
}

// The lean forms of sin (COS false) and cos (COS true) for |x| <= kSinCosLimit: one reduction
// by π, x = r + kπ (sin) or x = r + (k + 1/2)π (cos) with |r| <= π/2, and one odd polynomial,
// the Taylor series of sin r to degree 21 (the first term left out is below 0.01 ulp on
// |r| <= π/2), whose sign the parity of k gives. About half the operations of sincos_impl,
// which evaluates a sine and a cosine polynomial and picks one, for the same accuracy.
template <bool COS, class T>
VX_ALWAYS_INLINE T sincos_lean_impl(T x) {
    // sin: k = round(x / π). cos: k = round(x / π - 1/2), and the multiple of π/2 taken off is
    // m = 2k + 1, odd. m * kPio2_1 and m * kPio2_2 are exact for |m| < 2^20.
    const T t = COS ? (x * kOneOverPi - 0.5) + kShifter : x * kOneOverPi + kShifter;
    const auto q = bits(t);
    const T k = t - kShifter;
    const T m = COS ? k * 2.0 + 1.0 : k * 2.0;
    T r = (x - m * kPio2_1) - m * kPio2_2;
    r = r - m * kPio2_3;
    const T r2 = r * r;
    T p = -1.0 / 51090942171709440000.0;
    p = p * r2 + 1.0 / 121645100408832000.0;
    p = p * r2 - 1.0 / 355687428096000.0;
    p = p * r2 + 1.0 / 1307674368000.0;
    p = p * r2 - 1.0 / 6227020800.0;
    p = p * r2 + 1.0 / 39916800.0;
    p = p * r2 - 1.0 / 362880.0;
    p = p * r2 + 1.0 / 5040.0;
    p = p * r2 - 1.0 / 120.0;
    p = p * r2 + 1.0 / 6.0;
    const T s = r - (r * r2) * p;
    // sin r has the sign of r, which also keeps sin(-0) = -0 (the sum above gives +0), and next
    // to |r| = π/2 the rounding may reach one unit past 1: |s| is kept to 1 as the C library's
    // results are (NaN passes). Then sin x = (-1)^k sin r, cos x = (-1)^(k+1) sin r.
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    T a = from_bits(bits(s) & ~kSign);
    a = select(a > T(1.0), T(1.0), a);
    const auto flip = COS ? ((q + 1) & 1) << 63 : (q & 1) << 63;
    return from_bits(bits(a) | ((bits(r) & kSign) ^ flip));
}

template <class F>
VX_ALWAYS_INLINE Pack lanes(Pack a, F f) {
    Pack r;
    for (int k = 0; k < Pack::size; ++k) r.v[k] = f(a.v[k]);
    return r;
}
}  // namespace detail

// Beyond this the fast argument reduction loses accuracy and the C library's is used.
constexpr double kSinCosLimit = 1.0e5;

// e^x.
VX_ALWAYS_INLINE double exp(double x) {
    return detail::exp_impl(x);
}
VX_ALWAYS_INLINE Pack exp(Pack x) {
    return detail::exp_impl(x);
}
// e^x for -708 <= x <= 709 only, where the result is normal: the same value as exp(x) there,
// with no branch nor clamping, for loops that have checked their range.
VX_ALWAYS_INLINE double exp_normal(double x) {
    return detail::exp_normal_impl(x);
}

// sin and cos; arguments beyond kSinCosLimit (and infinities, NaN) take the C library's path.
VX_ALWAYS_INLINE double sin_fast(double x) {
    return detail::sincos_impl<false>(x);
}
VX_ALWAYS_INLINE double cos_fast(double x) {
    return detail::sincos_impl<true>(x);
}
// The lean forms, for |x| <= kSinCosLimit only (NaN beyond); within three units in the last
// place as sin_fast and cos_fast are, with about half their operations, but not always the same
// last bit.
VX_ALWAYS_INLINE double sin_lean(double x) {
    return detail::sincos_lean_impl<false>(x);
}
VX_ALWAYS_INLINE double cos_lean(double x) {
    return detail::sincos_lean_impl<true>(x);
}
VX_ALWAYS_INLINE double sin(double x) {
    return std::fabs(x) <= kSinCosLimit ? sin_fast(x) : std::sin(x);
}
VX_ALWAYS_INLINE double cos(double x) {
    return std::fabs(x) <= kSinCosLimit ? cos_fast(x) : std::cos(x);
}
namespace detail {
template <bool COS>
VX_ALWAYS_INLINE Pack sincos_pack(Pack x) {
    if (((x <= Pack(kSinCosLimit)) & (x >= Pack(-kSinCosLimit))).all()) return sincos_impl<COS>(x);
    return lanes(x, [](double u) { return COS ? vecmath::cos(u) : vecmath::sin(u); });
}
}  // namespace detail
VX_ALWAYS_INLINE Pack sin(Pack x) {
    return detail::sincos_pack<false>(x);
}
VX_ALWAYS_INLINE Pack cos(Pack x) {
    return detail::sincos_pack<true>(x);
}

// The C library's, for doubles; lane by lane through it, for packs.
VX_ALWAYS_INLINE double log(double x) {
    return std::log(x);
}
VX_ALWAYS_INLINE double tanh(double x) {
    return std::tanh(x);
}
VX_ALWAYS_INLINE double erf(double x) {
    return std::erf(x);
}
VX_ALWAYS_INLINE double erfc(double x) {
    return std::erfc(x);
}
VX_ALWAYS_INLINE double atan(double x) {
    return std::atan(x);
}
VX_ALWAYS_INLINE double tan(double x) {
    return std::tan(x);
}
VX_ALWAYS_INLINE double sqrt(double x) {
    return std::sqrt(x);
}
#define VX_PACK_LANES(NAME)                                             \
    VX_ALWAYS_INLINE Pack NAME(Pack x) {                                \
        return detail::lanes(x, [](double u) { return std::NAME(u); }); \
    }
VX_PACK_LANES(log)
VX_PACK_LANES(tanh)
VX_PACK_LANES(erf)
VX_PACK_LANES(erfc)
VX_PACK_LANES(atan)
VX_PACK_LANES(tan)
VX_PACK_LANES(sqrt)
#undef VX_PACK_LANES

VX_ALWAYS_INLINE Pack fabs(Pack x) {
    return detail::from_bits(detail::bits(x) & ~(std::uint64_t{1} << 63));
}

}  // namespace vecmath

}  // namespace vx::numeric

#include "numeric/fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vx::numeric {
namespace {

using cd = std::complex<double>;

bool is_pow2(std::size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// exp(-i pi k / m) for k < m (m a power of two). Only angles below pi/4 go through cos and
// sin; the rest follow by symmetry, so the table is cheap and exactly symmetric.
std::vector<cd> half_circle(std::size_t m) {
    std::vector<cd> t(m);
    if (m == 0) return t;
    const double step = std::numbers::pi / static_cast<double>(m);
    const std::size_t q = m / 4;  // angle pi/4
    if (m < 4) {
        for (std::size_t k = 0; k < m; ++k)
            t[k] = cd(std::cos(step * double(k)), -std::sin(step * double(k)));
        return t;
    }
    for (std::size_t k = 0; k <= q; ++k)
        t[k] = cd(std::cos(step * double(k)), -std::sin(step * double(k)));
    for (std::size_t k = q + 1; k < 2 * q; ++k) {  // pi/4 .. pi/2: swap cos and sin
        const cd& r = t[2 * q - k];
        t[k] = cd(-r.imag(), -r.real());
    }
    t[2 * q] = cd(0.0, -1.0);
    for (std::size_t k = 2 * q + 1; k < m; ++k) {  // pi/2 .. pi: cos(pi - a) = -cos a
        const cd& r = t[m - k];
        t[k] = cd(-r.real(), r.imag());
    }
    return t;
}

// Stages of half length up to kBlock read their twiddles from a compact table; larger ones read
// every (fine.size() / h)-th entry of the half-circle table itself, the same numbers.
constexpr std::size_t kBlock = 2048;

// Butterfly twiddles of a complex transform of length n for the levels h <= kBlock: level h
// (half length of the stage) at [h, 2h) holds exp(-i pi k / h), taken from a half-circle table
// of `fine` entries.
std::vector<cd> butterfly_table(std::size_t n, const std::vector<cd>& fine) {
    std::vector<cd> tw(std::max<std::size_t>(std::min(n, 2 * kBlock), 2));
    for (std::size_t h = 1; h < n && h <= kBlock; h <<= 1) {
        const std::size_t stride = fine.size() / h;
        for (std::size_t k = 0; k < h; ++k) tw[h + k] = fine[k * stride];
    }
    return tw;
}

void bit_reverse(cd* a, std::size_t n) {
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
}

// One stage of half length h over a block of 2h (std::complex multiplication is avoided: its
// NaN recovery makes it slow).
template <bool Inverse>
inline void stage(cd* a, std::size_t h, const cd* w) {
    cd* b = a + h;
    for (std::size_t k = 0; k < h; ++k) {
        const double wr = w[k].real();
        const double wi = Inverse ? -w[k].imag() : w[k].imag();
        const double br = b[k].real() * wr - b[k].imag() * wi;
        const double bi = b[k].real() * wi + b[k].imag() * wr;
        const double ar = a[k].real(), ai = a[k].imag();
        b[k] = cd(ar - br, ai - bi);
        a[k] = cd(ar + br, ai + bi);
    }
}

// Twiddles of one transform: the compact table and the half-circle table (exp(-i pi k / f)
// for k < f).
struct Twiddles {
    const cd* table;
    const cd* fine;
    std::size_t f;
};

// Decimation in time on bit-reversed data. Blocks that fit in cache run all their stages
// before moving on; larger ones recurse on their halves, then combine.

// Butterfly of one pair (a, b) with twiddle w, as in stage().
template <bool Inverse>
inline void butterfly(cd& a, cd& b, const cd& w) {
    const double wr = w.real();
    const double wi = Inverse ? -w.imag() : w.imag();
    const double br = b.real() * wr - b.imag() * wi;
    const double bi = b.real() * wi + b.imag() * wr;
    const double ar = a.real(), ai = a.imag();
    b = cd(ar - br, ai - bi);
    a = cd(ar + br, ai + bi);
}

// The last two stages over a block of 4q in one pass: the stage of half length q on both
// halves, then the one of half length 2q. Every element sees the same operations in the same
// order as with two separate stages, with half the trips through memory.
template <bool Inverse>
void two_stages(cd* a, std::size_t q, const Twiddles& tw) {
    cd* a1 = a + q;
    cd* a2 = a + 2 * q;
    cd* a3 = a + 3 * q;
    const std::size_t s1 = tw.f / q, s2 = s1 / 2;  // level q, level 2q
    for (std::size_t k = 0; k < q; ++k) {
        const cd w1 = tw.fine[k * s1];
        butterfly<Inverse>(a[k], a1[k], w1);
        butterfly<Inverse>(a2[k], a3[k], w1);
        butterfly<Inverse>(a[k], a2[k], tw.fine[k * s2]);
        butterfly<Inverse>(a1[k], a3[k], tw.fine[(q + k) * s2]);
    }
}

template <bool Inverse>
void transform(cd* a, std::size_t n, const Twiddles& tw) {
    if (n <= kBlock) {
        for (std::size_t h = 1; h < n; h <<= 1)
            for (std::size_t s = 0; s < n; s += 2 * h) stage<Inverse>(a + s, h, tw.table + h);
        return;
    }
    if (n / 2 <= kBlock) {
        transform<Inverse>(a, n / 2, tw);
        transform<Inverse>(a + n / 2, n / 2, tw);
        stage<Inverse>(a, n / 2, tw.table + n / 2);
        return;
    }
    const std::size_t q = n / 4;
    for (std::size_t i = 0; i < 4; ++i) transform<Inverse>(a + i * q, q, tw);
    two_stages<Inverse>(a, q, tw);
}

// Transform of data already in bit-reversed order.
void transform_reversed(cd* a, std::size_t n, const Twiddles& tw, bool inverse) {
    if (n < 2) return;
    if (inverse)
        transform<true>(a, n, tw);
    else
        transform<false>(a, n, tw);
}

void complex_fft(cd* a, std::size_t n, const Twiddles& tw, bool inverse) {
    bit_reverse(a, n);
    transform_reversed(a, n, tw, inverse);
}

// Advances j to the bit reversal of the successor of the index whose reversal j is.
inline void next_reversed(std::size_t& j, std::size_t n) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
}

// Calls f(k, j) for every k < m (a power of two) with j the bit reversal of k, in an order
// that keeps memory traffic low on both sides: k runs through contiguous blocks while j steps
// through neighbouring addresses from one block to the next, so each cache line on either side
// is fetched about once instead of once per element.
template <class F>
void for_each_reversed(std::size_t m, F&& f) {
    unsigned bits = 0;
    while ((std::size_t{1} << bits) < m) ++bits;
    if (bits < 8) {
        for (std::size_t k = 0, j = 0; k < m; ++k, next_reversed(j, m)) f(k, j);
        return;
    }
    const unsigned lo_bits = bits / 2, hi_bits = bits - lo_bits;
    const std::size_t n_lo = std::size_t{1} << lo_bits, n_hi = std::size_t{1} << hi_bits;
    std::vector<std::size_t> rev_lo(n_lo), rev_hi(n_hi);
    for (std::size_t i = 0, j = 0; i < n_lo; ++i, next_reversed(j, n_lo)) rev_lo[i] = j << hi_bits;
    for (std::size_t i = 0, j = 0; i < n_hi; ++i, next_reversed(j, n_hi)) rev_hi[i] = j;
    // k = hi · n_lo + lo has the reversal rev(lo) · n_hi + rev(hi); taking hi = rev(t) for
    // t = 0, 1, 2, … makes j advance by one from block to block.
    for (std::size_t t = 0; t < n_hi; ++t) {
        const std::size_t base = rev_hi[t] << lo_bits;
        for (std::size_t lo = 0; lo < n_lo; ++lo) f(base + lo, rev_lo[lo] + t);
    }
}

}  // namespace

std::size_t next_pow2(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

RealFft::RealFft(std::size_t n) : n_(n) {
    if (n < 2 || !is_pow2(n)) throw std::invalid_argument("rfft: length must be a power of two");
    const std::size_t m = n / 2;
    half_ = half_circle(m);
    // The complex transform has length m; its level h needs exp(-i pi k / h), every (m/h)-th
    // entry of the same table.
    tw_ = butterfly_table(m, half_);
    work_.resize(m);
}

void RealFft::forward(const double* x, std::size_t count, cd* out) const {
    if (count > n_) throw std::invalid_argument("rfft: more samples than the transform length");
    const std::size_t m = n_ / 2;
    cd* z = work_.data();
    // Pack even and odd samples as one complex sequence, read straight from bit-reversed
    // positions (saves a pass over the data).
    if (count == n_) {
        for_each_reversed(m,
                          [&](std::size_t k, std::size_t j) { z[k] = cd(x[2 * j], x[2 * j + 1]); });
    } else {
        for_each_reversed(m, [&](std::size_t k, std::size_t j) {
            const std::size_t i = 2 * j;
            z[k] = i + 1 < count ? cd(x[i], x[i + 1]) : cd(i < count ? x[i] : 0.0, 0.0);
        });
    }
    transform_reversed(z, m, {tw_.data(), half_.data(), half_.size()}, false);
    // Split into the spectra of the even and odd samples: X[k] = E[k] + exp(-2 pi i k/n) O[k].
    for (std::size_t k = 0; k <= m; ++k) {
        const cd zk = z[k == m ? 0 : k];
        const cd zc = std::conj(z[k == 0 ? 0 : m - k]);
        const cd even = 0.5 * (zk + zc);
        const cd d = zk - zc;
        const cd odd(0.5 * d.imag(), -0.5 * d.real());
        const cd w = k < m ? half_[k] : cd(-1.0, 0.0);
        out[k] = cd(even.real() + w.real() * odd.real() - w.imag() * odd.imag(),
                    even.imag() + w.real() * odd.imag() + w.imag() * odd.real());
    }
}

void RealFft::inverse(const cd* spectrum, double* x, std::size_t count) const {
    if (count > n_) throw std::invalid_argument("irfft: more samples than the transform length");
    const std::size_t m = n_ / 2;
    cd* z = work_.data();
    for_each_reversed(m, [&](std::size_t k, std::size_t j) {
        const cd xk = spectrum[k];
        const cd xc = std::conj(spectrum[m - k]);
        const cd even = 0.5 * (xk + xc);
        const cd d = 0.5 * (xk - xc);
        const cd w = std::conj(half_[k]);
        const cd odd(d.real() * w.real() - d.imag() * w.imag(),
                     d.real() * w.imag() + d.imag() * w.real());
        z[j] = cd(even.real() - odd.imag(), even.imag() + odd.real());
    });
    transform_reversed(z, m, {tw_.data(), half_.data(), half_.size()}, true);
    const double scale = 1.0 / static_cast<double>(m);
    const std::size_t pairs = count / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        x[2 * k] = z[k].real() * scale;
        x[2 * k + 1] = z[k].imag() * scale;
    }
    if (count % 2 != 0) x[count - 1] = z[pairs].real() * scale;
}

void fft(std::vector<cd>& data, bool inverse) {
    const std::size_t n = data.size();
    if (!is_pow2(n)) throw std::invalid_argument("fft: length must be a power of two");
    if (n == 1) return;
    const std::vector<cd> fine = half_circle(n / 2);
    const std::vector<cd> tw = butterfly_table(n, fine);
    complex_fft(data.data(), n, {tw.data(), fine.data(), fine.size()}, inverse);
}

std::vector<cd> rfft(const std::vector<double>& x) {
    const RealFft plan(x.size());
    std::vector<cd> out(x.size() / 2 + 1);
    plan.forward(x.data(), out.data());
    return out;
}

std::vector<double> irfft(const std::vector<cd>& spectrum, std::size_t n) {
    const RealFft plan(n);
    if (spectrum.size() != n / 2 + 1)
        throw std::invalid_argument("irfft: spectrum must hold n/2 + 1 values");
    std::vector<double> out(n);
    plan.inverse(spectrum.data(), out.data());
    return out;
}

}  // namespace vx::numeric

#include "numeric/fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "numeric/vecmath.h"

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

// The complex transforms run on split data (real parts and imaginary parts in two arrays), so
// that each stage is a loop of plain multiplications and additions over contiguous doubles,
// four butterflies to a vector register.

// Stages of half length below kBlock / 2 run block by block over kBlock points (a block's
// real and imaginary parts stay in the first-level cache); the larger ones run over the whole
// sequence.
constexpr std::size_t kBlock = 2048;

// Butterfly twiddles of a complex transform of length n, split: level h (the half length of a
// stage) holds exp(-i pi k / h) at [h, 2h), taken from the half-circle table `fine`
// (exp(-i pi k / f), f >= n / 2), so every level reads the same numbers.
void butterfly_table(std::size_t n, const std::vector<cd>& fine, std::vector<double>& re,
                     std::vector<double>& im) {
    re.assign(std::max<std::size_t>(n, 2), 0.0);
    im.assign(re.size(), 0.0);
    for (std::size_t h = 1; h < n; h <<= 1) {
        const std::size_t stride = fine.size() / h;
        for (std::size_t k = 0; k < h; ++k) {
            re[h + k] = fine[k * stride].real();
            im[h + k] = fine[k * stride].imag();
        }
    }
}

// One stage of half length h over a block of 2h: (a, b) -> (a + w·b, a − w·b).
template <bool Inverse>
VX_ALWAYS_INLINE void stage(double* __restrict ar, double* __restrict ai, double* __restrict br,
                            double* __restrict bi, const double* __restrict wr,
                            const double* __restrict wi, std::size_t h) {
    for (std::size_t k = 0; k < h; ++k) {
        const double c = wr[k], s = Inverse ? -wi[k] : wi[k];
        const double xr = br[k] * c - bi[k] * s;
        const double xi = br[k] * s + bi[k] * c;
        const double pr = ar[k], pi = ai[k];
        br[k] = pr - xr;
        bi[k] = pi - xi;
        ar[k] = pr + xr;
        ai[k] = pi + xi;
    }
}

// The stages of half length 1 and 2 together, over blocks of four (their twiddles are 1 and
// ∓i).
template <bool Inverse>
VX_ALWAYS_INLINE void first_stages(double* __restrict re, double* __restrict im, std::size_t n) {
    for (std::size_t s = 0; s + 4 <= n; s += 4) {
        double* r = re + s;
        double* q = im + s;
        const double r0 = r[0] + r[1], i0 = q[0] + q[1], r1 = r[0] - r[1], i1 = q[0] - q[1];
        const double r2 = r[2] + r[3], i2 = q[2] + q[3], r3 = r[2] - r[3], i3 = q[2] - q[3];
        // w·(r3 + i·i3) with w = −i (forward) or +i (inverse).
        const double xr = Inverse ? -i3 : i3, xi = Inverse ? r3 : -r3;
        r[0] = r0 + r2;
        q[0] = i0 + i2;
        r[2] = r0 - r2;
        q[2] = i0 - i2;
        r[1] = r1 + xr;
        q[1] = i1 + xi;
        r[3] = r1 - xr;
        q[3] = i1 - xi;
    }
}

// Decimation in time on split data in bit-reversed order, n a power of two.
template <bool Inverse>
VX_CLONES void transform(double* re, double* im, std::size_t n, const double* twr,
                         const double* twi) {
    if (n == 2) {
        const double r0 = re[0], i0 = im[0];
        re[0] = r0 + re[1];
        im[0] = i0 + im[1];
        re[1] = r0 - re[1];
        im[1] = i0 - im[1];
        return;
    }
    if (n < 2) return;
    first_stages<Inverse>(re, im, n);
    const std::size_t block = std::min(n, kBlock);
    for (std::size_t b = 0; b < n; b += block)
        for (std::size_t h = 4; h < block; h <<= 1)
            for (std::size_t s = b; s < b + block; s += 2 * h)
                stage<Inverse>(re + s, im + s, re + s + h, im + s + h, twr + h, twi + h, h);
    for (std::size_t h = block; h < n; h <<= 1)
        for (std::size_t s = 0; s < n; s += 2 * h)
            stage<Inverse>(re + s, im + s, re + s + h, im + s + h, twr + h, twi + h, h);
}

void transform_reversed(double* re, double* im, std::size_t n, const double* twr, const double* twi,
                        bool inverse) {
    if (inverse)
        transform<true>(re, im, n, twr, twi);
    else
        transform<false>(re, im, n, twr, twi);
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

// Bit-reversal permutation of split data in place.
void bit_reverse(double* re, double* im, std::size_t n) {
    for_each_reversed(n, [&](std::size_t k, std::size_t j) {
        if (k < j) {
            std::swap(re[k], re[j]);
            std::swap(im[k], im[j]);
        }
    });
}

}  // namespace

std::size_t next_pow2(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// X[k] = E[k] + exp(-2 pi i k/n)·O[k] for k = 0 .. m from the transform z of the packed
// even (real parts) and odd (imaginary parts) samples, E[k] = (z[k] + conj z[m−k])/2 and
// O[k] = (z[k] − conj z[m−k])/(2i), z[m] being z[0]; out holds m + 1 complex numbers as pairs.
VX_CLONES void split_spectrum(const double* __restrict zr, const double* __restrict zi,
                              const double* __restrict hr, const double* __restrict hi,
                              std::size_t m, double* __restrict out) {
    auto one = [&](std::size_t k, double ar, double ai, double br, double bi, double wr,
                   double wi) {
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
        const double dr = ar - br, di = ai - bi;
        const double orr = 0.5 * di, oi = -0.5 * dr;
        out[2 * k] = er + wr * orr - wi * oi;
        out[2 * k + 1] = ei + wr * oi + wi * orr;
    };
    one(0, zr[0], zi[0], zr[0], -zi[0], hr[0], hi[0]);
    for (std::size_t k = 1; k < m; ++k) one(k, zr[k], zi[k], zr[m - k], -zi[m - k], hr[k], hi[k]);
    one(m, zr[0], zi[0], zr[0], -zi[0], -1.0, 0.0);
}

// The inverse of split_spectrum: z[k] = E[k] + i·O[k] from the half spectrum X[0..m] (pairs),
// E[k] = (X[k] + conj X[m−k])/2, O[k] = exp(+2 pi i k/n)·(X[k] − conj X[m−k])/2, in order of k.
VX_CLONES void join_spectrum(const double* __restrict x, const double* __restrict hr,
                             const double* __restrict hi, std::size_t m, double* __restrict zr,
                             double* __restrict zi) {
    for (std::size_t k = 0; k < m; ++k) {
        const double ar = x[2 * k], ai = x[2 * k + 1];
        const double br = x[2 * (m - k)], bi = -x[2 * (m - k) + 1];
        const double er = 0.5 * (ar + br), ei = 0.5 * (ai + bi);
        const double dr = 0.5 * (ar - br), di = 0.5 * (ai - bi);
        const double wr = hr[k], wi = -hi[k];
        const double orr = dr * wr - di * wi, oi = dr * wi + di * wr;
        zr[k] = er - oi;
        zi[k] = ei + orr;
    }
}

RealFft::RealFft(std::size_t n) : n_(n) {
    if (n < 2 || !is_pow2(n)) throw std::invalid_argument("rfft: length must be a power of two");
    const std::size_t m = n / 2;
    half_ = half_circle(m);
    hr_.resize(m);
    hi_.resize(m);
    for (std::size_t k = 0; k < m; ++k) {
        hr_[k] = half_[k].real();
        hi_[k] = half_[k].imag();
    }
    // The complex transform has length m; its level h needs exp(-i pi k / h), every (m/h)-th
    // entry of the same table.
    butterfly_table(m, half_, twr_, twi_);
    re_.resize(m);
    im_.resize(m);
}

void RealFft::forward(const double* x, std::size_t count, cd* out) const {
    if (count > n_) throw std::invalid_argument("rfft: more samples than the transform length");
    const std::size_t m = n_ / 2;
    double* zr = re_.data();
    double* zi = im_.data();
    // Pack even and odd samples as one complex sequence, read straight from bit-reversed
    // positions (saves a pass over the data).
    if (count == n_) {
        for_each_reversed(m, [&](std::size_t k, std::size_t j) {
            zr[k] = x[2 * j];
            zi[k] = x[2 * j + 1];
        });
    } else {
        for_each_reversed(m, [&](std::size_t k, std::size_t j) {
            const std::size_t i = 2 * j;
            zr[k] = i < count ? x[i] : 0.0;
            zi[k] = i + 1 < count ? x[i + 1] : 0.0;
        });
    }
    transform_reversed(zr, zi, m, twr_.data(), twi_.data(), false);
    // Split into the spectra of the even and odd samples: X[k] = E[k] + exp(-2 pi i k/n) O[k].
    split_spectrum(zr, zi, hr_.data(), hi_.data(), m, reinterpret_cast<double*>(out));
}

void RealFft::inverse(const cd* spectrum, double* x, std::size_t count) const {
    if (count > n_) throw std::invalid_argument("irfft: more samples than the transform length");
    const std::size_t m = n_ / 2;
    double* zr = re_.data();
    double* zi = im_.data();
    join_spectrum(reinterpret_cast<const double*>(spectrum), hr_.data(), hi_.data(), m, zr, zi);
    bit_reverse(zr, zi, m);
    transform_reversed(zr, zi, m, twr_.data(), twi_.data(), true);
    const double scale = 1.0 / static_cast<double>(m);
    const std::size_t pairs = count / 2;
    for (std::size_t k = 0; k < pairs; ++k) {
        x[2 * k] = zr[k] * scale;
        x[2 * k + 1] = zi[k] * scale;
    }
    if (count % 2 != 0) x[count - 1] = zr[pairs] * scale;
}

void fft(std::vector<cd>& data, bool inverse) {
    const std::size_t n = data.size();
    if (!is_pow2(n)) throw std::invalid_argument("fft: length must be a power of two");
    if (n == 1) return;
    const std::vector<cd> fine = half_circle(n / 2);
    std::vector<double> twr, twi, re(n), im(n);
    butterfly_table(n, fine, twr, twi);
    for (std::size_t k = 0; k < n; ++k) {
        re[k] = data[k].real();
        im[k] = data[k].imag();
    }
    bit_reverse(re.data(), im.data(), n);
    transform_reversed(re.data(), im.data(), n, twr.data(), twi.data(), inverse);
    for (std::size_t k = 0; k < n; ++k) data[k] = cd(re[k], im[k]);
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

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

// exp(-2 pi i k / n) for k < n/2, each computed directly so rounding does not accumulate.
std::vector<cd> twiddles(std::size_t n) {
    std::vector<cd> w(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        w[k] = cd(std::cos(a), std::sin(a));
    }
    return w;
}

}  // namespace

std::size_t next_pow2(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void fft(std::vector<cd>& data, bool inverse) {
    const std::size_t n = data.size();
    if (!is_pow2(n)) throw std::invalid_argument("fft: length must be a power of two");
    if (n == 1) return;
    // Bit-reversal permutation.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    const std::vector<cd> w = twiddles(n);
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t stride = n / len;
        for (std::size_t start = 0; start < n; start += len) {
            cd* a = data.data() + start;
            cd* b = a + half;
            for (std::size_t k = 0; k < half; ++k) {
                cd tw = w[k * stride];
                if (inverse) tw = std::conj(tw);
                // Written out: std::complex multiplication checks for NaN recovery and is slow.
                const double br = b[k].real() * tw.real() - b[k].imag() * tw.imag();
                const double bi = b[k].real() * tw.imag() + b[k].imag() * tw.real();
                const cd t(br, bi);
                b[k] = a[k] - t;
                a[k] = a[k] + t;
            }
        }
    }
}

std::vector<cd> rfft(const std::vector<double>& x) {
    const std::size_t n = x.size();
    if (n < 2 || !is_pow2(n)) throw std::invalid_argument("rfft: length must be a power of two");
    const std::size_t m = n / 2;
    // Even samples as real parts, odd samples as imaginary parts.
    std::vector<cd> z(m);
    for (std::size_t k = 0; k < m; ++k) z[k] = cd(x[2 * k], x[2 * k + 1]);
    fft(z);
    std::vector<cd> out(m + 1);
    for (std::size_t k = 0; k <= m; ++k) {
        const cd zk = z[k % m];
        const cd zc = std::conj(z[(m - k) % m]);
        const cd even = 0.5 * (zk + zc);
        const cd odd = cd(0.0, -0.5) * (zk - zc);
        const double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        out[k] = even + cd(std::cos(a), std::sin(a)) * odd;
    }
    return out;
}

std::vector<double> irfft(const std::vector<cd>& spectrum, std::size_t n) {
    if (n < 2 || !is_pow2(n) || spectrum.size() != n / 2 + 1)
        throw std::invalid_argument("irfft: length must be a power of two");
    const std::size_t m = n / 2;
    std::vector<cd> z(m);
    for (std::size_t k = 0; k < m; ++k) {
        const cd xk = spectrum[k];
        const cd xc = std::conj(spectrum[m - k]);
        const cd even = 0.5 * (xk + xc);
        const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        const cd odd = 0.5 * (xk - xc) * cd(std::cos(a), std::sin(a));
        z[k] = even + cd(0.0, 1.0) * odd;
    }
    fft(z, true);
    std::vector<double> out(n);
    const double scale = 1.0 / static_cast<double>(m);
    for (std::size_t k = 0; k < m; ++k) {
        out[2 * k] = z[k].real() * scale;
        out[2 * k + 1] = z[k].imag() * scale;
    }
    return out;
}

}  // namespace vx::numeric

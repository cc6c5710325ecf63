#pragma once
// Fast Fourier transforms of power-of-two length.
#include <complex>
#include <vector>

namespace vx::numeric {

// Real transforms of one power-of-two length n >= 2, with their tables computed once: the
// spectrum X[0..n/2] of a real sequence through one complex transform of length n/2.
class RealFft {
  public:
    explicit RealFft(std::size_t n);  // throws std::invalid_argument unless a power of two >= 2
    std::size_t size() const { return n_; }
    // x: n samples; spectrum: n/2 + 1 values.
    void forward(const double* x, std::complex<double>* spectrum) const {
        forward(x, n_, spectrum);
    }
    // The same for a sequence of `count` <= n samples followed by zeros up to n (the zeros are
    // never stored).
    void forward(const double* x, std::size_t count, std::complex<double>* spectrum) const;
    // spectrum: n/2 + 1 values (taken as the half spectrum of a real sequence); x: n samples,
    // normalised so that inverse(forward(x)) = x.
    void inverse(const std::complex<double>* spectrum, double* x) const {
        inverse(spectrum, x, n_);
    }
    // The same, writing only the first `count` <= n samples.
    void inverse(const std::complex<double>* spectrum, double* x, std::size_t count) const;

  private:
    std::size_t n_;
    std::vector<std::complex<double>> half_;  // exp(-i pi k / (n/2)), k < n/2
    std::vector<double> hr_, hi_;             // the same, split
    std::vector<double> twr_, twi_;           // twiddles of level h at [h, 2h), split
    mutable std::vector<double> re_, im_;     // the complex sequence of length n/2, split
};

// In-place complex FFT, iterative radix-2 (on split real and imaginary parts); data.size() must be
// a power of two (throws std::invalid_argument otherwise). The inverse is unnormalised:
// ifft(fft(x)) = n * x.
void fft(std::vector<std::complex<double>>& data, bool inverse = false);

// Spectrum X[0..n/2] of a real sequence of power-of-two length n >= 2.
std::vector<std::complex<double>> rfft(const std::vector<double>& x);

// Real sequence of length n from the half spectrum X[0..n/2] (normalised: irfft(rfft(x)) = x).
std::vector<double> irfft(const std::vector<std::complex<double>>& spectrum, std::size_t n);

// Smallest power of two >= n (1 for n <= 1).
std::size_t next_pow2(std::size_t n);

}  // namespace vx::numeric

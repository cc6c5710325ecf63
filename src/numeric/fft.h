#pragma once
// Fast Fourier transforms of power-of-two length.
#include <complex>
#include <vector>

namespace vx::numeric {

// In-place complex FFT, iterative radix-2; data.size() must be a power of two (throws
// std::invalid_argument otherwise). The inverse is unnormalised: ifft(fft(x)) = n * x.
void fft(std::vector<std::complex<double>>& data, bool inverse = false);

// Spectrum X[0..n/2] of a real sequence of power-of-two length n >= 2 (through one complex
// transform of length n/2).
std::vector<std::complex<double>> rfft(const std::vector<double>& x);

// Real sequence of length n from the half spectrum X[0..n/2] (normalised: irfft(rfft(x)) = x).
std::vector<double> irfft(const std::vector<std::complex<double>>& spectrum, std::size_t n);

// Smallest power of two >= n (1 for n <= 1).
std::size_t next_pow2(std::size_t n);

}  // namespace vx::numeric

#pragma once
// Special functions of the formula language, one point at a time.
#include <complex>

namespace vx::parser {

inline constexpr int MAX_SPECIAL_DEGREE = 1000;  // Legendre degree and harmonic degree
inline constexpr double MAX_BESSEL_ORDER = 1.0e4;

// P_n(x), n truncated towards zero; P_{-n} = P_{n-1}. Throws vx::Error beyond the degree limit.
double legendre(double n, double x);
int legendre_degree(double n);  // truncation and the degree check; -1 for a non-finite n
// J_v(x) of real order; NaN where it is not real (x < 0 with non-integer v) or undefined.
double bessel_j(double v, double x);
// Y_n^m(theta, phi), theta azimuthal and phi polar, normalised, with the Condon–Shortley phase.
std::complex<double> sph_harm(double m, double n, double theta, double phi);

}  // namespace vx::parser

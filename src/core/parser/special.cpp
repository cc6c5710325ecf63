// Legendre polynomials, Bessel functions of the first kind and spherical harmonics.
#include "core/parser/special.h"

#include <fmt/format.h>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/spherical_harmonic.hpp>

#include <cmath>
#include <limits>

#include "base/error.h"

namespace vx::parser {
namespace {

namespace bp = boost::math::policies;
// Values outside a function's domain become NaN (or ±inf), as everywhere in the language; plain
// double arithmetic keeps the cost of a 160,000-point grid low.
using QuietPolicy =
    bp::policy<bp::domain_error<bp::ignore_error>, bp::pole_error<bp::ignore_error>,
               bp::overflow_error<bp::ignore_error>, bp::underflow_error<bp::ignore_error>,
               bp::evaluation_error<bp::ignore_error>, bp::rounding_error<bp::ignore_error>,
               bp::promote_double<false>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

int legendre_degree(double n) {
    if (!std::isfinite(n)) return -1;
    double t = std::trunc(n);
    if (t < 0) t = -t - 1;  // P_{-n} = P_{n-1}
    if (t > MAX_SPECIAL_DEGREE)
        throw Error(fmt::format("legendre: grau {} grande demais (o máximo é {})", std::trunc(n),
                                MAX_SPECIAL_DEGREE));
    return static_cast<int>(t);
}

double legendre(double n, double x) {
    int deg = legendre_degree(n);
    if (deg < 0) return NaN;
    if (deg == 0) return 1.0;
    double p0 = 1.0, p1 = x;
    for (int k = 2; k <= deg; ++k) {
        double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    return p1;
}

double bessel_j(double v, double x) {
    if (std::isnan(v) || std::isnan(x)) return NaN;
    if (std::isinf(x)) return std::isinf(v) ? NaN : 0.0;
    if (std::fabs(v) > MAX_BESSEL_ORDER)
        throw Error(
            fmt::format("bessel: ordem {} grande demais (o máximo é {:g})", v, MAX_BESSEL_ORDER));
    const bool whole = v == std::trunc(v);
    if (x == 0.0) {
        if (v == 0.0) return 1.0;
        if (v > 0.0 || whole) return 0.0;
        // x^v / (2^v Γ(v + 1)) grows without bound with the sign of Γ(v + 1)
        return std::copysign(std::numeric_limits<double>::infinity(), std::tgamma(v + 1.0));
    }
    if (x < 0 && !whole) return NaN;  // complex there
    return boost::math::cyl_bessel_j(v, x, QuietPolicy());
}

std::complex<double> sph_harm(double m, double n, double theta, double phi) {
    if (!std::isfinite(m) || !std::isfinite(n) || std::isnan(theta) || std::isnan(phi))
        return {NaN, 0.0};
    double mi = std::trunc(m), ni = std::trunc(n);
    if (ni < 0 || std::fabs(mi) > ni) return {NaN, 0.0};
    if (ni > MAX_SPECIAL_DEGREE)
        throw Error(
            fmt::format("sph_harm: grau {} grande demais (o máximo é {})", ni, MAX_SPECIAL_DEGREE));
    // The library takes the polar angle first and the azimuth second.
    return boost::math::spherical_harmonic(static_cast<unsigned>(ni), static_cast<int>(mi), phi,
                                           theta, QuietPolicy());
}

}  // namespace vx::parser

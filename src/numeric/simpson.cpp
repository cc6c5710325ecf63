/*
 * Integrates by sample count: simpson settles up to two samples itself, and from three on passes
 * the longest odd-length prefix to simpson_odd, correcting for a leftover interval.
 */
#include "numeric/simpson.h"

namespace vx::numeric {
namespace {

// Ratio with the convention that a zero divisor yields 0 (repeated abscissae).
inline double ratio(double num, double den) {
    return den != 0.0 ? num / den : 0.0;
}

// Simpson's rule over samples 0 .. n-1, n odd and >= 3.
double simpson_odd(const double* x, const double* y, Eigen::Index n) {
    double sum = 0.0;
    for (Eigen::Index k = 0; k + 2 < n; k += 2) {
        const double h0 = x[k + 1] - x[k];
        const double h1 = x[k + 2] - x[k + 1];
        const double hsum = h0 + h1;
        const double h0_over_h1 = ratio(h0, h1);
        // With equal steps h the three weights reduce to the familiar h/3, 4h/3, h/3.
        sum += hsum / 6.0 *
               (y[k] * (2.0 - ratio(1.0, h0_over_h1)) + y[k + 1] * (hsum * ratio(hsum, h0 * h1)) +
                y[k + 2] * (2.0 - h0_over_h1));
    }
    return sum;
}

}  // namespace

double simpson(const Array& x, const Array& y) {
    const Eigen::Index n = y.size();
    if (n <= 1) return 0.0;
    if (n == 2) return (x[1] - x[0]) * (y[0] + y[1]) / 2.0;
    if (n % 2 == 1) return simpson_odd(x.data(), y.data(), n);

    // Here n is at least 4, so n - 1 meets simpson_odd's precondition.
    double area = simpson_odd(x.data(), y.data(), n - 1);
    const double h0 = x[n - 2] - x[n - 3];
    const double h1 = x[n - 1] - x[n - 2];
    // Unit spacing gives alpha 5/12, beta 2/3 and eta 1/12; alpha + beta - eta = 1, the interval's
    // width.
    const double alpha = ratio(2.0 * h1 * h1 + 3.0 * h0 * h1, 6.0 * (h0 + h1));
    const double beta = ratio(h1 * h1 + 3.0 * h0 * h1, 6.0 * h0);
    const double eta = ratio(h1 * h1 * h1, 6.0 * h0 * (h0 + h1));
    area += alpha * y[n - 1] + beta * y[n - 2] - eta * y[n - 3];
    return area;
}

}  // namespace vx::numeric

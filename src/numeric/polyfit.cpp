/*
 * Least-squares polynomial fitting and evaluation, both with coefficients from the highest power
 * down, plus a closed-form straight line; input that cannot be fitted gives nullopt.
 */
#include "numeric/polyfit.h"

#include <cmath>

#include <Eigen/QR>

namespace vx::numeric {

std::optional<Eigen::VectorXd> polyfit(const Array& x, const Array& y, int deg) {
    const Eigen::Index n = x.size();
    if (deg < 0 || n == 0 || y.size() != n) return std::nullopt;
    if (!x.isFinite().all() || !y.isFinite().all()) return std::nullopt;
    const int cols = deg + 1;
    Eigen::MatrixXd a(n, cols);
    a.col(cols - 1).setOnes();
    // Filled right to left, each column x times its right neighbour: deg 2 gives x², x, 1.
    for (int j = cols - 2; j >= 0; --j) a.col(j) = a.col(j + 1).array() * x.matrix().array();
    Eigen::VectorXd scale = a.colwise().norm().transpose();
    // A column of zeros (every x is 0) keeps scale 1, avoiding division by zero.
    for (int j = 0; j < cols; ++j)
        if (scale[j] == 0.0) scale[j] = 1.0;
    a = a * scale.cwiseInverse().asDiagonal();
    // Rank-revealing: with too few distinct x it still yields the minimum-norm solution of the
    // scaled system.
    Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(a);
    Eigen::VectorXd c = cod.solve(y.matrix());
    // Undoes the column scaling.
    c = c.cwiseQuotient(scale);
    if (!c.allFinite()) return std::nullopt;
    return c;
}

Array polyval(const Eigen::VectorXd& coeffs, const Array& x) {
    Array out = Array::Zero(x.size());
    // Horner's scheme: coefficients 2, 3, 1 at x = 2 give 2, 7, 15.
    for (Eigen::Index j = 0; j < coeffs.size(); ++j) out = out * x + coeffs[j];
    return out;
}

std::optional<LineFit> line_fit(const Array& x, const Array& y) {
    const Eigen::Index n = x.size();
    if (n < 2 || y.size() != n) return std::nullopt;
    const double mx = x.mean();
    const double my = y.mean();
    const Array dx = x - mx;
    const double sxx = dx.square().sum();
    const double sxy = (dx * (y - my)).sum();
    // NaN or infinite input surfaces in these sums; sxx is zero when all x coincide.
    if (!std::isfinite(sxx) || !std::isfinite(sxy) || sxx == 0.0) return std::nullopt;
    LineFit fit;
    fit.slope = sxy / sxx;
    fit.intercept = my - fit.slope * mx;
    return fit;
}

}  // namespace vx::numeric

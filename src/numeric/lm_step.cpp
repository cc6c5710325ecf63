// The Levenberg–Marquardt parameter from the secular equation ‖D z(λ)‖ = Δ (Moré 1978, §5),
// and the least-squares solution of the damped system through Givens rotations (§4).
#include "numeric/lm_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vx::numeric::detail {

namespace {

constexpr double kDwarf = std::numeric_limits<double>::min();

// Solves  min ‖ [A; D] z − [b; 0] ‖  given the QR factors A P = Q R, with R in the upper
// triangle of r, qtb = (Qᵀ b)[0:n] and the diagonal D by parameter. The diagonal of the
// triangular factor S of [R; Pᵀ D P] is returned in s_diag and its strict lower part (as Sᵀ's
// rows) in the strict lower triangle of r; the upper triangle of r is kept. rhs is workspace.
void _damped_solve(Eigen::MatrixXd& r, const Eigen::VectorXi& pivots, const Eigen::VectorXd& diag,
                   const Eigen::VectorXd& qtb, Eigen::VectorXd& z, Eigen::VectorXd& s_diag,
                   Eigen::VectorXd& rhs) {
    const int n = static_cast<int>(r.cols());
    // Rᵀ into the lower triangle (S starts as R), R's diagonal kept in z meanwhile.
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) r(i, j) = r(j, i);
        z[j] = r(j, j);
        rhs[j] = qtb[j];
    }
    // Eliminate the diagonal matrix D row by row with Givens rotations.
    for (int j = 0; j < n; ++j) {
        const int l = pivots[j];
        if (diag[l] != 0.0) {
            // The row of D being eliminated, and its entry of the right-hand side.
            for (int k = j; k < n; ++k) s_diag[k] = 0.0;
            s_diag[j] = diag[l];
            double d_rhs = 0.0;
            for (int k = j; k < n; ++k) {
                if (s_diag[k] == 0.0) continue;
                double c, s;
                if (std::abs(r(k, k)) < std::abs(s_diag[k])) {
                    const double cotan = r(k, k) / s_diag[k];
                    s = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
                    c = s * cotan;
                } else {
                    const double tan = s_diag[k] / r(k, k);
                    c = 0.5 / std::sqrt(0.25 + 0.25 * tan * tan);
                    s = c * tan;
                }
                r(k, k) = c * r(k, k) + s * s_diag[k];
                const double t = c * rhs[k] + s * d_rhs;
                d_rhs = -s * rhs[k] + c * d_rhs;
                rhs[k] = t;
                for (int i = k + 1; i < n; ++i) {
                    const double u = c * r(i, k) + s * s_diag[i];
                    s_diag[i] = -s * r(i, k) + c * s_diag[i];
                    r(i, k) = u;
                }
            }
        }
        s_diag[j] = r(j, j);
        r(j, j) = z[j];
    }
    // Solve S z = rhs; a singular S gives a least-squares solution.
    int rank = n;
    for (int j = 0; j < n; ++j) {
        if (s_diag[j] == 0.0 && rank == n) rank = j;
        if (rank < n) rhs[j] = 0.0;
    }
    for (int j = rank - 1; j >= 0; --j) {
        double sum = 0.0;
        for (int i = j + 1; i < rank; ++i) sum += r(i, j) * rhs[i];
        rhs[j] = (rhs[j] - sum) / s_diag[j];
    }
    for (int j = 0; j < n; ++j) z[pivots[j]] = rhs[j];
}

}  // namespace

void _lm_parameter(PivotedTriangle& qr, const Eigen::VectorXd& diag, const Eigen::VectorXd& qtf,
                   double delta, double& lambda, Eigen::VectorXd& z, LmStepWork& work) {
    Eigen::MatrixXd& r = qr.R;
    const Eigen::VectorXi& pivots = qr.pivots;
    Eigen::VectorXd& v = work.direction;
    Eigen::VectorXd& dz = work.scaled;
    const int n = static_cast<int>(r.cols());

    // Gauss–Newton direction (least-squares solution when R is singular).
    int rank = n;
    for (int j = 0; j < n; ++j) {
        v[j] = qtf[j];
        if (r(j, j) == 0.0 && rank == n) rank = j;
        if (rank < n) v[j] = 0.0;
    }
    for (int j = rank - 1; j >= 0; --j) {
        v[j] /= r(j, j);
        const double t = v[j];
        for (int i = 0; i < j; ++i) v[i] -= r(i, j) * t;
    }
    for (int j = 0; j < n; ++j) z[pivots[j]] = v[j];

    // φ(λ) = ‖D z(λ)‖ − Δ; the Gauss–Newton step is taken when φ(0) ≤ 0.1 Δ.
    int iterations = 0;
    for (int j = 0; j < n; ++j) dz[j] = diag[j] * z[j];
    double dz_norm = dz.norm();
    double phi = dz_norm - delta;
    if (phi <= 0.1 * delta) {
        lambda = 0.0;
        return;
    }

    // Lower bound −φ(0)/φ'(0) from the Newton step at λ = 0 (only when R has full rank).
    double lower = 0.0;
    if (rank == n) {
        for (int j = 0; j < n; ++j) {
            const int l = pivots[j];
            v[j] = diag[l] * (dz[l] / dz_norm);
        }
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int i = 0; i < j; ++i) sum += r(i, j) * v[i];
            v[j] = (v[j] - sum) / r(j, j);
        }
        const double t = v.norm();
        lower = ((phi / delta) / t) / t;
    }
    // Upper bound ‖(J D⁻¹)ᵀ f‖ / Δ from the scaled gradient.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int i = 0; i <= j; ++i) sum += r(i, j) * qtf[i];
        v[j] = sum / diag[pivots[j]];
    }
    const double gradient_norm = v.norm();
    double upper = gradient_norm / delta;
    if (upper == 0.0) upper = kDwarf / std::min(delta, 0.1);

    lambda = std::max(lambda, lower);
    lambda = std::min(lambda, upper);
    if (lambda == 0.0) lambda = gradient_norm / dz_norm;

    for (;;) {
        ++iterations;
        if (lambda == 0.0) lambda = std::max(kDwarf, 0.001 * upper);
        const double root = std::sqrt(lambda);
        for (int j = 0; j < n; ++j) v[j] = root * diag[j];
        _damped_solve(r, pivots, v, qtf, z, work.s_diag, work.rhs);
        for (int j = 0; j < n; ++j) dz[j] = diag[j] * z[j];
        dz_norm = dz.norm();
        const double phi_before = phi;
        phi = dz_norm - delta;
        // Accept when within 10%, when φ is negative and not increasing with the lower bound
        // still 0 (the solution is λ ≈ 0), or after 10 iterations.
        if (std::abs(phi) <= 0.1 * delta ||
            (lower == 0.0 && phi <= phi_before && phi_before < 0.0) || iterations == 10)
            break;
        // Newton correction −φ/φ' from the triangle S of the damped system.
        for (int j = 0; j < n; ++j) {
            const int l = pivots[j];
            v[j] = diag[l] * (dz[l] / dz_norm);
        }
        for (int j = 0; j < n; ++j) {
            v[j] /= work.s_diag[j];
            const double t = v[j];
            for (int i = j + 1; i < n; ++i) v[i] -= r(i, j) * t;
        }
        const double t = v.norm();
        const double correction = ((phi / delta) / t) / t;
        if (phi > 0.0) lower = std::max(lower, lambda);
        if (phi < 0.0) upper = std::min(upper, lambda);
        lambda = std::max(lower, lambda + correction);
    }
}

}  // namespace vx::numeric::detail

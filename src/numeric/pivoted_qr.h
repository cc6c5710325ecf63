#pragma once
// Householder QR with column pivoting (MINPACK's qrfac), shared by Levenberg–Marquardt and the
// trust-region reflective solver.
#include <Eigen/Core>

namespace vx::numeric::detail {

// Householder QR with column pivoting of a (m x n, m >= n) in place: a P = Q R, column j of R
// belonging to original column ipvt[j]; rdiag is R's diagonal (its strict upper triangle is left
// in a), acnorm the norms of the original columns, wa workspace of n.
void _pivoted_qr(Eigen::MatrixXd& a, Eigen::VectorXi& ipvt, Eigen::VectorXd& rdiag,
                 Eigen::VectorXd& acnorm, Eigen::VectorXd& wa);
// b ← Qᵀ b with the reflectors _pivoted_qr left in a.
void _apply_qt(const Eigen::MatrixXd& a, Eigen::VectorXd& b);

}  // namespace vx::numeric::detail

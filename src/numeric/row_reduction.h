#pragma once
// Reductions of a tall least-squares system to its n x n triangular factor, block by block of
// rows and side by side on the shared pool: R and (Qᵀb)[0:n] are all a step of Levenberg–
// Marquardt or of the trust-region solver needs, at n x n cost once they are known.
#include <Eigen/Core>

#include "numeric/least_squares.h"

namespace vx::numeric::detail {

// Reduces a tall a (m x n, m > n) to its triangular factor a = Q R by Householder reflections
// over blocks of rows: r receives the n x n upper-triangular R and qtb the first n entries of
// Qᵀ b. Any factorisation that only needs RᵀR and (Qᵀb)[0:n] can then run on r at n x n cost.
// a and b are used as workspace and overwritten. Worth it (and used) only for many rows:
// kCompressRows and up.
constexpr int kCompressRows = 64;
void _compress_tall(Eigen::MatrixXd& a, Eigen::VectorXd& b, Eigen::MatrixXd& r,
                    Eigen::VectorXd& qtb);

// Through the problem's jacobian_rows, the n x n triangular factor R of J(p) = Q R with
// qtr = (Qᵀ r)[0:n] (up to the signs of R's rows), without forming J or r: blocks of rows are
// evaluated and reduced while in the first-level cache, runs of blocks side by side. The
// triangle comes from the Gram matrix of [J | r] while J's columns are well apart, otherwise
// from Householder reflections as in _compress_tall; `householder` says which, and is updated
// for the next call with the same problem (the columns drift slowly from step to step, and a
// Gram pass that turns out too ill-conditioned costs a second evaluation of the rows).
// Returns ||r(p)||.
double _factor_rows(const Problem& problem, const double* p, Eigen::MatrixXd& R,
                    Eigen::VectorXd& qtr, bool& householder);

}  // namespace vx::numeric::detail

#pragma once
// The Levenberg–Marquardt step of Moré (1978), §§4–5: for a bound Δ on the scaled step, the
// parameter λ ≥ 0 and the step p solving
//     min ‖J p + f‖² + λ ‖D p‖²
// with ‖D p‖ close to Δ, from the pivoted QR of J (MINPACK's lmpar and qrsolv).
#include <Eigen/Core>

namespace vx::numeric::detail {

// The pivoted QR factors J P = Q R that a step needs.
struct PivotedTriangle {
    // n x n: R in the upper triangle. Below the diagonal the step keeps the triangle of the
    // damped system it solved last (R itself is left as it is).
    Eigen::MatrixXd R;
    Eigen::VectorXi pivots;  // column j of R belongs to parameter pivots[j]
};

// Workspace of _lm_parameter, n entries each, reused from step to step.
struct LmStepWork {
    Eigen::VectorXd s_diag;     // diagonal of the damped system's triangle S
    Eigen::VectorXd direction;  // Newton directions of the secular equation, the gradient
    Eigen::VectorXd scaled;     // D z
    Eigen::VectorXd rhs;        // right-hand side of the damped solve
    explicit LmStepWork(int n) : s_diag(n), direction(n), scaled(n), rhs(n) {}
};

// Finds λ = lambda ≥ 0 (its value on entry is the first guess) such that the solution z of
//     (JᵀJ + λ DᵀD) z = Jᵀf,  i.e.  min ‖ [J; √λ D] z − [f; 0] ‖,
// has ‖D z‖ within 10 % of delta, or λ = 0 when the Gauss–Newton step is already inside the
// region; z is the Levenberg–Marquardt step negated. qtf holds (Qᵀf)[0:n], diag is D by
// parameter.
void _lm_parameter(PivotedTriangle& qr, const Eigen::VectorXd& diag, const Eigen::VectorXd& qtf,
                   double delta, double& lambda, Eigen::VectorXd& z, LmStepWork& work);

}  // namespace vx::numeric::detail

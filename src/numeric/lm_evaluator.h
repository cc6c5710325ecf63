#pragma once
// The evaluations of a Levenberg–Marquardt run: the current point's residual norm and
// linearisation, and trial points, whichever way the problem gives its values.
#include <Eigen/Core>
#include <limits>

#include "numeric/least_squares_internal.h"

namespace vx::numeric::detail {

// The loop sees ‖f‖ at the current point and at a trial point, and at the current point a
// matrix whose pivoted QR is that of J, with the vector that the QR's Qᵀ turns into (Qᵀf)[0:n].
// How they are obtained depends on the problem:
//  - residuals only: J by forward differences around f at each new point;
//  - an exact Jacobian: the first trial point of an iteration, usually accepted, is evaluated
//    together with its Jacobian, so that an accepted trial needs no evaluation of its own for
//    the next linearisation (evaluations are counted as without this);
//  - a tall problem that gives its Jacobian by rows: J and f are never formed; evaluating a
//    point with its Jacobian gives ‖f‖ and the triangle R of J = Q R with (Qᵀf)[0:n] directly.
// A tall J (kCompressRows rows and up) is reduced to its n x n triangle before the pivoted QR: it
// has the same column norms and the same pivoted QR, and only (Qᵀf)[0:n] is ever used.
class LmEvaluator {
  public:
    LmEvaluator(const Problem& problem, int max_evaluations, int jacobian_cost);

    // f at the start x (with the Jacobian when it is exact); false when not finite.
    bool start(const Eigen::VectorXd& x);
    // The Jacobian at the current point x, then jacobian_for_qr() and residuals_for_qr();
    // false when it is not finite.
    bool linearise(const Eigen::VectorXd& x);
    // J or its triangle, to be factorised in place by _pivoted_qr.
    Eigen::MatrixXd& jacobian_for_qr() { return qr_matrix_; }
    // f, or (Qᵀf)[0:n] beside the triangle: _apply_qt turns it into (Qᵀf)[0:n].
    Eigen::VectorXd& residuals_for_qr() { return qr_rhs_; }

    // ‖f(x)‖ at a trial point, +inf where f is not finite. with_jacobian says that the trial
    // is likely to be accepted and is worth evaluating with its Jacobian (done only when the
    // Jacobian is exact).
    double trial(const Eigen::VectorXd& x, bool with_jacobian);
    // The last trial becomes the current point.
    void accept();

    double fnorm() const { return fnorm_; }
    double cost() const;  // ½ ‖f‖² at the current point
    // The Jacobian at the current point x, evaluated anew.
    const Eigen::MatrixXd& jacobian_at(const Eigen::VectorXd& x);

    int evaluations() const { return ev_.evaluations(); }
    int jacobian_evaluations() const { return ev_.jacobian_evaluations(); }
    bool exhausted() const { return ev_.exhausted(); }

  private:
    Evaluator ev_;
    const int m_, n_;
    const bool exact_;            // the problem has an exact Jacobian
    const bool by_rows_;          // ... and is tall and gives it by rows: no J or f is formed
    bool have_jacobian_ = false;  // the current point's Jacobian was evaluated with it
    bool trial_with_jacobian_ = false;

    double fnorm_ = std::numeric_limits<double>::quiet_NaN();
    double trial_fnorm_ = fnorm_;
    Eigen::VectorXd f_, trial_f_;  // residuals (by rows: only at trials without Jacobian)
    Eigen::MatrixXd J_, trial_J_;  // the Jacobian (not by rows)
    // By rows, the current point's triangle and (Qᵀf)[0:n] are evaluated straight into
    // qr_matrix_ and qr_rhs_; a trial's wait in trial_R_ and trial_qtf_.
    Eigen::MatrixXd qr_matrix_, trial_R_;
    Eigen::VectorXd qr_rhs_, trial_qtf_;
    Eigen::VectorXd work_;  // f, reduced with a tall J
};

}  // namespace vx::numeric::detail

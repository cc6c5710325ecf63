#include "numeric/lm_evaluator.h"

#include <cmath>
#include <limits>

namespace vx::numeric::detail {

LmEvaluator::LmEvaluator(const Problem& problem, int max_evaluations, int jacobian_cost)
    : ev_(problem, max_evaluations, jacobian_cost),
      m_(problem.n_residuals),
      n_(problem.n_params),
      exact_(static_cast<bool>(problem.jacobian)),
      by_rows_(exact_ && static_cast<bool>(problem.jacobian_rows) && m_ >= kCompressRows &&
               m_ > n_) {
    if (!by_rows_) J_.resize(m_, n_);
}

bool LmEvaluator::start(const Eigen::VectorXd& x) {
    // With an exact Jacobian the start is evaluated together with its Jacobian (counted as the
    // residual evaluation it replaces, the Jacobian as usual once its residuals are finite).
    const bool ok = !exact_    ? ev_.residuals(x, f_)
                    : by_rows_ ? ev_.factored(x, fnorm_, qr_matrix_, qr_rhs_, true)
                               : ev_.trial_with_jacobian(x, f_, J_);
    if (!ok) return false;
    have_jacobian_ = exact_;
    if (!by_rows_) fnorm_ = f_.norm();
    return true;
}

bool LmEvaluator::linearise(const Eigen::VectorXd& x) {
    bool ok;
    if (by_rows_)
        ok = have_jacobian_ ? ev_.adopt_factored(qr_matrix_, qr_rhs_)
                            : ev_.factored(x, fnorm_, qr_matrix_, qr_rhs_, false);
    else
        ok = have_jacobian_ ? ev_.adopt_jacobian(J_) : ev_.jacobian(x, f_, J_);
    if (!ok) return false;
    have_jacobian_ = false;
    if (by_rows_) return true;  // qr_matrix_ and qr_rhs_ hold R and (Qᵀf)[0:n] already
    fnorm_ = f_.norm();
    // J is reduced in place: it is not needed again before the next evaluation.
    if (m_ >= kCompressRows && m_ > n_) {
        work_ = f_;
        _compress_tall(J_, work_, qr_matrix_, qr_rhs_);
    } else {
        qr_matrix_ = J_;
        qr_rhs_ = f_;
    }
    return true;
}

double LmEvaluator::trial(const Eigen::VectorXd& x, bool with_jacobian) {
    // A step predicted to end the search is not evaluated with its Jacobian: the Jacobian would
    // most likely not be used.
    trial_with_jacobian_ = exact_ && with_jacobian;
    bool finite;
    if (!trial_with_jacobian_)
        finite = ev_.residuals(x, trial_f_);
    else if (by_rows_)
        finite = ev_.factored(x, trial_fnorm_, trial_R_, trial_qtf_, true);
    else
        finite = ev_.trial_with_jacobian(x, trial_f_, trial_J_);
    if (!finite)
        trial_fnorm_ = std::numeric_limits<double>::infinity();
    else if (!(trial_with_jacobian_ && by_rows_))
        trial_fnorm_ = trial_f_.norm();
    return trial_fnorm_;
}

void LmEvaluator::accept() {
    f_.swap(trial_f_);
    if (trial_with_jacobian_) {
        if (by_rows_) {
            qr_matrix_.swap(trial_R_);
            qr_rhs_.swap(trial_qtf_);
        } else {
            J_.swap(trial_J_);
        }
        have_jacobian_ = true;
    }
    fnorm_ = trial_fnorm_;
}

double LmEvaluator::cost() const {
    return by_rows_ ? 0.5 * fnorm_ * fnorm_ : 0.5 * f_.squaredNorm();
}

const Eigen::MatrixXd& LmEvaluator::jacobian_at(const Eigen::VectorXd& x) {
    Eigen::VectorXd r = f_;
    ev_.jacobian(x, r, J_);
    return J_;
}

}  // namespace vx::numeric::detail

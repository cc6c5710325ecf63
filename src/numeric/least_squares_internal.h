#pragma once
// Shared machinery of the least-squares solvers: counted evaluations with finiteness checks, the
// forward-difference Jacobian, and (through the headers below) the pivoted QR and the
// reductions of tall systems. Not part of the public interface.
#include <Eigen/Core>

#include "numeric/least_squares.h"
#include "numeric/pivoted_qr.h"
#include "numeric/row_reduction.h"

namespace vx::numeric::detail {

class Evaluator {
  public:
    Evaluator(const Problem& problem, int max_evaluations, int jacobian_cost = 0)
        : problem_(problem), max_evaluations_(max_evaluations), jacobian_cost_(jacobian_cost) {}

    // r(p); returns false when a value is not finite.
    bool residuals(const Eigen::VectorXd& p, Eigen::VectorXd& r);
    // r(p) and J(p). With an exact Jacobian both come from one call; otherwise J is built by
    // forward differences around the given r, whose steps stay inside [lower, upper] when
    // those are given. Returns false when J (or r) is not finite.
    bool jacobian(const Eigen::VectorXd& p, Eigen::VectorXd& r, Eigen::MatrixXd& J,
                  const Eigen::VectorXd* lower = nullptr, const Eigen::VectorXd* upper = nullptr);

    // r(p) and J(p) at a trial point, from the exact Jacobian, counted as a residual
    // evaluation only; returns false when r is not finite. J is counted, and checked, by
    // adopt_jacobian once the point is accepted.
    bool trial_with_jacobian(const Eigen::VectorXd& p, Eigen::VectorXd& r, Eigen::MatrixXd& J);
    // Counts a Jacobian from trial_with_jacobian as evaluated; returns false when it is not
    // finite.
    bool adopt_jacobian(const Eigen::MatrixXd& J);

    // ||r(p)|| and the triangular factor R of J(p) with (Qᵀr)[0:n] (see _factor_rows), from
    // the problem's jacobian_rows. As a trial it is counted as a residual evaluation and only
    // the norm is checked; otherwise as a Jacobian, with R and qtr checked too.
    bool factored(const Eigen::VectorXd& p, double& rnorm, Eigen::MatrixXd& R, Eigen::VectorXd& qtr,
                  bool trial);
    // Counts a factor from a trial as a Jacobian evaluated; false when it is not finite.
    bool adopt_factored(const Eigen::MatrixXd& R, const Eigen::VectorXd& qtr);

    // Residual evaluations, plus jacobian_cost per exact Jacobian.
    int evaluations() const { return evaluations_; }
    int jacobian_evaluations() const { return jacobian_evaluations_; }
    bool exhausted() const { return evaluations_ >= max_evaluations_; }
    int max_evaluations() const { return max_evaluations_; }

  private:
    // An exact Jacobian evaluated: counted, and charged jacobian_cost evaluations.
    void _count_jacobian() {
        ++jacobian_evaluations_;
        evaluations_ += jacobian_cost_;
    }

    const Problem& problem_;
    int max_evaluations_;
    int jacobian_cost_;
    int evaluations_ = 0;
    int jacobian_evaluations_ = 0;
    bool householder_ = false;  // how _factor_rows reduces this problem's rows next
};

Summary levenberg_marquardt(const Problem& problem, const Eigen::VectorXd& p0,
                            const Options& options, int max_evaluations);
Summary trust_region_reflective(const Problem& problem, const Eigen::VectorXd& p0,
                                const Eigen::VectorXd& lower, const Eigen::VectorXd& upper,
                                const Options& options, int max_evaluations);

}  // namespace vx::numeric::detail

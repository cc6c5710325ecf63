#pragma once
// Nonlinear least squares: Levenberg–Marquardt (unbounded, MINPACK-style scaling and tests)
// and trust-region reflective (box bounds, Branch, Coleman and Li 1999).
#include <Eigen/Core>
#include <functional>
#include <string>
#include <vector>

namespace vx::numeric {

enum class Method { LevenbergMarquardt, TrustRegionReflective };

// A problem of m residuals in n parameters.
struct Problem {
    int n_params = 0;
    int n_residuals = 0;
    // r(p): writes n_residuals values into r.
    std::function<void(const double* p, double* r)> residuals;
    // Optional exact Jacobian (n_residuals x n_params) together with r(p); when empty the
    // solver differentiates residuals by forward differences.
    std::function<void(const double* p, double* r, Eigen::MatrixXd& J)> jacobian;
};

struct Options {
    Method method = Method::LevenbergMarquardt;
    // Box bounds, used by TrustRegionReflective only; empty means unbounded. -inf/+inf allowed.
    std::vector<double> lower, upper;
    // Cap on residual evaluations (Jacobian evaluations count as one each); 0 chooses
    // 100 * (n_params + 1) as scipy's curve_fit does for LM and 100 * n_params for TRF.
    int max_evaluations = 0;
    double ftol = 1e-8;  // relative reduction of the cost
    double xtol = 1e-8;  // relative change of the parameters
    double gtol = 1e-8;  // scaled gradient
};

enum class Status {
    Converged,         // one of ftol, xtol or gtol was met
    MaxEvaluations,    // the evaluation cap was reached first
    NonFinite,         // residuals or Jacobian became NaN or infinite
    TooFewResiduals,   // more parameters than residuals
    InvalidOptions,    // bad bounds, start outside the bounds, bad tolerances
};

struct Summary {
    Status status = Status::InvalidOptions;
    Eigen::VectorXd params;  // best parameters found
    double cost = 0;         // 0.5 * sum of squared residuals at params
    int evaluations = 0;
    int iterations = 0;
    std::string message;     // English, for diagnostics and tests
    bool success() const { return status == Status::Converged; }
};

Summary least_squares(const Problem& problem, const Eigen::VectorXd& p0,
                      const Options& options = {});

}  // namespace vx::numeric

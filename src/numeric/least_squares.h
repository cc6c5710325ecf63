#pragma once
// Nonlinear least squares: Levenberg–Marquardt (unbounded, MINPACK-style scaling and tests)
// and trust-region reflective (box bounds, Branch, Coleman and Li 1999).
#include <Eigen/Core>
#include <cmath>
#include <functional>
#include <limits>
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
    // Optional exact Jacobian ∂r/∂p (n_residuals x n_params) together with r(p); when empty
    // the solver differentiates residuals by forward differences. J arrives sized m x n.
    // Exceptions thrown by either function propagate out of least_squares().
    std::function<void(const double* p, double* r, Eigen::MatrixXd& J)> jacobian;
    // Optional, beside `jacobian`: rows [start, start + count) of r and J, with r pointing at
    // row start of the residuals and J (count x n_params, column-major, leading dimension ldj)
    // a block of its own. Levenberg–Marquardt then evaluates a tall Jacobian block by block
    // straight into its factorisation, blocks side by side on the shared pool, and never holds
    // all of J.
    std::function<void(const double* p, Eigen::Index start, Eigen::Index count, double* r,
                       double* J, Eigen::Index ldj)>
        jacobian_rows;
};

struct Options {
    Method method = Method::LevenbergMarquardt;
    // Box bounds, used by TrustRegionReflective only; empty means unbounded. -inf/+inf allowed.
    // Levenberg–Marquardt rejects finite bounds (InvalidOptions).
    std::vector<double> lower, upper;
    // Cap on residual evaluations. Exact Jacobian evaluations are charged jacobian_cost each
    // (they are also reported in Summary::jacobian_evaluations); a forward-difference Jacobian
    // counts its n_params residual evaluations. 0 chooses 100 * (n_params + 1) for LM, as MINPACK's
    // lmder does under scipy, and 100 * n_params for TRF.
    int max_evaluations = 0;
    // How many evaluations an exact Jacobian is charged against max_evaluations: 0 (the
    // default) does not count it, as MINPACK's lmder; n_params charges what a forward-difference
    // Jacobian would cost, so a run that cannot converge stops after comparable work.
    int jacobian_cost = 0;
    double ftol = 1e-8;  // relative reduction of the cost
    double xtol = 1e-8;  // relative change of the parameters
    double gtol = 1e-8;  // scaled gradient
    // Characteristic scale of each parameter (n_params positive values). Empty scales by the
    // Jacobian's column norms, updated as they grow (MINPACK mode 1; scipy's x_scale='jac').
    std::vector<double> x_scale;
    // Keep the Jacobian at the solution in Summary::jacobian (needed for covariance()).
    bool keep_jacobian = false;
    // Levenberg–Marquardt with an ftol tighter than MINPACK's default (kMinpackTolerance): once
    // a step taken meets MINPACK's ftol test at that default, where lmder would stop, the run
    // refines towards the tight tolerances for at most this many further accepted steps, then
    // stops converged ('s') at the best point found; reaching the evaluation cap after that
    // point is convergence too. A sum of squares that keeps creeping down along a valley whose
    // infimum lies at infinite parameters (a second peak as wide as a constant offset) never
    // meets tight tests, while near an ordinary minimum they are met within a few steps.
    // 0: no limit (the tolerances alone decide).
    int refine_steps = 0;
};

// MINPACK's default ftol and xtol as scipy passes them (leastsq, curve_fit), about √ε.
inline constexpr double kMinpackTolerance = 1.49012e-8;

// The tolerances (ftol = xtol = gtol) of the program's library fits. They reach the certified
// values of every NIST StRD problem from both starts to more digits than a result prints (six);
// 1e-8 left some at three digits, for about 15 % fewer evaluations. Below machine precision a
// run ends as converged ('e') when no further reduction is possible.
inline constexpr double kResultTolerance = 1e-15;
// The tolerance for a fit of m residuals: kResultTolerance, raised on long series to the
// rounding noise of their sum of squares (about eps·sqrt(m)); below that no step can be judged
// and a fit of 300000 points would run to its evaluation cap instead of converging.
inline double result_tolerance(long long m) {
    const double noise = std::numeric_limits<double>::epsilon() * std::sqrt(double(m));
    return noise > kResultTolerance ? noise : kResultTolerance;
}

// The refinement steps (Options::refine_steps) of the library fits. On the NIST problems the
// tight tests are met at most six steps after MINPACK's; a sum of squares still falling after
// thirty lies in a valley without a minimum, and its further fall is below ε·‖f‖² per step.
inline constexpr int kResultRefineSteps = 30;

enum class Status {
    Converged,        // one of ftol, xtol or gtol was met (or no further reduction possible)
    MaxEvaluations,   // the evaluation cap was reached first
    NonFinite,        // residuals or Jacobian NaN or infinite at the start or at an accepted
                      // point (a trial step into such values is rejected and the step shrunk)
    TooFewResiduals,  // more parameters than residuals
    InvalidOptions,   // bad bounds, start outside the bounds, bad tolerances
};

struct Summary {
    Status status = Status::InvalidOptions;
    Eigen::VectorXd params;  // best parameters found
    double cost = 0;         // 0.5 * sum of squared residuals at params
    int evaluations = 0;     // residual evaluations (see Options::max_evaluations)
    int jacobian_evaluations = 0;
    int iterations = 0;
    // Which test stopped a converged run: 'f' (ftol), 'x' (xtol), 'b' (both), 'g' (gtol),
    // 'e' (the tolerances are below machine precision: no further reduction possible), '0'
    // (zero residuals), 's' (settled to MINPACK's tests, refinement stopped: see
    // Options::refine_steps), or 0 when not converged.
    char converged_by = 0;
    std::string message;       // English, for diagnostics and tests
    Eigen::MatrixXd jacobian;  // at params, when Options::keep_jacobian
    // An n x n factor R with RᵀR = JᵀJ at params, where the solver had one anyway (a tall
    // problem solved through jacobian_rows by trust-region reflective); else empty.
    Eigen::MatrixXd jacobian_factor;
    bool success() const { return status == Status::Converged; }
};

Summary least_squares(const Problem& problem, const Eigen::VectorXd& p0,
                      const Options& options = {});

// Covariance of the parameters as curve_fit estimates it without sigma: the pseudo-inverse of
// JᵀJ (singular values below eps·max(m, n)·s_max dropped) times 2·cost / (m − n). Needs a
// summary made with keep_jacobian, or one with a jacobian_factor; infinite entries when m <= n
// or neither was kept.
// With absolute_sigma the residuals are already divided by known standard deviations and the
// pseudo-inverse is the covariance itself (curve_fit's absolute_sigma=True).
Eigen::MatrixXd covariance(const Summary& summary, int n_residuals, bool absolute_sigma = false);
// The same from a Jacobian J (m x n) of residuals whose sum of squares is sum_squares.
Eigen::MatrixXd covariance(const Eigen::MatrixXd& J, double sum_squares, bool absolute_sigma);
// The same at the parameters p of a problem with an exact Jacobian, evaluated there once; a tall
// problem with jacobian_rows is reduced block by block to its triangle without forming J. The
// residuals' sum of squares at p goes to sum_squares.
Eigen::MatrixXd covariance(const Problem& problem, const Eigen::VectorXd& p, bool absolute_sigma,
                           double& sum_squares);

}  // namespace vx::numeric

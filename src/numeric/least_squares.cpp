/*
 * Checks a least-squares problem and its options, hands it to one of two solvers, and turns the
 * Jacobian at a solution into a parameter covariance. The Evaluator methods wrap the problem's
 * callbacks: each one counts its work and reports through its return value whether the numbers are
 * finite. Trial evaluations and the later adoption of their Jacobian are separate calls, so a
 * rejected trial is charged as a residual evaluation alone. The covariance overloads all end in
 * one helper that accepts either a full Jacobian or its triangular factor.
 */
#include "numeric/least_squares.h"

#include <fmt/format.h>

#include <Eigen/SVD>
#include <cmath>
#include <limits>

#include "numeric/least_squares_internal.h"
#include "numeric/statistics.h"

namespace vx::numeric {

namespace detail {

namespace {
template <class M>
bool _all_finite(const M& a) {
    return all_finite(a.data(), a.size());
}
}  // namespace

// The evaluation is counted before the result is inspected, so a point with non-finite residuals
// uses up the budget too.
bool Evaluator::residuals(const Eigen::VectorXd& p, Eigen::VectorXd& r) {
    r.resize(problem_.n_residuals);
    ++evaluations_;
    problem_.residuals(p.data(), r.data());
    return _all_finite(r);
}

// Gets r and J from a single call of the exact Jacobian, but counts it as a residual evaluation
// and tests only r. If the point is kept, adopt_jacobian must follow to count J and test it.
// Requires problem_.jacobian to be set.
bool Evaluator::trial_with_jacobian(const Eigen::VectorXd& p, Eigen::VectorXd& r,
                                    Eigen::MatrixXd& J) {
    const int m = problem_.n_residuals, n = problem_.n_params;
    if (J.rows() != m || J.cols() != n) J.resize(m, n);
    r.resize(m);
    ++evaluations_;
    problem_.jacobian(p.data(), r.data(), J);
    return _all_finite(r);
}

bool Evaluator::adopt_jacobian(const Eigen::MatrixXd& J) {
    _count_jacobian();
    return _all_finite(J);
}

// The counterpart of the two methods above for a Jacobian reduced straight to R and qtr. As a
// trial it counts one evaluation and vouches only for rnorm, leaving R and qtr to adopt_factored;
// otherwise it counts a Jacobian and tests all three.
bool Evaluator::factored(const Eigen::VectorXd& p, double& rnorm, Eigen::MatrixXd& R,
                         Eigen::VectorXd& qtr, bool trial) {
    if (trial)
        ++evaluations_;
    else
        _count_jacobian();
    rnorm = _factor_rows(problem_, p.data(), R, qtr, householder_);
    return std::isfinite(rnorm) && (trial || (_all_finite(R) && _all_finite(qtr)));
}

bool Evaluator::adopt_factored(const Eigen::MatrixXd& R, const Eigen::VectorXd& qtr) {
    _count_jacobian();
    return _all_finite(R) && _all_finite(qtr);
}

// The role of r depends on the branch: an exact Jacobian overwrites it, while forward differences
// read it, so without one the caller must already have the residuals at p in r.
bool Evaluator::jacobian(const Eigen::VectorXd& p, Eigen::VectorXd& r, Eigen::MatrixXd& J,
                         const Eigen::VectorXd* lower, const Eigen::VectorXd* upper) {
    const int m = problem_.n_residuals, n = problem_.n_params;
    if (J.rows() != m || J.cols() != n) J.resize(m, n);
    if (problem_.jacobian) {
        r.resize(m);
        _count_jacobian();
        problem_.jacobian(p.data(), r.data(), J);
        return _all_finite(r) && _all_finite(J);
    }
    // Forward differences with the relative step sqrt(eps) * |p| (sqrt(eps) at p = 0, as
    // MINPACK's fdjac2), turned back when it would leave the box. A step of sqrt(eps) * max(1, |p|)
    // would be 12 % of a parameter of 1e-7 and leave it two digits.
    const double root_eps = std::sqrt(std::numeric_limits<double>::epsilon());
    Eigen::VectorXd q = p, rq(m);
    for (int j = 0; j < n; ++j) {
        double h = root_eps * (p[j] != 0.0 ? std::abs(p[j]) : 1.0);
        if (p[j] < 0) h = -h;
        // A parameter of 3 with upper bound 3 gets h of about 4.5e-8, which would cross the bound,
        // so the step becomes negative. The lower bound is tested last and therefore wins if the
        // box is narrower than the step.
        if (upper && p[j] + h > (*upper)[j]) h = -std::abs(h);
        if (lower && p[j] + h < (*lower)[j]) h = std::abs(h);
        q[j] = p[j] + h;
        h = q[j] - p[j];  // the step actually represented
        ++evaluations_;
        problem_.residuals(q.data(), rq.data());
        J.col(j) = (rq - r) / h;
        // Restores the exact value, so the next column again differs from p in one coordinate
        // only.
        q[j] = p[j];
    }
    // Incremented directly, without _count_jacobian, because the n difference evaluations were
    // already counted in the loop.
    ++jacobian_evaluations_;
    return _all_finite(J);
}

}  // namespace detail

namespace {

Summary _invalid(Status status, std::string message) {
    Summary s;
    s.status = status;
    s.message = std::move(message);
    return s;
}

// Written as a negated comparison so that NaN is rejected along with negative values; zero is
// accepted.
bool _bad_tolerance(double t) {
    return !(t >= 0.0) || std::isinf(t);
}

}  // namespace

// Bad input comes back as a Summary with a status and message, before any callback has run. The
// order of the checks matters: n and the vector sizes are established first, since later loops
// index by them.
Summary least_squares(const Problem& problem, const Eigen::VectorXd& p0, const Options& options) {
    const int n = problem.n_params, m = problem.n_residuals;
    if (n <= 0)
        return _invalid(Status::InvalidOptions, fmt::format("n_params = {} must be positive", n));
    if (!problem.residuals)
        return _invalid(Status::InvalidOptions, "the problem has no residual function");
    if (p0.size() != n)
        return _invalid(Status::InvalidOptions,
                        fmt::format("the start has {} values for n_params = {}", p0.size(), n));
    // Equality passes: m = n can be solved, though covariance() then reports infinite entries for
    // lack of degrees of freedom.
    if (m < n)
        return _invalid(Status::TooFewResiduals,
                        fmt::format("n_residuals = {} is less than n_params = {}", m, n));
    if (!p0.allFinite()) return _invalid(Status::InvalidOptions, "the start is not finite");
    if (options.max_evaluations < 0)
        return _invalid(Status::InvalidOptions,
                        fmt::format("max_evaluations = {} is negative", options.max_evaluations));
    if (options.jacobian_cost < 0)
        return _invalid(Status::InvalidOptions,
                        fmt::format("jacobian_cost = {} is negative", options.jacobian_cost));
    if (_bad_tolerance(options.ftol))
        return _invalid(Status::InvalidOptions, fmt::format("ftol = {} is invalid", options.ftol));
    if (_bad_tolerance(options.xtol))
        return _invalid(Status::InvalidOptions, fmt::format("xtol = {} is invalid", options.xtol));
    if (_bad_tolerance(options.gtol))
        return _invalid(Status::InvalidOptions, fmt::format("gtol = {} is invalid", options.gtol));
    if (!options.x_scale.empty()) {
        if (static_cast<int>(options.x_scale.size()) != n)
            return _invalid(
                Status::InvalidOptions,
                fmt::format("x_scale has {} values for n_params = {}", options.x_scale.size(), n));
        for (int j = 0; j < n; ++j)
            if (!(options.x_scale[j] > 0.0) || std::isinf(options.x_scale[j]))
                return _invalid(Status::InvalidOptions,
                                fmt::format("x_scale[{}] = {} must be positive and finite", j,
                                            options.x_scale[j]));
    }

    const double inf = std::numeric_limits<double>::infinity();
    Eigen::VectorXd lower = Eigen::VectorXd::Constant(n, -inf);
    Eigen::VectorXd upper = Eigen::VectorXd::Constant(n, inf);
    // Both sizes must be verified before the Map calls below, which read n values from the raw
    // pointers without checking.
    for (const auto* b : {&options.lower, &options.upper}) {
        if (!b->empty() && static_cast<int>(b->size()) != n)
            return _invalid(Status::InvalidOptions,
                            fmt::format("{} bounds has {} values for n_params = {}",
                                        b == &options.lower ? "lower" : "upper", b->size(), n));
    }
    if (!options.lower.empty()) lower = Eigen::Map<const Eigen::VectorXd>(options.lower.data(), n);
    if (!options.upper.empty()) upper = Eigen::Map<const Eigen::VectorXd>(options.upper.data(), n);
    bool bounded = false;
    for (int j = 0; j < n; ++j) {
        // An infinite bound is allowed only on its open side; a lower bound of +inf or an upper
        // bound of -inf would leave no finite value to choose.
        if (std::isnan(lower[j]) || std::isnan(upper[j]) || lower[j] == inf || upper[j] == -inf)
            return _invalid(
                Status::InvalidOptions,
                fmt::format("bounds of parameter {} are invalid: [{}, {}]", j, lower[j], upper[j]));
        // Equal bounds are refused as well, so a parameter cannot be held fixed by setting lower =
        // upper.
        if (!(lower[j] < upper[j]))
            return _invalid(Status::InvalidOptions,
                            fmt::format("lower bound {} of parameter {} is not below its upper "
                                        "bound {}",
                                        lower[j], j, upper[j]));
        if (p0[j] < lower[j] || p0[j] > upper[j])
            return _invalid(Status::InvalidOptions,
                            fmt::format("the start {} of parameter {} is outside its bounds "
                                        "[{}, {}]",
                                        p0[j], j, lower[j], upper[j]));
        // Only a finite bound counts, so bound vectors filled with -inf and +inf still allow
        // Levenberg-Marquardt.
        bounded = bounded || std::isfinite(lower[j]) || std::isfinite(upper[j]);
    }

    if (options.method == Method::LevenbergMarquardt) {
        if (bounded)
            return _invalid(Status::InvalidOptions,
                            "Levenberg-Marquardt does not support bounds; use "
                            "TrustRegionReflective");
        // For n = 3 the default cap is 400 evaluations here and 300 for the trust-region solver
        // below.
        const int cap = options.max_evaluations > 0 ? options.max_evaluations : 100 * (n + 1);
        return detail::levenberg_marquardt(problem, p0, options, cap);
    }
    const int cap = options.max_evaluations > 0 ? options.max_evaluations : 100 * n;
    return detail::trust_region_reflective(problem, p0, lower, upper, options, cap);
}

namespace {

// The covariance from any F (k x n, k >= n) with FᵀF = JᵀJ for a J of m rows: F's singular
// values and right singular vectors are J's.
Eigen::MatrixXd _covariance(const Eigen::MatrixXd& F, Eigen::Index m, double sum_squares,
                            bool absolute_sigma) {
    // The row count m comes separately because a triangular F has only n rows, while the degrees
    // of freedom and the rank threshold need the count of the original residuals.
    const Eigen::Index n = F.cols();
    const double inf = std::numeric_limits<double>::infinity();
    if (m <= n || n == 0 || F.rows() < n || !F.allFinite())
        return Eigen::MatrixXd::Constant(n, n, inf);
    // With 12 residuals, 2 parameters and a sum of squares of 5, the factor is 5 / 10 = 0.5.
    const double dof_scale = absolute_sigma ? 1.0 : sum_squares / static_cast<double>(m - n);
    const double eps_rank = std::numeric_limits<double>::epsilon() * std::max(m, n);
    if (F.rows() == n && F.isUpperTriangular(0.0)) {
        // A triangle surely of full rank needs no SVD: cond(R) is at most ||R||_F ||R⁻¹||_F, and
        // below 1/eps_rank no singular value falls under the threshold; then (RᵀR)⁻¹ = R⁻¹R⁻ᵀ.
        const Eigen::MatrixXd Rinv =
            F.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(n, n));
        const double bound = F.norm() * Rinv.norm();
        // A bound that is infinite or NaN, as from a zero on the diagonal, fails this comparison
        // and falls through to the SVD.
        if (bound < 1.0 / eps_rank) return Rinv * Rinv.transpose() * dof_scale;
    }
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(F, Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    // Singular values come sorted in decreasing order, so s[0] is the largest. For an all-zero F
    // the threshold is 0, and the strict comparison below still drops every direction.
    const double threshold = eps_rank * s[0];
    Eigen::VectorXd inv_s2 = Eigen::VectorXd::Zero(n);
    for (Eigen::Index i = 0; i < n; ++i)
        if (s[i] > threshold) inv_s2[i] = 1.0 / (s[i] * s[i]);
    const Eigen::MatrixXd& V = svd.matrixV();
    Eigen::MatrixXd pcov = V * inv_s2.asDiagonal() * V.transpose();
    // A direction the data do not fix has no finite variance (curve_fit reports inf) for the
    // parameters it moves; components of the unit vector at rounding level (below 1e-8) are
    // not taken for a move, or a parameter independent of the others would lose its variance
    // to the rounding of the factorisation.
    for (Eigen::Index i = 0; i < n; ++i)
        if (!(s[i] > threshold))
            for (Eigen::Index j = 0; j < n; ++j)
                if (!(std::abs(V(j, i)) <= 1e-8)) pcov(j, j) = inf;
    // Only diagonal entries were made infinite; the off-diagonal ones keep their pseudo-inverse
    // values. Two identical Jacobian columns, for example, give a null direction of about (0.71,
    // -0.71), so both of those parameters lose their variance.
    return pcov * dof_scale;
}

}  // namespace

// Prefers the full Jacobian and falls back on the factor. The factor's n x n shape says nothing
// about the residual count, so n_residuals must be the true one there. The cost is half the sum of
// squares, hence the doubling.
Eigen::MatrixXd covariance(const Summary& summary, int n_residuals, bool absolute_sigma) {
    const int n = static_cast<int>(summary.params.size());
    if (summary.jacobian.cols() == n && summary.jacobian.rows() == n_residuals)
        return covariance(summary.jacobian, 2.0 * summary.cost, absolute_sigma);
    if (summary.jacobian_factor.cols() == n && summary.jacobian_factor.rows() == n)
        return _covariance(summary.jacobian_factor, n_residuals, 2.0 * summary.cost,
                           absolute_sigma);
    return Eigen::MatrixXd::Constant(n, n, std::numeric_limits<double>::infinity());
}

Eigen::MatrixXd covariance(const Eigen::MatrixXd& J, double sum_squares, bool absolute_sigma) {
    const Eigen::Index m = J.rows(), n = J.cols();
    // Short, underdetermined or non-finite input skips the reduction; _covariance handles those
    // cases itself and returns infinities for the last two.
    if (m < detail::kCompressRows || m <= n || n == 0 || !J.allFinite())
        return _covariance(J, m, sum_squares, absolute_sigma);
    // A tall J goes to its triangular factor first, by blocks of rows: the SVD then runs at
    // n x n cost.
    Eigen::MatrixXd a = J, r;
    // The reduction also takes a right-hand side, but the covariance needs only the triangle, so
    // zeros go in and qtb is ignored.
    Eigen::VectorXd b = Eigen::VectorXd::Zero(m), qtb;
    detail::_compress_tall(a, b, r, qtb);
    return _covariance(r, m, sum_squares, absolute_sigma);
}

Eigen::MatrixXd covariance(const Problem& problem, const Eigen::VectorXd& p, bool absolute_sigma,
                           double& sum_squares) {
    const Eigen::Index m = problem.n_residuals, n = problem.n_params;
    // Row blocks are used only for a tall problem; in every other case the code below calls
    // problem.jacobian, which must then be set.
    if (problem.jacobian_rows && m >= detail::kCompressRows && m > n) {
        // Reflections, as for a J formed whole: the Gram matrix would square its condition.
        bool householder = true;
        Eigen::MatrixXd R;
        Eigen::VectorXd qtr;
        const double rnorm = detail::_factor_rows(problem, p.data(), R, qtr, householder);
        // The factorisation yields the residual norm, so squaring it gives the sum of squares
        // without a separate residual evaluation.
        sum_squares = rnorm * rnorm;
        return _covariance(R, m, sum_squares, absolute_sigma);
    }
    Eigen::MatrixXd J(m, n);
    Eigen::VectorXd r(m);
    problem.jacobian(p.data(), r.data(), J);
    sum_squares = r.squaredNorm();
    // The overload for a whole J may still compress it, so a tall problem without jacobian_rows
    // also avoids a full-height SVD.
    return covariance(J, sum_squares, absolute_sigma);
}

}  // namespace vx::numeric

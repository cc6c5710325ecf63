// Levenberg–Marquardt after Moré (1978), "The Levenberg–Marquardt algorithm: implementation and
// theory": QR factorisation with column pivoting of the Jacobian, variables scaled by the
// column norms, the Levenberg–Marquardt parameter found from the secular equation
// ‖D p(λ)‖ = Δ (lm_step.h), and the ftol/xtol/gtol tests of MINPACK's lmder.
#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/least_squares_internal.h"
#include "numeric/lm_evaluator.h"
#include "numeric/lm_step.h"

namespace vx::numeric::detail {

namespace {
constexpr double kEps = std::numeric_limits<double>::epsilon();
}  // namespace

Summary levenberg_marquardt(const Problem& problem, const Eigen::VectorXd& p0,
                            const Options& options, int max_evaluations) {
    const int n = problem.n_params;
    LmEvaluator ev(problem, max_evaluations, options.jacobian_cost);
    Eigen::VectorXd x = p0;      // the current point
    Eigen::VectorXd x_trial(n);  // x + p
    Eigen::VectorXd step(n);     // p
    Eigen::VectorXd r_step(n);   // R Pᵀ p, whose norm is ‖J p‖
    Eigen::VectorXd diag(n);     // D: the scale of each parameter
    Eigen::VectorXd column_norms(n), r_diagonal(n), qr_work(n);
    PivotedTriangle qr;
    qr.pivots.resize(n);
    LmStepWork step_work(n);
    int iter = 1;  // one more than the accepted steps
    // The accepted steps when a step first met MINPACK's ftol test at its default tolerance
    // (Options::refine_steps), or -1.
    int settled_at = -1;
    const bool refine_limited = options.refine_steps > 0 && options.ftol < kMinpackTolerance;

    Summary out;
    auto finish = [&](Status status, char by, const char* message) {
        out.status = status;
        out.converged_by = status == Status::Converged ? by : 0;
        out.params = x;
        out.iterations = iter - 1;
        out.evaluations = ev.evaluations();
        out.message = message;
        if (options.keep_jacobian && status != Status::NonFinite) out.jacobian = ev.jacobian_at(x);
        out.jacobian_evaluations = ev.jacobian_evaluations();
        out.cost = ev.cost();
        return out;
    };

    if (!ev.start(x)) return finish(Status::NonFinite, 0, "residuals are not finite at the start");

    const bool scale_by_columns = options.x_scale.empty();
    if (!scale_by_columns)
        for (int j = 0; j < n; ++j) diag[j] = 1.0 / options.x_scale[j];

    constexpr double factor = 100.0;  // the first Δ is factor · ‖D x₀‖
    double lambda = 0.0;              // the Levenberg–Marquardt parameter λ
    double delta = 0.0;               // Δ, the bound on ‖D p‖
    double x_norm = 0.0;              // ‖D x‖
    for (;;) {
        // J P = Q R at x, with qtf = (Qᵀf)[0:n].
        if (!ev.linearise(x)) return finish(Status::NonFinite, 0, "the Jacobian is not finite");
        Eigen::MatrixXd& a = ev.jacobian_for_qr();
        Eigen::VectorXd& qtf = ev.residuals_for_qr();
        _pivoted_qr(a, qr.pivots, r_diagonal, column_norms, qr_work);
        qr.R = a.topRows(n).triangularView<Eigen::StrictlyUpper>();
        qr.R.diagonal() = r_diagonal;
        _apply_qt(a, qtf);
        const Eigen::MatrixXd& R = qr.R;
        const double fnorm = ev.fnorm();

        if (iter == 1) {
            if (scale_by_columns)
                for (int j = 0; j < n; ++j)
                    diag[j] = column_norms[j] == 0.0 ? 1.0 : column_norms[j];
            x_norm = (diag.array() * x.array()).matrix().norm();
            delta = factor * x_norm;
            if (delta == 0.0) delta = factor;
        }

        // The scaled gradient: the largest cosine between f and a column of J,
        //   gnorm = max_j |(Jᵀf)_j| / (‖J_j‖ ‖f‖).
        double gnorm = 0.0;
        if (fnorm != 0.0) {
            for (int j = 0; j < n; ++j) {
                const int l = qr.pivots[j];
                if (column_norms[l] == 0.0) continue;
                double sum = 0.0;
                for (int i = 0; i <= j; ++i) sum += R(i, j) * (qtf[i] / fnorm);
                gnorm = std::max(gnorm, std::abs(sum / column_norms[l]));
            }
        }
        // ‖f‖ = 0
        if (fnorm == 0.0) return finish(Status::Converged, '0', "the residuals are zero");
        // gnorm ≤ gtol
        if (gnorm <= options.gtol) return finish(Status::Converged, 'g', "gtol satisfied");

        if (scale_by_columns)
            for (int j = 0; j < n; ++j) diag[j] = std::max(diag[j], column_norms[j]);

        // Trial steps until one reduces ‖f‖ enough to be taken.
        for (int trial = 0;; ++trial) {
            _lm_parameter(qr, diag, qtf, delta, lambda, step, step_work);
            step = -step;
            x_trial = x + step;
            const double step_norm = (diag.array() * step.array()).matrix().norm();  // ‖D p‖
            if (iter == 1) delta = std::min(delta, step_norm);

            // The reduction of ‖f‖² the linear model predicts, relative to ‖f‖²,
            //   predicted = ‖J p‖²/‖f‖² + 2 λ ‖D p‖²/‖f‖²,
            // and the directional derivative of ½‖f‖² along p, in the same units.
            r_step.setZero();
            for (int j = 0; j < n; ++j) {
                const double t = step[qr.pivots[j]];
                for (int i = 0; i <= j; ++i) r_step[i] += R(i, j) * t;
            }
            const double jp = r_step.norm() / fnorm;
            const double damping = std::sqrt(lambda) * step_norm / fnorm;
            const double predicted = jp * jp + damping * damping / 0.5;
            const double directional = -(jp * jp + damping * damping);

            // A trial point where the residuals are not finite counts as a failed step. The
            // first trial of an iteration is usually taken, unless its predicted reduction is
            // below ftol, which will most likely end the search.
            const double fnorm_trial =
                ev.trial(x_trial, trial == 0 && !(predicted <= options.ftol));

            // actual = 1 − (‖f(x + p)‖/‖f(x)‖)², or −1 when ‖f‖ grew tenfold or more.
            double actual = -1.0;
            if (0.1 * fnorm_trial < fnorm)
                actual = 1.0 - (fnorm_trial / fnorm) * (fnorm_trial / fnorm);
            const double rho = predicted != 0.0 ? actual / predicted : 0.0;

            // Update the step bound Δ and λ with it.
            if (rho <= 0.25) {
                double t = actual >= 0.0 ? 0.5 : 0.5 * directional / (directional + 0.5 * actual);
                if (0.1 * fnorm_trial >= fnorm || t < 0.1) t = 0.1;
                delta = t * std::min(delta, step_norm / 0.1);
                lambda /= t;
            } else if (lambda == 0.0 || rho >= 0.75) {
                delta = step_norm / 0.5;
                lambda *= 0.5;
            }

            // The step is taken when ρ ≥ 10⁻⁴.
            const bool taken = rho >= 1e-4;
            if (taken) {
                x = x_trial;
                ev.accept();
                x_norm = (diag.array() * x.array()).matrix().norm();
                ++iter;
            }

            // ftol: |actual| ≤ ftol ∧ predicted ≤ ftol ∧ ρ ≤ 2
            const bool ftol_met =
                std::abs(actual) <= options.ftol && predicted <= options.ftol && 0.5 * rho <= 1.0;
            // xtol: Δ ≤ xtol ‖D x‖
            const bool xtol_met = delta <= options.xtol * x_norm;
            if (ftol_met && xtol_met)
                return finish(Status::Converged, 'b', "ftol and xtol satisfied");
            if (ftol_met) return finish(Status::Converged, 'f', "ftol satisfied");
            if (xtol_met) return finish(Status::Converged, 'x', "xtol satisfied");
            // A step taken that meets MINPACK's ftol test at its default tolerance, where lmder
            // would stop; then at most refine_steps more steps.
            if (refine_limited && settled_at < 0 && taken &&
                std::abs(actual) <= kMinpackTolerance && predicted <= kMinpackTolerance &&
                0.5 * rho <= 1.0)
                settled_at = iter - 1;
            if (settled_at >= 0 &&
                (iter - 1 - settled_at >= options.refine_steps || ev.exhausted()))
                return finish(Status::Converged, 's',
                              "settled to MINPACK's tolerances; refinement stopped");
            // evaluations ≥ max_evaluations
            if (ev.exhausted())
                return finish(Status::MaxEvaluations, 0, "the evaluation cap was reached");
            // The tests with ε for tolerance: (|actual| ≤ ε ∧ predicted ≤ ε ∧ ρ ≤ 2)
            // ∨ Δ ≤ ε ‖D x‖ ∨ gnorm ≤ ε
            if ((std::abs(actual) <= kEps && predicted <= kEps && 0.5 * rho <= 1.0) ||
                delta <= kEps * x_norm || gnorm <= kEps)
                return finish(Status::Converged, 'e',
                              "no further reduction is possible at machine precision");
            if (taken) break;
        }
    }
}

}  // namespace vx::numeric::detail

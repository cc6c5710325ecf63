// Trust-region reflective least squares with box bounds, after Branch, Coleman and Li (1999),
// "A subspace, interior, and conjugate gradient method for large-scale bound-constrained
// minimization problems", with the exact (SVD-based) solution of the trust-region subproblem.
//
// The iterates stay strictly inside the box. Coleman–Li scaling turns the bounded problem into
// an unconstrained one in scaled variables; each step is the best, on the quadratic model, of
// the trust-region step cut at the first bound it crosses, that step reflected off the bound,
// and the scaled steepest-descent step, all kept a fraction θ away from the bounds.
#include <Eigen/QR>
#include <Eigen/SVD>
#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/least_squares_internal.h"

namespace vx::numeric::detail {

namespace {

using Eigen::VectorXd;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Moves points on or beyond a bound inside: by rstep relative to the bound, or to the next
// representable number when rstep = 0. A box too tight for that gives its midpoint.
VectorXd _strictly_feasible(const VectorXd& x, const VectorXd& lb, const VectorXd& ub,
                            double rstep) {
    VectorXd out = x;
    for (int j = 0; j < x.size(); ++j) {
        bool at_lower, at_upper;
        if (rstep == 0.0) {
            at_lower = x[j] <= lb[j];
            at_upper = x[j] >= ub[j];
        } else {
            const double dl = x[j] - lb[j], du = ub[j] - x[j];
            at_lower =
                std::isfinite(lb[j]) && dl <= std::min(du, rstep * std::max(1.0, std::abs(lb[j])));
            at_upper =
                std::isfinite(ub[j]) && du <= std::min(dl, rstep * std::max(1.0, std::abs(ub[j])));
        }
        if (at_lower)
            out[j] = rstep == 0.0 ? std::nextafter(lb[j], ub[j])
                                  : lb[j] + rstep * std::max(1.0, std::abs(lb[j]));
        else if (at_upper)
            out[j] = rstep == 0.0 ? std::nextafter(ub[j], lb[j])
                                  : ub[j] - rstep * std::max(1.0, std::abs(ub[j]));
        if (out[j] < lb[j] || out[j] > ub[j]) out[j] = 0.5 * (lb[j] + ub[j]);
    }
    return out;
}

// Coleman–Li scaling vector v and its derivative dv: the distance to the bound the
// negative gradient points at (1 when that bound is infinite).
void _cl_scaling(const VectorXd& x, const VectorXd& g, const VectorXd& lb, const VectorXd& ub,
                 VectorXd& v, VectorXd& dv) {
    const int n = static_cast<int>(x.size());
    v.setOnes(n);
    dv.setZero(n);
    for (int j = 0; j < n; ++j) {
        if (g[j] < 0.0 && std::isfinite(ub[j])) {
            v[j] = ub[j] - x[j];
            dv[j] = -1.0;
        } else if (g[j] > 0.0 && std::isfinite(lb[j])) {
            v[j] = x[j] - lb[j];
            dv[j] = 1.0;
        }
    }
}

// The largest t with x + t·s inside the box, and which components reach their bound there
// (the sign of s for those, 0 for the others).
double _step_to_bound(const VectorXd& x, const VectorXd& s, const VectorXd& lb, const VectorXd& ub,
                      VectorXd* hits = nullptr) {
    const int n = static_cast<int>(x.size());
    VectorXd steps = VectorXd::Constant(n, kInf);
    double best = kInf;
    for (int j = 0; j < n; ++j) {
        if (s[j] == 0.0) continue;
        steps[j] = std::max((lb[j] - x[j]) / s[j], (ub[j] - x[j]) / s[j]);
        best = std::min(best, steps[j]);
    }
    if (hits) {
        hits->setZero(n);
        for (int j = 0; j < n; ++j)
            if (s[j] != 0.0 && steps[j] == best) (*hits)[j] = s[j] > 0.0 ? 1.0 : -1.0;
    }
    return best;
}

// The larger root t of ||x + t·s|| = Delta for x inside the region.
double _to_trust_region(const VectorXd& x, const VectorXd& s, double delta) {
    const double a = s.squaredNorm();
    if (a == 0.0) return kInf;
    const double b = x.dot(s);
    const double c = std::min(0.0, x.squaredNorm() - delta * delta);
    const double d = std::sqrt(std::max(0.0, b * b - a * c));
    const double q = -(b + std::copysign(d, b));
    if (q == 0.0) return 0.0;
    return std::max(q / a, c / q);
}

// 0.5·sᵀ(JᵀJ + diag(h))s + gᵀs, with J given by any factor of equal JᵀJ.
double _quadratic(const Eigen::MatrixXd& J, const VectorXd& g, const VectorXd& s,
                  const VectorXd& h) {
    const double q = (J * s).squaredNorm() + s.dot(h.cwiseProduct(s));
    return 0.5 * q + g.dot(s);
}

// Coefficients of the quadratic model along s0 + t·s: a·t² + b·t + c.
void _quadratic_1d(const Eigen::MatrixXd& J, const VectorXd& g, const VectorXd& s,
                   const VectorXd& h, const VectorXd* s0, double& a, double& b, double& c) {
    const VectorXd v = J * s;
    a = 0.5 * (v.squaredNorm() + s.dot(h.cwiseProduct(s)));
    b = g.dot(s);
    c = 0.0;
    if (s0) {
        const VectorXd u = J * (*s0);
        b += u.dot(v) + s0->dot(h.cwiseProduct(s));
        c = 0.5 * (u.squaredNorm() + s0->dot(h.cwiseProduct(*s0))) + g.dot(*s0);
    }
}

// Minimises a·t² + b·t + c over [lo, hi]; returns t and the value.
std::pair<double, double> _minimize_1d(double a, double b, double lo, double hi, double c) {
    double ts[3] = {lo, hi, 0.0};
    int k = 2;
    if (a != 0.0) {
        const double e = -0.5 * b / a;
        if (lo < e && e < hi) ts[k++] = e;
    }
    double best_t = lo, best = kInf;
    for (int i = 0; i < k; ++i) {
        const double y = ts[i] * (a * ts[i] + b) + c;
        if (y < best) {
            best = y;
            best_t = ts[i];
        }
    }
    return {best_t, best};
}

// Solves min ||J p + f|| subject to ||p|| <= Delta from the SVD J = U S Vᵀ (uf = Uᵀf), by
// Newton's method on the secular equation in the Levenberg–Marquardt parameter alpha (warm
// started from the previous alpha).
VectorXd _trust_region_step(int m, const VectorXd& uf, const VectorXd& s, const Eigen::MatrixXd& V,
                            double delta, double& alpha) {
    const int n = static_cast<int>(s.size());
    const VectorXd suf = s.cwiseProduct(uf);
    const bool full_rank = s[n - 1] > kEps * m * s[0];
    if (full_rank) {
        const VectorXd p = -V * uf.cwiseQuotient(s);
        if (p.norm() <= delta) {
            alpha = 0.0;
            return p;
        }
    }
    auto phi = [&](double a, double& phi_prime) {
        const VectorXd denom = s.array().square() + a;
        const double p_norm = suf.cwiseQuotient(denom).norm();
        phi_prime = -(suf.array().square() / denom.array().cube()).sum() / p_norm;
        return p_norm - delta;
    };
    double alpha_upper = suf.norm() / delta;
    double alpha_lower = 0.0;
    if (full_rank) {
        double dphi;
        const double f0 = phi(0.0, dphi);
        alpha_lower = -f0 / dphi;
    }
    if (!full_rank && alpha == 0.0)
        alpha = std::max(0.001 * alpha_upper, std::sqrt(alpha_lower * alpha_upper));
    for (int it = 0; it < 10; ++it) {
        if (alpha < alpha_lower || alpha > alpha_upper)
            alpha = std::max(0.001 * alpha_upper, std::sqrt(alpha_lower * alpha_upper));
        double dphi;
        const double f = phi(alpha, dphi);
        if (f < 0.0) alpha_upper = alpha;
        const double ratio = f / dphi;
        alpha_lower = std::max(alpha_lower, alpha - ratio);
        alpha -= (f + delta) * ratio / delta;
        if (std::abs(f) < 0.01 * delta) break;
    }
    VectorXd p = -V * suf.cwiseQuotient((s.array().square() + alpha).matrix());
    const double pn = p.norm();
    if (pn > 0.0) p *= delta / pn;  // exactly on the boundary
    return p;
}

// Rotates the rows of diag(e) (n x n, with a zero right-hand side) into the upper triangle r
// and its right-hand side z by Givens rotations: afterwards r is the triangle of [r; diag(e)]
// and z the first n entries of its Qᵀ[z; 0]. w is workspace of n.
template <class Matrix>
void _rotate_in_diagonal(Matrix& r, VectorXd& z, const VectorXd& e, VectorXd& w) {
    const int n = static_cast<int>(r.cols());
    for (int i = 0; i < n; ++i) {
        if (e[i] == 0.0) continue;
        w.tail(n - i).setZero();
        w[i] = e[i];
        double extra = 0.0;
        for (int k = i; k < n; ++k) {
            const double b = w[k];
            if (b == 0.0) continue;
            const double a = r(k, k);
            double c, s;
            if (std::abs(b) > std::abs(a)) {
                const double cot = a / b;
                s = 1.0 / std::sqrt(1.0 + cot * cot);
                c = s * cot;
            } else {
                const double tan = b / a;
                c = 1.0 / std::sqrt(1.0 + tan * tan);
                s = c * tan;
            }
            r(k, k) = c * a + s * b;
            for (int j = k + 1; j < n; ++j) {
                const double rj = r(k, j), v = w[j];
                r(k, j) = c * rj + s * v;
                w[j] = c * v - s * rj;
            }
            const double zk = z[k];
            z[k] = c * zk + s * extra;
            extra = c * extra - s * zk;
        }
    }
}

// The trust-region subproblem of one Jacobian, min ||A p + t|| subject to ||p|| <= Delta with
// A upper triangular (n x n), solved for each trust radius the step-size retries try.
//
// Where A is surely of full rank (see set), the same Newton iteration as _trust_region_step runs
// on the same quantities without an SVD: for alpha > 0 the Givens QR of [A; sqrt(alpha) I] =
// Q R_a gives p(alpha) = -R_a⁻¹ (Qᵀ[t; 0])[0:n] and pᵀ(AᵀA + alpha I)⁻¹p = ||R_a⁻ᵀ p||², which
// are the SVD formula's ||p|| and -phi'·||p||; at alpha = 0 the Gauss–Newton step is A⁻¹ t.
// That costs about n³ flops per radius against some 40 n³ for the SVD. Near rank deficiency,
// or where the iteration would take alpha <= 0, the SVD path runs as before.
class Subproblem {
  public:
    Subproblem(int m, int n)
        : m_(m),
          n_(n),
          svd_(n, n, Eigen::ComputeFullU | Eigen::ComputeFullV),
          Ra_(n, n),
          w_(n),
          z_(n) {}

    // A new Jacobian's A and t; false when they (or their SVD, where it is needed) are not
    // finite.
    bool set(const Eigen::MatrixXd& A, const VectorXd& t) {
        A_ = A.triangularView<Eigen::Upper>();
        t_ = t;
        have_svd_ = false;
        fast_ = false;
        if (A_.allFinite() && t_.allFinite()) {
            // cond(A) lies within [F/n, F] for F = ||A||_F ||A⁻¹||_F; the SVD's rank test is
            // s_min > eps·m·s_max, i.e. cond(A) < 1/(eps·m), certain when F is below that.
            // In place throughout: no allocation per Jacobian.
            // A⁻¹ column by column, by back substitution (upper triangular as A).
            Ainv_.setZero(n_, n_);
            for (int j = 0; j < n_; ++j) {
                Ainv_(j, j) = 1.0 / A_(j, j);
                for (int i = j - 1; i >= 0; --i) {
                    double sum = 0.0;
                    for (int k = i + 1; k <= j; ++k) sum += A_(i, k) * Ainv_(k, j);
                    Ainv_(i, j) = -sum / A_(i, i);
                }
            }
            const double F = A_.norm() * Ainv_.norm();
            if (F < 1.0 / (kEps * m_)) {
                fast_ = true;
                gn_ = t_;
                A_.triangularView<Eigen::Upper>().solveInPlace(gn_);
                gn_ = -gn_;
                z_ = gn_;
                A_.transpose().triangularView<Eigen::Lower>().solveInPlace(z_);
                gn_norm_ = gn_.norm();
                gn_pmp_ = z_.squaredNorm();
                w_.noalias() = A_.transpose() * t_;
                at_norm_ = w_.norm();
                fast_ = std::isfinite(gn_norm_) && std::isfinite(gn_pmp_) &&
                        std::isfinite(at_norm_) && gn_norm_ > 0.0;
            }
        }
        return fast_ || _svd();
    }

    // The step for radius delta, alpha the Levenberg–Marquardt parameter carried over from the
    // last one (updated); empty when the SVD it needed is not finite.
    VectorXd step(double delta, double& alpha) {
        if (fast_) {
            double a = alpha;
            VectorXd p;
            if (_fast_step(delta, a, p)) {
                alpha = a;
                return p;
            }
        }
        if (!_svd()) return VectorXd();
        return _trust_region_step(m_, uf_, svd_.singularValues(), svd_.matrixV(), delta, alpha);
    }

  private:
    bool _svd() {
        if (!have_svd_) {
            svd_.compute(A_);
            uf_ = svd_.matrixU().transpose() * t_;
            have_svd_ = true;
            svd_ok_ =
                svd_.singularValues().allFinite() && uf_.allFinite() && svd_.matrixV().allFinite();
        }
        return svd_ok_;
    }

    // p(alpha) and pᵀ(AᵀA + alpha I)⁻¹p for alpha > 0.
    void _solve(double alpha, VectorXd& p, double& pmp) {
        Ra_ = A_;
        z_ = t_;
        root_.setConstant(n_, std::sqrt(alpha));
        _rotate_in_diagonal(Ra_, z_, root_, w_);
        p = -(Ra_.triangularView<Eigen::Upper>().solve(z_));
        const VectorXd q = Ra_.transpose().triangularView<Eigen::Lower>().solve(p);
        pmp = q.squaredNorm();
    }

    // _trust_region_step's iteration for a matrix of full rank; false where it would need
    // alpha <= 0 or meets a value that is not finite (the caller then takes the SVD path from
    // the same alpha).
    bool _fast_step(double delta, double& alpha, VectorXd& p) {
        if (gn_norm_ <= delta) {
            alpha = 0.0;
            p = gn_;
            return true;
        }
        double alpha_upper = at_norm_ / delta;
        double alpha_lower = (gn_norm_ - delta) * gn_norm_ / gn_pmp_;
        double pmp = 0.0;
        for (int it = 0; it < 10; ++it) {
            if (alpha < alpha_lower || alpha > alpha_upper)
                alpha = std::max(0.001 * alpha_upper, std::sqrt(alpha_lower * alpha_upper));
            if (!(alpha > 0.0)) return false;
            _solve(alpha, p, pmp);
            const double p_norm = p.norm();
            const double dphi = -pmp / p_norm;
            const double f = p_norm - delta;
            if (!std::isfinite(f) || !std::isfinite(dphi)) return false;
            if (f < 0.0) alpha_upper = alpha;
            const double ratio = f / dphi;
            alpha_lower = std::max(alpha_lower, alpha - ratio);
            alpha -= (f + delta) * ratio / delta;
            if (std::abs(f) < 0.01 * delta) break;
        }
        if (!(alpha > 0.0)) return false;
        _solve(alpha, p, pmp);
        const double pn = p.norm();
        if (!std::isfinite(pn)) return false;
        if (pn > 0.0) p *= delta / pn;  // exactly on the boundary
        return true;
    }

    int m_, n_;
    Eigen::MatrixXd A_, Ainv_;
    VectorXd t_;
    bool fast_ = false;
    VectorXd gn_;  // the Gauss–Newton step -A⁻¹t
    double gn_norm_ = 0, gn_pmp_ = 0, at_norm_ = 0;
    Eigen::JacobiSVD<Eigen::MatrixXd> svd_;
    VectorXd uf_;
    bool have_svd_ = false, svd_ok_ = false;
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> Ra_;
    VectorXd w_, z_, root_;
};

}  // namespace

Summary trust_region_reflective(const Problem& problem, const Eigen::VectorXd& p0,
                                const Eigen::VectorXd& lb, const Eigen::VectorXd& ub,
                                const Options& options, int max_evaluations) {
    const int n = problem.n_params, m = problem.n_residuals;
    Evaluator ev(problem, max_evaluations, options.jacobian_cost);
    Summary out;
    VectorXd x = _strictly_feasible(p0, lb, ub, 1e-10);
    VectorXd f(m), f_new(m);
    int iterations = 0;

    // A tall problem that gives its Jacobian by rows is reduced straight to the triangle of
    // J = Q R with (Qᵀf)[0:n] (see _factor_rows), which is all a step needs: Jᵀf = Rᵀ(Qᵀf)[0:n]
    // and J's column norms are R's. J itself is formed only when it must be kept.
    //
    // By rows, a trial point is evaluated with its triangle in the same pass (counted as a
    // residual evaluation until it is accepted): the Jacobian at an accepted point is needed
    // anyway, and its residuals need not be evaluated twice. A trial that is turned down wastes
    // its triangle, so this is done for the first trial of an iteration only, and only while
    // the first trials are being accepted.
    const bool by_rows = problem.jacobian_rows && problem.jacobian && m >= kCompressRows && m > n;
    // The whole J, sized by its first evaluation: by rows, only when it is kept (as the
    // Levenberg-Marquardt evaluator does).
    Eigen::MatrixXd J;
    Eigen::MatrixXd R1, R_new;
    VectorXd qtr1, qtr_new;
    bool trial_factored = false;  // the last trial was evaluated with its triangle
    bool factor_trials = by_rows;
    auto jacobian_at_x = [&] {
        if (!by_rows) return ev.jacobian(x, f, J, &lb, &ub);
        if (trial_factored) {
            R1.swap(R_new);
            qtr1.swap(qtr_new);
            return ev.adopt_factored(R1, qtr1);
        }
        double rnorm = 0;
        return ev.factored(x, rnorm, R1, qtr1, false);
    };
    auto gradient = [&] {
        return by_rows ? VectorXd(R1.transpose() * qtr1) : VectorXd(J.transpose() * f);
    };
    auto column_norm = [&](int j) { return by_rows ? R1.col(j).norm() : J.col(j).norm(); };

    double cost = 0;
    auto finish = [&](Status status, char by, const char* message) {
        out.status = status;
        out.converged_by = status == Status::Converged ? by : 0;
        out.params = x;
        out.iterations = iterations;
        out.cost = cost;
        out.message = message;
        if (options.keep_jacobian && status != Status::NonFinite) {
            if (by_rows) {
                VectorXd r(m);
                ev.jacobian(x, r, J, &lb, &ub);
            }
            out.jacobian = J;
        }
        if (by_rows && status != Status::NonFinite) out.jacobian_factor = R1;
        out.evaluations = ev.evaluations();
        out.jacobian_evaluations = ev.jacobian_evaluations();
        return out;
    };

    if (by_rows) {
        // The start as a trial with its triangle, then adopted.
        double rnorm = 0;
        const bool finite = ev.factored(x, rnorm, R_new, qtr_new, true);
        cost = 0.5 * rnorm * rnorm;
        if (!finite) return finish(Status::NonFinite, 0, "residuals are not finite at the start");
        trial_factored = true;
    } else {
        const bool finite = ev.residuals(x, f);
        cost = 0.5 * f.squaredNorm();
        if (!finite) return finish(Status::NonFinite, 0, "residuals are not finite at the start");
    }
    if (!jacobian_at_x())
        return finish(Status::NonFinite, 0, "the Jacobian is not finite at the start");
    VectorXd g = gradient();

    const bool jac_scale = options.x_scale.empty();
    VectorXd scale(n), scale_inv(n);
    if (jac_scale) {
        for (int j = 0; j < n; ++j) scale_inv[j] = column_norm(j);
        for (int j = 0; j < n; ++j)
            if (scale_inv[j] == 0.0) scale_inv[j] = 1.0;
    } else {
        scale_inv = Eigen::Map<const VectorXd>(options.x_scale.data(), n).cwiseInverse();
    }
    scale = scale_inv.cwiseInverse();

    VectorXd v(n), dv(n);
    _cl_scaling(x, g, lb, ub, v, dv);
    for (int j = 0; j < n; ++j)
        if (dv[j] != 0.0) v[j] *= scale_inv[j];
    double delta = (x.cwiseProduct(scale_inv).array() / v.array().sqrt()).matrix().norm();
    if (delta == 0.0 || !std::isfinite(delta)) delta = 1.0;

    double alpha = 0.0;
    Eigen::HouseholderQR<Eigen::MatrixXd> qr_small(2 * n, n);
    Eigen::MatrixXd tall, r_tall(n, n), work, R_h(n, n), stacked(2 * n, n), S(n, n);
    VectorXd qtf(n), f_work(m), t(2 * n), rdiag(n), cnorm(n), wnorm(n), t_small(n), root_h(n),
        w_small(n), d(n), diag_h(n), g_h(n);
    Eigen::VectorXi ipvt(n);
    Subproblem sub(m, n);

    for (;;) {
        _cl_scaling(x, g, lb, ub, v, dv);
        const double g_norm = g.cwiseProduct(v).lpNorm<Eigen::Infinity>();
        if (cost == 0.0) return finish(Status::Converged, '0', "the residuals are zero");
        if (g_norm < options.gtol || g_norm == 0.0)
            return finish(Status::Converged, 'g', "gtol satisfied");
        if (ev.exhausted())
            return finish(Status::MaxEvaluations, 0, "the evaluation cap was reached");

        for (int j = 0; j < n; ++j)
            if (dv[j] != 0.0) v[j] *= scale_inv[j];
        d = v.cwiseSqrt().cwiseProduct(scale);
        diag_h = g.cwiseProduct(dv).cwiseProduct(scale);
        g_h = d.cwiseProduct(g);
        // J_h = J·diag(d) = Q_h R_h. Every product with J_h below goes through R_h, which gives
        // the same norms and inner products at n x n cost. The SVD of the augmented matrix
        // [J_h; diag(sqrt(diag_h))] follows from the QR of [R_h; diag(sqrt(diag_h))].
        // By rows, J = Q₁ R₁ arrives reduced: J_h = Q₁ (R₁ diag(d)), so R₁ diag(d) is a
        // triangular R_h with (Q₁ᵀ f)[0:n] in place of f, and the rows of diag(sqrt(diag_h)) are
        // rotated into it. A J formed whole (reduced first when tall) goes through its pivoted
        // QR and a Householder QR of the stacked matrix.
        if (by_rows) {
            R_h = R1 * d.asDiagonal();
            S = R_h;
            t_small = qtr1;
            root_h = diag_h.cwiseSqrt();
            _rotate_in_diagonal(S, t_small, root_h, w_small);
        } else {
            if (m >= kCompressRows && m > n) {
                tall = J;
                f_work = f;
                _compress_tall(tall, f_work, r_tall, qtf);
                work = r_tall * d.asDiagonal();
            } else {
                work = J * d.asDiagonal();
                qtf = f;
            }
            _pivoted_qr(work, ipvt, rdiag, cnorm, wnorm);
            // J_h P = Q R, so R Pᵀ is a triangular factor up to the column order.
            R_h.setZero();
            for (int j = 0; j < n; ++j) {
                R_h.col(ipvt[j]).head(j) = work.col(j).head(j);
                R_h(j, ipvt[j]) = rdiag[j];
            }
            _apply_qt(work, qtf);
            stacked.topRows(n) = R_h;
            stacked.bottomRows(n) = diag_h.cwiseSqrt().asDiagonal();
            qr_small.compute(stacked);
            t.head(n) = qtf.head(n);
            t.tail(n).setZero();
            t.applyOnTheLeft(qr_small.householderQ().adjoint());
            S = qr_small.matrixQR().topRows(n);
            t_small = t.head(n);
        }
        // A finite Jacobian whose factorisation is not (far beyond the range of doubles) gives no
        // step: stop as non-finite rather than with a zero step that would pass the xtol test.
        if (!sub.set(S, t_small))
            return finish(Status::NonFinite, 0, "the factorisation of the Jacobian is not finite");

        const double theta = std::max(0.995, 1.0 - g_norm);
        double actual_reduction = -1.0, cost_new = cost;
        char stop = 0;
        VectorXd x_new = x;
        int trials = 0;
        while (actual_reduction <= 0.0 && !ev.exhausted()) {
            VectorXd p_h = sub.step(delta, alpha);
            if (p_h.size() != n)
                return finish(Status::NonFinite, 0,
                              "the factorisation of the Jacobian is not finite");
            VectorXd p = d.cwiseProduct(p_h);

            // Choose among the cut, reflected and steepest-descent steps.
            VectorXd step, step_h;
            double predicted;
            const VectorXd xp = x + p;
            if (((xp - lb).array() >= 0.0).all() && ((ub - xp).array() >= 0.0).all()) {
                step = p;
                step_h = p_h;
                predicted = -_quadratic(R_h, g_h, p_h, diag_h);
            } else {
                VectorXd hits;
                const double p_stride = _step_to_bound(x, p, lb, ub, &hits);
                VectorXd r_h = p_h;
                for (int j = 0; j < n; ++j)
                    if (hits[j] != 0.0) r_h[j] = -r_h[j];
                VectorXd r = d.cwiseProduct(r_h);
                p *= p_stride;
                p_h *= p_stride;
                const VectorXd x_on_bound = x + p;
                const double to_tr = _to_trust_region(p_h, r_h, delta);
                const double to_bound = _step_to_bound(x_on_bound, r, lb, ub);
                double r_stride = std::min(to_bound, to_tr);
                double r_lo = 0.0, r_hi = -1.0;
                if (r_stride > 0.0) {
                    r_lo = (1.0 - theta) * p_stride / r_stride;
                    r_hi = r_stride == to_bound ? theta * to_bound : to_tr;
                }
                double r_value = kInf;
                if (r_lo <= r_hi) {
                    double a, b, c;
                    _quadratic_1d(R_h, g_h, r_h, diag_h, &p_h, a, b, c);
                    const auto [tau, val] = _minimize_1d(a, b, r_lo, r_hi, c);
                    r_value = val;
                    r_h = p_h + tau * r_h;
                    r = d.cwiseProduct(r_h);
                }
                p *= theta;
                p_h *= theta;
                const double p_value = _quadratic(R_h, g_h, p_h, diag_h);

                VectorXd ag_h = -g_h;
                VectorXd ag = d.cwiseProduct(ag_h);
                double ag_value = kInf;
                const double ag_norm = ag_h.norm();
                if (ag_norm > 0.0) {
                    const double to_tr_ag = delta / ag_norm;
                    const double to_bound_ag = _step_to_bound(x, ag, lb, ub);
                    const double ag_max = to_bound_ag < to_tr_ag ? theta * to_bound_ag : to_tr_ag;
                    double a, b, c;
                    _quadratic_1d(R_h, g_h, ag_h, diag_h, nullptr, a, b, c);
                    const auto [tau, val] = _minimize_1d(a, b, 0.0, ag_max, 0.0);
                    ag_value = val;
                    ag_h *= tau;
                    ag *= tau;
                }
                if (p_value < r_value && p_value < ag_value) {
                    step = p;
                    step_h = p_h;
                    predicted = -p_value;
                } else if (r_value < p_value && r_value < ag_value) {
                    step = r;
                    step_h = r_h;
                    predicted = -r_value;
                } else {
                    step = ag;
                    step_h = ag_h;
                    predicted = -ag_value;
                }
            }

            x_new = _strictly_feasible(x + step, lb, ub, 0.0);
            trial_factored = factor_trials && trials == 0;
            ++trials;
            bool finite;
            if (trial_factored) {
                double rnorm = 0;
                finite = ev.factored(x_new, rnorm, R_new, qtr_new, true);
                cost_new = 0.5 * rnorm * rnorm;
            } else {
                finite = ev.residuals(x_new, f_new);
                cost_new = 0.5 * f_new.squaredNorm();
            }
            const double step_h_norm = step_h.norm();
            if (!finite) {
                // Outside the model's domain: shrink the region and try again.
                delta = 0.25 * step_h_norm;
                continue;
            }
            actual_reduction = cost - cost_new;

            double ratio;
            if (predicted > 0.0)
                ratio = actual_reduction / predicted;
            else if (predicted == 0.0 && actual_reduction == 0.0)
                ratio = 1.0;
            else
                ratio = 0.0;
            double delta_new = delta;
            if (ratio < 0.25)
                delta_new = 0.25 * step_h_norm;
            else if (ratio > 0.75 && step_h_norm > 0.95 * delta)
                delta_new = 2.0 * delta;

            const double step_norm = step.norm();
            const bool ftol_ok = actual_reduction < options.ftol * cost && ratio > 0.25;
            const bool xtol_ok = step_norm < options.xtol * (options.xtol + x.norm());
            stop = ftol_ok && xtol_ok ? 'b' : ftol_ok ? 'f' : xtol_ok ? 'x' : 0;
            if (stop) break;
            if (delta_new > 0.0) alpha *= delta / delta_new;
            delta = delta_new;
        }

        if (by_rows) factor_trials = trials == 1 && actual_reduction > 0.0;
        if (actual_reduction > 0.0) {
            x = x_new;
            if (!trial_factored) f.swap(f_new);
            cost = cost_new;
            if (!jacobian_at_x()) return finish(Status::NonFinite, 0, "the Jacobian is not finite");
            g = gradient();
            if (jac_scale) {
                for (int j = 0; j < n; ++j) scale_inv[j] = std::max(scale_inv[j], column_norm(j));
                scale = scale_inv.cwiseInverse();
            }
        }
        ++iterations;
        if (stop == 'b') return finish(Status::Converged, 'b', "ftol and xtol satisfied");
        if (stop == 'f') return finish(Status::Converged, 'f', "ftol satisfied");
        if (stop == 'x') return finish(Status::Converged, 'x', "xtol satisfied");
    }
}

}  // namespace vx::numeric::detail

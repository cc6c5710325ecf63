// Thermal-lens fitting: bounded multi-start searches of the Shen models.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "numeric/atan.h"
#include "numeric/least_squares.h"
#include "numeric/parallel.h"

namespace vx {

namespace {

constexpr double kStopR2 = 0.9985;
constexpr double kBudgetSeconds = 2.0;
constexpr int kMaxEvaluations = 20000;

// The complete form's shape u² = [1 − (θ/2)·arctan(c/(a·tc·w + b))]² at each w into q, and,
// when dth is given, its derivatives in θ and tc (per unit intensity) into dth and dtc: one
// loop in vector registers (the arctangent inline).
VX_CLONES VX_NO_TRAPS void full_shape(const double* __restrict w, Eigen::Index n, double a,
                                      double b, double c, double th, double tc,
                                      double* __restrict q, double* __restrict dth,
                                      double* __restrict dtc) {
    if (!dth) {
        for (Eigen::Index i = 0; i < n; ++i) {
            const double u = 1.0 - (th / 2.0) * numeric::atan_inline(c / (a * (tc * w[i]) + b));
            q[i] = u * u;
        }
        return;
    }
    for (Eigen::Index i = 0; i < n; ++i) {
        const double inv = 1.0 / (a * (tc * w[i]) + b);
        const double z = c * inv, g = numeric::atan_inline(z);
        const double u = 1.0 - (th / 2.0) * g;
        q[i] = u * u;
        dth[i] = -u * g;
        dtc[i] = u * th * (z * a * w[i] * inv) / (1.0 + z * z);
    }
}

// Residuals f(t) − y of one thermal-lens model and their exact Jacobian, in closed form with one
// division per sample: the multi-start search spends nearly all its time here and in the
// solver. The per-sample constants of t are computed once. The formulas are those of the
// model library (the same guard on t), so the fitted curve is the library's curve.
class TlKernel {
  public:
    enum class Kind { Shen, ShenOffset, ShenFull };

    TlKernel(Kind kind, const Array& x, const Array& y, const std::array<double, 3>& geometry = {})
        : kind_(kind), y_(y), w_(x.size()) {
        for (Eigen::Index i = 0; i < x.size(); ++i) {
            const double t = std::fabs(x[i]) < 1e-30 ? 1e-30 : x[i];
            // Simple forms: 1 + 2·tc/t = 1 + tc·w; full form: tc/(2t) = tc·w.
            w_[i] = kind == Kind::ShenFull ? 1.0 / (2.0 * t) : 2.0 / t;
        }
        const double m = geometry[0], M = geometry[1], V = geometry[2];
        a_ = (1.0 + 2.0 * M) * (1.0 + 2.0 * M) + V * V;
        b_ = 1.0 + 2.0 * m + V * V;
        c_ = 2.0 * m * V;
    }

    int n_params() const { return kind_ == Kind::ShenOffset ? 4 : 3; }

    void residuals(const double* p, double* r) const {
        const Eigen::Index n = y_.size();
        if (kind_ == Kind::ShenFull) {
            full_shape(w_.data(), n, a_, b_, c_, p[1], p[2], r, nullptr, nullptr);
            for (Eigen::Index i = 0; i < n; ++i) r[i] = p[0] * r[i] - y_[i];
            return;
        }
        const double C = kind_ == Kind::ShenOffset ? p[3] : 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double u = 1.0 - p[1] / (1.0 + p[2] * w_[i]);
            r[i] = p[0] * (u * u) + C - y_[i];
        }
    }

    void jacobian(const double* p, double* r, Eigen::MatrixXd& J) const {
        const Eigen::Index n = y_.size();
        if (J.rows() != n || J.cols() != n_params()) J.resize(n, n_params());
        rows(p, 0, n, r, J.data(), n);
    }

    // The intensity (and the offset) that fit best for the θ and tc of p, written into p: they
    // enter the model linearly. Left as they are when the data give no such fit (false).
    bool fit_linear(double* p) const {
        const Eigen::Index n = y_.size();
        double s4 = 0, s2 = 0, s2y = 0, sy = 0;
        constexpr Eigen::Index kChunk = 256;
        double shape[kChunk];
        for (Eigen::Index i0 = 0; i0 < n; i0 += kChunk) {
            const Eigen::Index len = std::min(kChunk, n - i0);
            if (kind_ == Kind::ShenFull)
                full_shape(w_.data() + i0, len, a_, b_, c_, p[1], p[2], shape, nullptr, nullptr);
            else
                for (Eigen::Index i = 0; i < len; ++i) {
                    const double u = 1.0 - p[1] / (1.0 + p[2] * w_[i0 + i]);
                    shape[i] = u * u;
                }
            for (Eigen::Index i = 0; i < len; ++i) {
                const double q = shape[i];
                s4 += q * q;
                s2 += q;
                s2y += q * y_[i0 + i];
                sy += y_[i0 + i];
            }
        }
        if (kind_ == Kind::ShenOffset) {
            const double det = s4 * static_cast<double>(n) - s2 * s2;
            if (!(std::fabs(det) > 1e-12 * s4 * static_cast<double>(n))) return false;
            const double I = (s2y * static_cast<double>(n) - s2 * sy) / det;
            const double C = (s4 * sy - s2 * s2y) / det;
            if (!std::isfinite(I) || !std::isfinite(C)) return false;
            p[0] = I;
            p[3] = C;
            return true;
        }
        if (!(s4 > 0 && std::isfinite(s2y / s4))) return false;
        p[0] = s2y / s4;
        return true;
    }

    // The model with its linear parameters (the intensity, and the offset) eliminated: for
    // q = (θ, tc), the residuals at their best values for q (written to lin: I [, C]) and, when
    // J2 is given (n x 2, column-major), the Jacobian in θ and tc with the directions of the
    // linear parameters projected out (Kaufman's form of variable projection). A valley along
    // which the intensity, the offset and θ trade off is then no longer walked step by step.
    void projected(const double* q, double* r, double* J2, double* lin) const {
        const Eigen::Index n = y_.size();
        const bool offset = kind_ == Kind::ShenOffset;
        const double th = q[0], tc = q[1];
        double* dth = J2;
        double* dtc = J2 ? J2 + n : nullptr;
        if (kind_ == Kind::ShenFull)
            full_shape(w_.data(), n, a_, b_, c_, th, tc, r, dth, dtc);
        else
            for (Eigen::Index i = 0; i < n; ++i) {
                const double inv = 1.0 / (1.0 + tc * w_[i]);
                const double u = 1.0 - th * inv;
                r[i] = u * u;
                if (J2) {
                    dth[i] = -2.0 * u * inv;
                    dtc[i] = 2.0 * u * th * inv * inv * w_[i];
                }
            }
        double s4 = 0, s2 = 0, s2y = 0, sy = 0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double qq = r[i];
            s4 += qq * qq;
            s2 += qq;
            s2y += qq * y_[i];
            sy += y_[i];
        }
        const double nd = static_cast<double>(n);
        double I = 0, C = 0, det = 0;
        if (offset) {
            det = s4 * nd - s2 * s2;
            if (!(std::fabs(det) > 1e-14 * s4 * nd)) det = 0;
            if (det != 0) {
                I = (s2y * nd - s2 * sy) / det;
                C = (s4 * sy - s2 * s2y) / det;
            }
        } else if (s4 > 0) {
            I = s2y / s4;
        }
        lin[0] = I;
        if (offset) lin[1] = C;
        double a1 = 0, b1 = 0, a2 = 0, b2 = 0;  // Σ q·j and Σ j of each column
        for (Eigen::Index i = 0; i < n; ++i) {
            const double qq = r[i];
            r[i] = I * qq + C - y_[i];
            if (J2) {
                dth[i] *= I;
                dtc[i] *= I;
                a1 += qq * dth[i];
                b1 += dth[i];
                a2 += qq * dtc[i];
                b2 += dtc[i];
            }
        }
        if (!J2) return;
        // Remove from each column its least-squares combination of q (and 1).
        double al1, be1 = 0, al2, be2 = 0;
        if (offset && det != 0) {
            al1 = (a1 * nd - s2 * b1) / det;
            be1 = (s4 * b1 - s2 * a1) / det;
            al2 = (a2 * nd - s2 * b2) / det;
            be2 = (s4 * b2 - s2 * a2) / det;
        } else {
            al1 = s4 > 0 ? a1 / s4 : 0;
            al2 = s4 > 0 ? a2 / s4 : 0;
        }
        for (Eigen::Index i = 0; i < n; ++i) {
            const double qq = (r[i] + y_[i] - C) / (I != 0 ? I : 1.0);
            dth[i] -= al1 * qq + be1;
            dtc[i] -= al2 * qq + be2;
        }
    }

    // Rows [start, start + count) of the residuals and of the Jacobian (count x n_params,
    // column-major with leading dimension ldj), for a solver that reduces J block by block.
    void rows(const double* p, Eigen::Index start, Eigen::Index count, double* __restrict r,
              double* J, Eigen::Index ldj) const {
        const double* __restrict w = w_.data() + start;
        const double* __restrict yv = y_.data() + start;
        double* __restrict j0 = J;
        double* __restrict j1 = J + ldj;
        double* __restrict j2 = J + 2 * ldj;
        const double I = p[0], th = p[1], tc = p[2];
        if (kind_ == Kind::ShenFull) {
            for (Eigen::Index i = 0; i < count; ++i) {
                const double inv = 1.0 / (a_ * (tc * w[i]) + b_);
                const double z = c_ * inv;
                const double g = numeric::atan_inline(z);
                const double u = 1.0 - (th / 2.0) * g;
                r[i] = I * (u * u) - yv[i];
                j0[i] = u * u;
                j1[i] = -I * u * g;
                // ∂z/∂tc = −z·a·w/(a·tc·w + b)
                j2[i] = I * u * th * (z * a_ * w[i] * inv) / (1.0 + z * z);
            }
            return;
        }
        const bool offset = kind_ == Kind::ShenOffset;
        const double C = offset ? p[3] : 0.0;
        for (Eigen::Index i = 0; i < count; ++i) {
            const double inv = 1.0 / (1.0 + tc * w[i]);
            const double u = 1.0 - th * inv;
            r[i] = I * (u * u) + C - yv[i];
            j0[i] = u * u;
            j1[i] = -2.0 * I * u * inv;
            j2[i] = 2.0 * I * u * th * inv * inv * w[i];
        }
        if (offset) std::fill(J + 3 * ldj, J + 3 * ldj + count, 1.0);
    }

  private:
    Kind kind_;
    const Array& y_;
    Array w_;
    double a_ = 0, b_ = 0, c_ = 0;
};

struct Best {
    Array params;
    double r2 = -std::numeric_limits<double>::infinity();
    bool found = false;
};

// One start: fitted parameters and R², or nothing when the fit failed or hit the cap.
struct StartFit {
    bool ok = false;
    Eigen::VectorXd params;
    double r2 = 0;
};

StartFit fit_one(const TlKernel& kernel, const Array& y, const Eigen::VectorXd& p0,
                 const numeric::Options& options) {
    numeric::Problem problem;
    problem.n_params = kernel.n_params();
    problem.n_residuals = static_cast<int>(y.size());
    problem.residuals = [&](const double* p, double* r) { kernel.residuals(p, r); };
    problem.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
        kernel.jacobian(p, r, J);
    };
    // The solver then reduces J to its triangle block by block and never copies it whole.
    problem.jacobian_rows = [&](const double* p, Eigen::Index start, Eigen::Index count, double* r,
                                double* J,
                                Eigen::Index ldj) { kernel.rows(p, start, count, r, J, ldj); };
    StartFit out;
    try {
        // First θ and tc alone, the linear parameters eliminated; the whole model is then
        // fitted from there (it only confirms a point already at its minimum, or moves a linear
        // parameter that the box holds back).
        Eigen::VectorXd start = p0;
        {
            const int np = kernel.n_params();
            const bool offset = np == 4;
            numeric::Problem reduced;
            reduced.n_params = 2;
            reduced.n_residuals = problem.n_residuals;
            reduced.residuals = [&](const double* q, double* r) {
                double lin[2];
                kernel.projected(q, r, nullptr, lin);
            };
            reduced.jacobian = [&](const double* q, double* r, Eigen::MatrixXd& J) {
                double lin[2];
                kernel.projected(q, r, J.data(), lin);
            };
            numeric::Options o2 = options;
            o2.lower = {options.lower[1], options.lower[2]};
            o2.upper = {options.upper[1], options.upper[2]};
            o2.max_evaluations = 2000;
            const numeric::Summary s2 =
                numeric::least_squares(reduced, Eigen::Vector2d(p0[1], p0[2]), o2);
            if (s2.status == numeric::Status::Converged) {
                Array res(y.size());
                double lin[2] = {0, 0};
                kernel.projected(s2.params.data(), res.data(), nullptr, lin);
                Eigen::VectorXd q = p0;
                q[0] = lin[0];
                q[1] = s2.params[0];
                q[2] = s2.params[1];
                if (offset) q[3] = lin[1];
                bool inside = true;
                for (int j = 0; j < np; ++j)
                    inside = inside && q[j] > options.lower[size_t(j)] &&
                             q[j] < options.upper[size_t(j)];
                if (inside) start = q;
            }
        }
        numeric::Summary s = numeric::least_squares(problem, start, options);
        if (s.status != numeric::Status::Converged) return out;
        Array res(y.size());
        kernel.residuals(s.params.data(), res.data());
        const Array fitted = res + y;
        out.r2 = ExperimentalEngine::_r2(y, fitted);
        out.params = std::move(s.params);
        out.ok = std::isfinite(out.r2) && out.params.allFinite();
    } catch (const std::exception&) {
    }
    return out;
}

// Visits the grid (intensity outermost, tc innermost), fitting with box bounds from each start.
// A start outside the bounds, a failed fit or one stopped by the evaluation cap is skipped;
// after each success the search stops on an excellent R² or when the time budget is spent.
//
// The fits of the starts are independent, so they run side by side on the shared pool. The
// outcome is the one of the plain sequential visit: the search stops at the first start (in
// grid order) whose fit is excellent, so a start is skipped only when an earlier one is known
// to be excellent, and the best is taken over the starts up to that one in grid order.
Best multi_start(const TlKernel& kernel, const Array& y, const std::vector<double>& intensities,
                 const std::vector<double>& thetas, const std::vector<double>& tcs,
                 const std::vector<double>& extra_start, const std::vector<double>& lower,
                 const std::vector<double>& upper, Progress* progress) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const int np = kernel.n_params();

    numeric::Options options;
    options.method = numeric::Method::TrustRegionReflective;
    options.lower = lower;
    options.upper = upper;
    options.max_evaluations = kMaxEvaluations;

    // The starts in grid order, up to `limit` of them.
    std::vector<Eigen::VectorXd> starts;
    auto build = [&](size_t limit) {
        starts.clear();
        // The best linear parameters depend on θ and tc only: they are found once per pair.
        struct Linear {
            bool done = false, ok = false;
            Eigen::VectorXd p;
        };
        std::vector<Linear> linear(thetas.size() * tcs.size());
        for (double I : intensities)
            for (size_t a = 0; a < thetas.size(); ++a)
                for (size_t b = 0; b < tcs.size(); ++b) {
                    if (starts.size() >= limit) return;
                    const double th = thetas[a], tc = tcs[b];
                    Eigen::VectorXd p0(np);
                    p0[0] = I;
                    p0[1] = th;
                    p0[2] = tc;
                    for (size_t k = 0; k < extra_start.size(); ++k)
                        p0[3 + static_cast<Eigen::Index>(k)] = extra_start[k];
                    bool feasible = true;
                    for (int j = 0; j < np; ++j)
                        if (!(p0[j] >= lower[j] && p0[j] <= upper[j]) || !(lower[j] < upper[j]))
                            feasible = false;
                    if (!feasible) continue;
                    // The linear parameters start at their best values for the start's θ and tc
                    // (when those lie within the bounds), so each fit begins on the floor of its
                    // valley; starts that differ only in them then coincide and are fitted once.
                    Linear& lin = linear[a * tcs.size() + b];
                    if (!lin.done) {
                        lin.done = true;
                        lin.p = p0;
                        lin.ok = kernel.fit_linear(lin.p.data());
                    }
                    Eigen::VectorXd q = p0;
                    if (lin.ok) {
                        q[0] = lin.p[0];
                        if (np == 4) q[3] = lin.p[3];
                    }
                    bool inside = true;
                    for (int j = 0; j < np; ++j)
                        inside = inside && q[j] > lower[j] && q[j] < upper[j];
                    if (inside) p0 = q;
                    if (std::find(starts.begin(), starts.end(), p0) == starts.end())
                        starts.push_back(std::move(p0));
                }
    };

    // The first start alone: on a plain transient it is excellent, and the search then ends
    // before the rest of the grid is laid out (its linear pre-fits and the comparison of starts
    // cost about as much as that one fit).
    build(1);
    if (starts.empty()) return {};
    check_cancel(progress);
    StartFit first = fit_one(kernel, y, starts[0], options);
    const bool first_excellent = first.ok && first.r2 > kStopR2;
    if (first_excellent) {
        report(progress, 1, 1, "pontos de partida");
        check_cancel(progress);
        return Best{first.params.array(), first.r2, true};
    }
    build(std::numeric_limits<size_t>::max());
    const auto count = static_cast<long long>(starts.size());

    std::vector<StartFit> fits(starts.size());
    fits[0] = std::move(first);
    std::atomic<long long> stop_at{count};  // first start known to be excellent
    std::atomic<bool> out_of_time{false};
    std::atomic<long long> done{1};
    report(progress, 1, count, "pontos de partida");
    if (std::chrono::duration<double>(Clock::now() - start).count() > kBudgetSeconds)
        out_of_time.store(true);
    numeric::parallel_for(starts.size() - 1, [&](size_t j) {
        const size_t i = j + 1;
        const auto k = static_cast<long long>(i);
        if (k > stop_at.load() || out_of_time.load()) return;
        check_cancel(progress);
        StartFit f = fit_one(kernel, y, starts[i], options);
        if (f.ok && f.r2 > kStopR2) {
            long long cur = stop_at.load();
            while (k < cur && !stop_at.compare_exchange_weak(cur, k)) {
            }
        }
        if (std::chrono::duration<double>(Clock::now() - start).count() > kBudgetSeconds)
            out_of_time.store(true);
        fits[i] = std::move(f);
        report(progress, ++done, count, "pontos de partida");
    });
    check_cancel(progress);

    const long long last = std::min(stop_at.load(), count - 1);
    long long pick = -1;
    double r2 = -std::numeric_limits<double>::infinity();
    for (long long k = 0; k <= last; ++k) {
        const StartFit& f = fits[static_cast<size_t>(k)];
        if (!f.ok || !(f.r2 > r2)) continue;
        r2 = f.r2;
        pick = k;
    }
    if (pick < 0) return {};
    return Best{fits[static_cast<size_t>(pick)].params.array(), r2, true};
}

// The 99th percentile of F(1, ν): the square of Student's t at 0.995 (Cornish–Fisher series in
// 1/ν, within 0.1 % for ν ≥ 5).
double f_critical_1pct(double nu) {
    const double z = 2.5758293035489;
    const double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z;
    const double t = z + (z3 + z) / (4 * nu) + (5 * z5 + 16 * z3 + 3 * z) / (96 * nu * nu) +
                     (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * nu * nu * nu);
    return t * t;
}

std::vector<double> scaled(double base, std::initializer_list<double> factors) {
    std::vector<double> v;
    for (double f : factors) v.push_back(base * f);
    return v;
}

double at(const Model& f, double t, const Array& p) {
    Array one(1);
    one[0] = t;
    return f(one, p.data())[0];
}

void fill_common_extra(DerivedMap& extra, const Model& f, const Array& x, const Array& p,
                       const std::string& model_name) {
    const double i0 = at(f, x[0], p);
    const double iinf = at(f, x[x.size() - 1], p);
    extra["I_0"] = i0;
    extra["I_inf"] = iinf;
    extra["Irel"] = std::fabs(i0) > 1e-30 ? iinf / i0 : std::numeric_limits<double>::quiet_NaN();
    extra["theta"] = p[1];
    extra["tc"] = p[2];
    extra["model"] = model_name;
}

// The standard errors of a thermal-lens fit: those of `fitted` at the first n parameters, the
// rest (a C held at 0) with zero error.
FitUncertainty tl_uncertainty(const Model& fitted, const Array& x, const Array& y, const Array& p,
                              Eigen::Index n) {
    const Array head = p.head(n);
    FitUncertainty u = ExperimentalEngine::_uncertainty(fitted, x, y, head);
    const Eigen::Index k = p.size();
    if (n < k) {
        Array e = Array::Zero(k);
        e.head(n) = u.errors;
        u.errors = e;
        Eigen::MatrixXd c = Eigen::MatrixXd::Zero(k, k);
        if (u.covariance.rows() == n) c.topLeftCorner(n, n) = u.covariance;
        u.covariance = c;
    }
    return u;
}

// The library's form of one of the two simple models (the robust fit's result carries it),
// looked up once: the library builds every model to find one.
const Model& simple_model(const std::string& name) {
    static const Model shen = *ExperimentalEngine::_model_for(model_names::kShen);
    static const Model offset = *ExperimentalEngine::_model_for(model_names::kShenOffset);
    return name == model_names::kShen ? shen : offset;
}

// A tc within 0.1 % of a bound of its search was stopped there, not found.
void mark_tc_bound(DerivedMap& extra, double tc, double upper) {
    if (tc >= upper * (1 - 1e-3) || tc <= 1e-12 * (1 + 1e-3)) extra["tc_at_bound"] = 1.0;
}

}  // namespace

ThermalLensResult ExperimentalEngine::fit_thermal_lens_robust(const Array& x, const Array& y,
                                                              const std::string& model,
                                                              Progress* progress) {
    const std::string name =
        model == model_names::kShen ? model_names::kShen : model_names::kShenOffset;
    const bool offset = name == model_names::kShenOffset;
    const char* failure =
        "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
        "Verifique se os dados correspondem a um sinal I(t) de LT.";
    if (x.size() == 0 || x.size() != y.size()) throw Error(failure);
    const Model& func = simple_model(name);

    const Eigen::Index n = x.size();
    double I0 = y[0];
    if (I0 == 0) I0 = y.abs().maxCoeff();
    const double C0 = y.minCoeff();
    const double r = std::fabs(I0) > 1e-30 ? y[n - 1] / I0 : 0.5;
    const double th0 = 1.0 - std::sqrt(std::max(r, 1e-6));
    const double S = x[n - 1] - x[0];
    const double tc0 = S / 4.0;

    const auto Is = scaled(std::fabs(I0), {1.0, 1.3, 0.6});
    const auto ths = scaled(th0, {0.2, 1.0, 1.8, -0.5, -1.0});
    const auto tcs = scaled(tc0, {0.05, 0.3, 1.0, 3.0, 0.01});
    const double inf = std::numeric_limits<double>::infinity();
    const TlKernel plain_kernel(TlKernel::Kind::Shen, x, y);
    const std::vector<double> plain_lower = {0.0, -20.0, 1e-12}, plain_upper = {inf, 20.0, 5.0 * S};
    const std::vector<double> offset_lower = {0.0, -2.0, 1e-12, -inf},
                              offset_upper = {inf, 2.0, S, inf};
    Best best = multi_start(plain_kernel, y, Is, ths, tcs, {}, plain_lower, plain_upper, progress);
    std::string offset_rule;
    bool use_offset_bounds = false;
    if (offset) {
        // The offset form lets I_p, θ and C trade off along a near-flat valley (a tiny I_p on a
        // large C with a huge θ fits about as well as the plain form). It is kept only when it
        // is physical and needed: its starts and bounds lie in the typical ranges (|θ| ≤ 2, tc
        // no longer than the recording), its best fit touches none of those bounds, and it
        // beats the plain form by an F-test at the 1 % level. Otherwise the plain form is
        // reported with C = 0.
        const TlKernel kernel(TlKernel::Kind::ShenOffset, x, y);
        const Best off =
            multi_start(kernel, y, Is, ths, tcs, {C0}, offset_lower, offset_upper, progress);
        bool use = off.found;
        if (off.found && best.found) {
            const Array& p = off.params;
            const bool at_bound = std::fabs(p[1]) >= 2.0 * (1 - 1e-6) || p[2] >= S * (1 - 1e-6) ||
                                  p[2] <= 1e-12 * (1 + 1e-6);
            const double dof = static_cast<double>(n - 4);
            const double sse_p = 1 - best.r2, sse_o = 1 - off.r2;  // in units of SS_tot
            const double F = sse_o > 0 ? (sse_p - sse_o) / (sse_o / dof) : inf;
            if (at_bound) {
                use = false;
                offset_rule =
                    "C = 0: o ajuste com offset atinge os limites físicos "
                    "(|θ| ≤ 2, tc ≤ duração)";
            } else if (!(dof > 0) || !(F > f_critical_1pct(dof))) {
                use = false;
                offset_rule = "C = 0: o offset não melhora o ajuste (teste F, 1 %)";
            } else {
                offset_rule = fmt::format("C ajustado: teste F = {:.3g} (1 %)", F);
            }
        }
        if (use) {
            best = off;
            use_offset_bounds = true;
        } else if (best.found) {
            Array p4(4);
            p4 << best.params[0], best.params[1], best.params[2], 0.0;
            best.params = p4;
        }
    }
    if (!best.found) throw Error(failure);

    ThermalLensResult res;
    res.params = best.params;
    res.func = func;
    res.r2 = best.r2;
    const Array& p = best.params;
    res.equation =
        fmt::format("I(t) = {:.4e} · [1 − {:.4f} / (1 + 2·{:.4e}/t)]²", p[0], p[1], p[2]);
    if (offset) res.equation += fmt::format(" + {:.4e}", p[3]);
    fill_common_extra(res.extra, res.func, x, p, name);
    mark_tc_bound(res.extra, p[2], use_offset_bounds ? S : 5.0 * S);
    // A C reported as 0 was not fitted: it has no bound.
    res.at_bound = use_offset_bounds ? bounds_reached(p, offset_lower, offset_upper)
                                     : bounds_reached(p, plain_lower, plain_upper);
    if (!offset_rule.empty()) res.extra["offset_rule"] = offset_rule;
    res.extra["eq"] = res.equation;
    if (offset && !use_offset_bounds)
        res.uncertainty = tl_uncertainty(simple_model(model_names::kShen), x, y, p, 3);
    else
        res.uncertainty = tl_uncertainty(res.func, x, y, p, p.size());
    return res;
}

ThermalLensResult ExperimentalEngine::fit_shen_full(const Array& x, const Array& y, double m,
                                                    std::optional<double> M, double V,
                                                    std::optional<double> beam_radius_m,
                                                    Progress* progress) {
    const char* failure = "Ajuste Shen completo falhou em todos os pontos de partida.";
    if (x.size() == 0 || x.size() != y.size()) throw Error(failure);
    const double Mv = M.value_or(m);
    const Model func = make_shen_full(m, Mv, V);

    const Eigen::Index n = x.size();
    double I0 = y[0];
    if (I0 == 0) I0 = y.abs().maxCoeff();
    const double r = y[0] != 0 ? y[n - 1] / y[0] : 0.7;
    const double th0 = std::max(0.05, 2.0 * (1.0 - std::sqrt(std::max(r, 1e-6))));
    double S = x[n - 1] - x[0];
    if (S == 0) S = 1.0;
    const double tc0 = S / 4.0;

    const auto Is = scaled(std::fabs(I0), {1.0, 1.2});
    const auto ths = scaled(th0, {0.3, 1.0, 2.0, 4.0});
    const auto tcs = scaled(tc0, {0.05, 0.2, 0.6, 1.5, 4.0});
    const double inf = std::numeric_limits<double>::infinity();
    const TlKernel kernel(TlKernel::Kind::ShenFull, x, y, {m, Mv, V});
    const std::vector<double> lower = {0.0, -50.0, 1e-12}, upper = {inf, 50.0, 10.0 * S};
    const Best best = multi_start(kernel, y, Is, ths, tcs, {}, lower, upper, progress);
    if (!best.found) throw Error(failure);

    ThermalLensResult res;
    res.params = best.params;
    res.func = func;
    res.r2 = best.r2;
    const Array& p = best.params;
    fill_common_extra(res.extra, func, x, p, model_names::kShenFull);
    mark_tc_bound(res.extra, p[2], 10.0 * S);
    res.at_bound = bounds_reached(p, lower, upper);
    res.extra["m"] = m;
    res.extra["M"] = Mv;
    res.extra["V"] = V;
    res.equation = "I(t)=I0·[1−(θ/2)·arctan(2mV/(((1+2M)²+V²)(tc/2t)+1+2m+V²))]²\n";
    res.equation += fmt::format("I0={:.4e}  θ={:.4f}  tc={:.4e}\n", p[0], p[1], p[2]);
    res.equation += fmt::format("m={:g}  M={:g}  V={:g}", m, Mv, V);
    if (beam_radius_m && *beam_radius_m != 0 && p[2] > 0) {
        const double D = *beam_radius_m * *beam_radius_m / (4.0 * p[2]);
        res.extra["D"] = D;
        res.equation += fmt::format("\nD = ωₑ²/(4·tc) = {:.4e}", D);
    }
    res.extra["eq"] = res.equation;
    res.uncertainty = tl_uncertainty(func, x, y, p, p.size());
    if (beam_radius_m && *beam_radius_m != 0 && p[2] > 0)
        res.D_error =
            diffusivity_error(std::get<double>(res.extra["D"]), p[2], res.uncertainty->errors[2]);
    return res;
}

}  // namespace vx

// Thermal-lens fitting: bounded multi-start searches of the Shen models.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/experimental_engine.h"
#include "numeric/least_squares.h"

namespace vx {

namespace {

constexpr double kStopR2 = 0.9985;
constexpr double kBudgetSeconds = 2.0;
constexpr int kMaxEvaluations = 20000;

struct Best {
    Array params;
    double r2 = -std::numeric_limits<double>::infinity();
    bool found = false;
};

// Visits the grid (intensity outermost, tc innermost), fitting `func` with box bounds from each
// start. A start outside the bounds, a failed fit or one stopped by the evaluation cap is
// skipped; after each success the search may stop on an excellent R² or the time budget.
Best multi_start(const Model& func, const Array& x, const Array& y,
                 const std::vector<double>& intensities, const std::vector<double>& thetas,
                 const std::vector<double>& tcs, const std::vector<double>& extra_start,
                 const std::vector<double>& lower, const std::vector<double>& upper) {
    using Clock = std::chrono::steady_clock;
    const int np = func.n_params();
    const Eigen::Index m = x.size();

    numeric::Problem problem;
    problem.n_params = np;
    problem.n_residuals = static_cast<int>(m);
    problem.residuals = [&](const double* p, double* r) {
        func.evaluate(x.data(), m, p, r);
        for (Eigen::Index i = 0; i < m; ++i) r[i] -= y[i];
    };
    problem.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
        if (J.rows() != m || J.cols() != np) J.resize(m, np);
        func.jacobian(x.data(), m, p, r, J.data(), J.rows());
        for (Eigen::Index i = 0; i < m; ++i) r[i] -= y[i];
    };
    numeric::Options options;
    options.method = numeric::Method::TrustRegionReflective;
    options.lower = lower;
    options.upper = upper;
    options.max_evaluations = kMaxEvaluations;

    Best best;
    const auto start = Clock::now();
    Eigen::VectorXd p0(np);
    Array fitted(m);
    for (double I : intensities)
        for (double th : thetas)
            for (double tc : tcs) {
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
                numeric::Summary s;
                try {
                    s = numeric::least_squares(problem, p0, options);
                } catch (const std::exception&) {
                    continue;
                }
                if (s.status != numeric::Status::Converged) continue;
                func.evaluate(x.data(), m, s.params.data(), fitted.data());
                const double r2 = ExperimentalEngine::_r2(y, fitted);
                if (r2 > best.r2) {
                    best.r2 = r2;
                    best.params = s.params.array();
                    best.found = true;
                }
                const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                if (best.r2 > kStopR2 || elapsed > kBudgetSeconds) return best;
            }
    return best;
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

}  // namespace

ThermalLensResult ExperimentalEngine::fit_thermal_lens_robust(const Array& x, const Array& y,
                                                              const std::string& model) {
    const std::string name =
        model == "Lente Térmica (Shen)" ? "Lente Térmica (Shen)" : "Lente Térmica + Offset";
    const bool offset = name == "Lente Térmica + Offset";
    const char* failure =
        "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
        "Verifique se os dados correspondem a um sinal I(t) de LT.";
    if (x.size() == 0 || x.size() != y.size()) throw Error(failure);
    const auto func = _model_for(name);
    if (!func) throw Error(failure);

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
    std::vector<double> lower{0.0, -20.0, 1e-12}, upper{inf, 20.0, 5.0 * S};
    std::vector<double> extra_start;
    if (offset) {
        lower.push_back(-inf);
        upper.push_back(inf);
        extra_start.push_back(C0);
    }
    const Best best = multi_start(*func, x, y, Is, ths, tcs, extra_start, lower, upper);
    if (!best.found) throw Error(failure);

    ThermalLensResult res;
    res.params = best.params;
    res.func = *func;
    res.r2 = best.r2;
    const Array& p = best.params;
    res.equation =
        fmt::format("I(t) = {:.4e} · [1 − {:.4f} / (1 + 2·{:.4e}/t)]²", p[0], p[1], p[2]);
    if (offset) res.equation += fmt::format(" + {:.4e}", p[3]);
    fill_common_extra(res.extra, res.func, x, p, name);
    res.extra["eq"] = res.equation;
    return res;
}

ThermalLensResult ExperimentalEngine::fit_shen_full(const Array& x, const Array& y, double m,
                                                    std::optional<double> M, double V,
                                                    std::optional<double> beam_radius_m) {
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
    const Best best =
        multi_start(func, x, y, Is, ths, tcs, {}, {0.0, -50.0, 1e-12}, {inf, 50.0, 10.0 * S});
    if (!best.found) throw Error(failure);

    ThermalLensResult res;
    res.params = best.params;
    res.func = func;
    res.r2 = best.r2;
    const Array& p = best.params;
    fill_common_extra(res.extra, func, x, p, "Lente Térmica (Shen Completo)");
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
    return res;
}

}  // namespace vx

// Fitting the model library: one unbounded Levenberg–Marquardt fit (_try), the dispatch of
// apply_fit (named model, exhaustive best-R² search, smart search), R² and the result text.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

#include "core/error.h"
#include "core/experimental_engine.h"
#include "numeric/least_squares.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"

namespace vx {

namespace {

constexpr int kMaxEvaluations = 30000;
// Samples per run of a model evaluation (a multiple of the pack size): long series are
// evaluated run by run, the runs side by side. Below a few runs, waking other threads costs
// more than it saves.
constexpr Eigen::Index kRunSamples = 8192;
constexpr Eigen::Index kMinParallelRuns = 4;

const char* status_text(numeric::Status s) {
    switch (s) {
        case numeric::Status::Converged:
            return "convergiu";
        case numeric::Status::MaxEvaluations:
            return "número máximo de avaliações atingido sem convergir";
        case numeric::Status::NonFinite:
            return "o modelo produziu valores não finitos";
        case numeric::Status::TooFewResiduals:
            return "mais parâmetros do que pontos";
        case numeric::Status::InvalidOptions:
            return "opções inválidas";
    }
    return "falha desconhecida";
}

// A candidate replaces the best so far only when strictly better; an undefined R² never wins.
bool beats(double r2, const FitResult& best) {
    return !std::isnan(r2) && (!best.has_fit() || r2 > *best.r2);
}

// The search over every model runs on at most this many points: longer series (past
// kThinFrom) are searched on an evenly thinned copy, and the winner is fitted again on every
// point from the copy's parameters. Recordings of ordinary length are searched whole.
constexpr Eigen::Index kThinFrom = 100000;
constexpr Eigen::Index kThinTo = 20000;

// Every k-th sample and the last one.
void thin(const Array& x, const Array& y, Array& xs, Array& ys) {
    const Eigen::Index n = x.size();
    const Eigen::Index k = (n + kThinTo - 1) / kThinTo;
    const Eigen::Index m = (n - 1) / k + 1 + ((n - 1) % k != 0);
    xs.resize(m);
    ys.resize(m);
    Eigen::Index j = 0;
    for (Eigen::Index i = 0; i < n; i += k, ++j) xs[j] = x[i], ys[j] = y[i];
    if (j < m) xs[j] = x[n - 1], ys[j] = y[n - 1];
}

}  // namespace

namespace {
// R² of a fit to y whose residuals' sum of squares is ss_res.
double r2_of(const Array& y, double ss_res) {
    if (y.size() == 0) return std::numeric_limits<double>::quiet_NaN();
    const double ybar = y.mean();
    // A constant series has no variance to explain, even where the mean does not round exactly.
    if (std::isfinite(ybar)) {
        const numeric::Extremes e = numeric::extremes(y.data(), y.size());
        if (e.max == e.min) return 0.0;
    } else if (y.maxCoeff() == y.minCoeff()) {
        return 0.0;
    }
    const double ss_tot = (y - ybar).square().sum();
    if (!(ss_tot > 0.0)) return 0.0;
    return 1.0 - ss_res / ss_tot;
}
}  // namespace

double ExperimentalEngine::_r2(const Array& y, const Array& yp) {
    if (y.size() == 0 || yp.size() != y.size()) return std::numeric_limits<double>::quiet_NaN();
    return r2_of(y, (y - yp).square().sum());
}

std::pair<Array, double> ExperimentalEngine::_try(const Model& func, const Array& x, const Array& y,
                                                  const std::vector<double>& p0) {
    if (func.empty()) throw Error("Modelo de ajuste indefinido.");
    const int k = func.n_params();
    const Eigen::Index m = x.size();
    if (static_cast<int>(p0.size()) != k)
        throw Error(fmt::format("O modelo \"{}\" espera {} parâmetros iniciais, recebeu {}.",
                                func.name(), k, p0.size()));
    if (y.size() != m) throw Error("As séries X e Y têm tamanhos diferentes.");
    if (m < k)
        throw Error(fmt::format("Ajuste de \"{}\" impossível: {} parâmetros para {} pontos.",
                                func.name(), k, m));
    if (!numeric::all_finite(x.data(), m) || !numeric::all_finite(y.data(), m))
        throw Error("Os dados contêm valores não finitos (NaN ou infinito).");
    Eigen::VectorXd start(k);
    for (int j = 0; j < k; ++j) start[j] = p0[static_cast<size_t>(j)];
    if (!start.allFinite()) throw Error("Os parâmetros iniciais não são finitos.");

    // Residuals f(x) − y: the same least-squares problem as y − f(x), with J = ∂f/∂p as is.
    numeric::Problem problem;
    problem.n_params = k;
    problem.n_residuals = static_cast<int>(m);
    // Long series are evaluated in runs of samples side by side on the shared pool.
    const Eigen::Index runs = (m + kRunSamples - 1) / kRunSamples;
    auto over_runs = [m, runs](auto&& body) {
        if (runs < kMinParallelRuns) return body(Eigen::Index{0}, m);
        numeric::parallel_for(static_cast<size_t>(runs), [&](size_t c) {
            const Eigen::Index start = static_cast<Eigen::Index>(c) * kRunSamples;
            body(start, std::min(kRunSamples, m - start));
        });
    };
    problem.residuals = [&](const double* p, double* r) {
        over_runs([&](Eigen::Index start, Eigen::Index len) {
            func.evaluate(x.data() + start, len, p, r + start, y.data() + start);
        });
    };
    problem.jacobian_rows = [&](const double* p, Eigen::Index start, Eigen::Index count,
                                double* r, double* J, Eigen::Index ldj) {
        func.jacobian(x.data() + start, count, p, r, J, ldj, y.data() + start);
    };
    problem.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
        over_runs([&](Eigen::Index start, Eigen::Index len) {
            problem.jacobian_rows(p, start, len, r + start, J.data() + start, J.rows());
        });
    };
    numeric::Options options;
    options.method = numeric::Method::LevenbergMarquardt;
    options.max_evaluations = kMaxEvaluations;
    // An exact Jacobian is charged the k evaluations a forward-difference one would cost, so a
    // fit that cannot converge stops after as much work as a finite-difference fitter spends,
    // not after 30000 Jacobians.
    options.jacobian_cost = k;

    const numeric::Summary summary = numeric::least_squares(problem, start, options);
    if (!summary.success())
        throw Error(
            fmt::format("Ajuste de \"{}\" falhou: {}.", func.name(), status_text(summary.status)));
    if (!summary.params.allFinite())
        throw Error(fmt::format("Ajuste de \"{}\" falhou: parâmetros não finitos.", func.name()));
    Array popt = summary.params.array();
    // The solver's cost is half the residuals' sum of squares at popt: the curve need not be
    // evaluated again.
    const double r2 = r2_of(y, 2.0 * summary.cost);
    return {std::move(popt), r2};
}

FitResult ExperimentalEngine::apply_fit(const Array& x, const Array& y,
                                        const std::string& fit_type, Progress* progress) const {
    // The smart search (smart_fit.cpp) returns its record unchanged.
    if (fit_type == "Ajuste Inteligente (IA)") return _smart_fit(x, y, progress);

    if (fit_type == "Automático (Melhor Ajuste)") {
        if (x.size() > kThinFrom && x.size() == y.size()) {
            Array xs, ys;
            thin(x, y, xs, ys);
            FitResult coarse = apply_fit(xs, ys, fit_type);
            if (!coarse.has_fit() || !coarse.function) return coarse;
            const std::vector<double> p0(coarse.params->data(),
                                         coarse.params->data() + coarse.params->size());
            try {
                auto [popt, r2] = _try(*coarse.function, x, y, p0);
                return FitResult{std::move(popt), *coarse.function, coarse.name, r2};
            } catch (const std::exception&) {
                return {};  // the winner does not fit the whole series
            }
        }
        const std::vector<Model> models = _all_models();
        // Estimates stay outside the guard: an empty series is an error, not a failed fit.
        std::vector<std::vector<double>> p0s;
        p0s.reserve(models.size());
        for (const Model& model : models) p0s.push_back(_p0_for(model.name(), x, y));
        // The fits are independent, so they may run side by side; the choice below visits
        // them in library order, which keeps the result that of the sequential search.
        std::vector<std::optional<std::pair<Array, double>>> fits(models.size());
        std::atomic<long long> tried{0};
        const auto total = static_cast<long long>(models.size());
        numeric::parallel_for(models.size(), [&](size_t i) {
            if (progress && progress->cancelled()) return;  // a cancelled search fits no more
            try {
                fits[i] = _try(models[i], x, y, p0s[i]);
            } catch (const std::exception&) {
                // A model that cannot be fitted is skipped.
            }
            report(progress, ++tried, total, "modelos");
        });
        check_cancel(progress);
        FitResult best;
        for (size_t i = 0; i < models.size(); ++i)
            if (fits[i] && beats(fits[i]->second, best))
                best = FitResult{std::move(fits[i]->first), models[i], models[i].name(),
                                 fits[i]->second};
        return best;
    }

    const std::optional<Model> model = _model_for(fit_type);
    if (!model) return {};  // "Nenhum", separators, the full Shen model (fitted elsewhere)
    const std::vector<double> p0 = _p0_for(fit_type, x, y);
    try {
        auto [popt, r2] = _try(*model, x, y, p0);
        return FitResult{std::move(popt), *model, fit_type, r2};
    } catch (const std::exception&) {
        return {};
    }
}

std::string ExperimentalEngine::format_result(const std::string& name, const Array& popt,
                                              double r2) {
    std::string out = "Modelo: " + name;
    out += fmt::format("\nR² = {:.6f}", r2);
    out += "\n──────────────────────────────";
    const std::vector<std::string>* labels = _labels_for(name);
    const Eigen::Index n =
        labels ? std::min<Eigen::Index>(popt.size(), static_cast<Eigen::Index>(labels->size()))
               : popt.size();
    for (Eigen::Index i = 0; i < n; ++i) {
        const std::string label =
            labels ? (*labels)[static_cast<size_t>(i)] : fmt::format("p{}", i);
        out += fmt::format("\n  {} = {:.5e}", label, popt[i]);
    }
    return out;
}

}  // namespace vx

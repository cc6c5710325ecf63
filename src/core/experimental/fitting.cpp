// Fitting the model library: one unbounded Levenberg–Marquardt fit (_try), the dispatch of
// apply_fit (named model, exhaustive best-R² search, smart search), R² and the result text.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>

#include "base/error.h"
#include "core/experimental/search_budget.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "numeric/least_squares.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"

namespace vx {

namespace {

using search::kMaxEvaluations;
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

// Both searches over the models run on at most this many points: longer series (past
// kThinFrom) are searched on an evenly thinned copy, and the winner is fitted again on every
// point from the copy's parameters. Recordings of ordinary length are searched whole.
constexpr Eigen::Index kThinFrom = 100000;
constexpr Eigen::Index kThinTo = 20000;

}  // namespace

namespace search {

void thin(const Array& x, const Array& y, Eigen::Index at_most, Array& xs, Array& ys) {
    const Eigen::Index n = x.size();
    const Eigen::Index k = std::max<Eigen::Index>(1, (n + at_most - 1) / at_most);
    const Eigen::Index m = (n - 1) / k + 1 + ((n - 1) % k != 0);
    xs.resize(m);
    ys.resize(m);
    Eigen::Index j = 0;
    for (Eigen::Index i = 0; i < n; i += k, ++j) xs[j] = x[i], ys[j] = y[i];
    if (j < m) xs[j] = x[n - 1], ys[j] = y[n - 1];
}

}  // namespace search

namespace {

// The least-squares problem of a library fit: the residuals f(x) − y (the same problem as
// y − f(x), with J = ∂f/∂p as is), times the weights w = 1/σ when given, with the exact
// Jacobian by rows. Long series are evaluated in runs of samples side by side on the shared
// pool. The problem refers to func, x, y and w, which must outlive it.
numeric::Problem library_problem(const Model& func, const Array& x, const Array& y,
                                 const Array* w) {
    const int k = func.n_params();
    const Eigen::Index m = x.size();
    numeric::Problem problem;
    problem.n_params = k;
    problem.n_residuals = static_cast<int>(m);
    const Eigen::Index runs = (m + kRunSamples - 1) / kRunSamples;
    auto over_runs = [m, runs](auto&& body) {
        if (runs < kMinParallelRuns) return body(Eigen::Index{0}, m);
        numeric::parallel_for(static_cast<size_t>(runs), [&](size_t c) {
            const Eigen::Index start = static_cast<Eigen::Index>(c) * kRunSamples;
            body(start, std::min(kRunSamples, m - start));
        });
    };
    auto weigh = [w, k](Eigen::Index start, Eigen::Index len, double* r, double* J,
                        Eigen::Index ldj) {
        if (!w) return;
        for (Eigen::Index i = 0; i < len; ++i) r[i] *= (*w)[start + i];
        if (J)
            for (int j = 0; j < k; ++j)
                for (Eigen::Index i = 0; i < len; ++i) J[j * ldj + i] *= (*w)[start + i];
    };
    problem.residuals = [&func, &x, &y, over_runs, weigh](const double* p, double* r) {
        over_runs([&](Eigen::Index start, Eigen::Index len) {
            func.evaluate(x.data() + start, len, p, r + start, y.data() + start);
            weigh(start, len, r + start, nullptr, 0);
        });
    };
    auto rows = [&func, &x, &y, weigh](const double* p, Eigen::Index start, Eigen::Index count,
                                       double* r, double* J, Eigen::Index ldj) {
        func.jacobian(x.data() + start, count, p, r, J, ldj, y.data() + start);
        weigh(start, count, r, J, ldj);
    };
    problem.jacobian_rows = rows;
    problem.jacobian = [over_runs, rows](const double* p, double* r, Eigen::MatrixXd& J) {
        over_runs([&](Eigen::Index start, Eigen::Index len) {
            rows(p, start, len, r + start, J.data() + start, J.rows());
        });
    };
    return problem;
}

// The abscissa of the pole of a fitted library curve that has one: A·x/(B + x) at x = −B, and
// the simple Shen forms, whose 1 + 2·tc/t vanishes at t = −2·tc. NaN for the other models.
double pole_of(const Model& func, const Array& p) {
    if (func.name() == "Hipérbole (Michaelis)") return -p[1];
    if (func.name() == model_names::kShen || func.name() == model_names::kShenOffset)
        return -2.0 * p[2];
    return std::numeric_limits<double>::quiet_NaN();
}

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

void ExperimentalEngine::_check_sigma(const Array* sigma, Eigen::Index n) {
    if (!sigma) return;
    if (sigma->size() != n)
        throw Error("A coluna de erros (Erro Y) não tem um valor para cada ponto.");
    for (Eigen::Index i = 0; i < n; ++i)
        if (!(std::isfinite((*sigma)[i]) && (*sigma)[i] > 0.0))
            throw Error(fmt::format(
                "A coluna de erros (Erro Y) deve ter valores positivos e finitos; o ponto {} "
                "tem {}.",
                i + 1, (*sigma)[i]));
}

FitUncertainty ExperimentalEngine::_uncertainty(const Model& func, const Array& x, const Array& y,
                                                const Array& popt, const Array* sigma) {
    const Eigen::Index m = x.size(), k = popt.size();
    FitUncertainty u;
    u.weighted = sigma != nullptr;
    u.n_points = static_cast<int>(m);
    u.n_params = static_cast<int>(k);
    u.errors = Array::Constant(k, std::numeric_limits<double>::quiet_NaN());
    u.chi2_reduced = std::numeric_limits<double>::quiet_NaN();
    if (m <= k || func.empty() || y.size() != m || func.n_params() != k) return u;
    const Array w = sigma ? Array(sigma->inverse()) : Array();
    double chi2 = 0.0;
    const Eigen::MatrixXd cov = numeric::covariance(
        library_problem(func, x, y, sigma ? &w : nullptr), popt.matrix(), sigma != nullptr, chi2);
    u.chi2_reduced = chi2 / static_cast<double>(m - k);
    u.covariance = cov;
    for (Eigen::Index j = 0; j < k; ++j) {
        const double v = cov(j, j);
        if (std::isfinite(v) && v >= 0) u.errors[j] = std::sqrt(v);
    }
    return u;
}

std::pair<Array, double> ExperimentalEngine::_try(const Model& func, const Array& x, const Array& y,
                                                  const std::vector<double>& p0,
                                                  const Array* sigma) {
    search::Trial t = search::fit_capped(func, x, y, p0, kMaxEvaluations, false, sigma);
    return {std::move(t.params), t.r2};
}

namespace search {

int first_round_cap(Eigen::Index n) {
    // About 1.5e7 sample evaluations per candidate: the whole cap up to 500 samples.
    constexpr double kWork = 1.5e7;
    const double cap = kWork / static_cast<double>(std::max<Eigen::Index>(n, 1));
    return static_cast<int>(std::clamp(cap, 300.0, double(kMaxEvaluations)));
}

bool worth_finishing(const Trial& t, double best_finished_r2) {
    if (t.finished || t.evaluations >= kMaxEvaluations || std::isnan(t.r2)) return false;
    return !(best_finished_r2 >= t.r2);
}

Trial finish(const Model& func, const Array& x, const Array& y, const Trial& first,
             const Array* sigma) {
    const std::vector<double> p(first.params.data(), first.params.data() + first.params.size());
    Trial t =
        fit_capped(func, x, y, p, std::max(1, kMaxEvaluations - first.evaluations), false, sigma);
    t.evaluations += first.evaluations;
    return t;
}

Trial fit_capped(const Model& func, const Array& x, const Array& y, const std::vector<double>& p0,
                 int cap, bool allow_unfinished, const Array* sigma) {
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
    ExperimentalEngine::_check_sigma(sigma, m);
    Eigen::VectorXd p_start(k);
    for (int j = 0; j < k; ++j) p_start[j] = p0[static_cast<size_t>(j)];
    if (!p_start.allFinite()) throw Error("Os parâmetros iniciais não são finitos.");

    const Array w = sigma ? Array(sigma->inverse()) : Array();
    const numeric::Problem problem = library_problem(func, x, y, sigma ? &w : nullptr);
    numeric::Options options;
    options.method = numeric::Method::LevenbergMarquardt;
    options.max_evaluations = cap;
    // An exact Jacobian is charged the k evaluations a forward-difference one would cost, so a
    // fit that cannot converge stops after as much work as a finite-difference fitter spends,
    // not after 30000 Jacobians.
    options.jacobian_cost = k;
    options.ftol = options.xtol = options.gtol = numeric::result_tolerance(m);
    options.refine_steps = numeric::kResultRefineSteps;

    const numeric::Summary summary = numeric::least_squares(problem, p_start, options);
    const bool unfinished = allow_unfinished && summary.status == numeric::Status::MaxEvaluations;
    if (!summary.success() && !unfinished)
        throw Error(
            fmt::format("Ajuste de \"{}\" falhou: {}.", func.name(), status_text(summary.status)));
    if (!summary.params.allFinite())
        throw Error(fmt::format("Ajuste de \"{}\" falhou: parâmetros não finitos.", func.name()));
    Array popt = summary.params.array();
    ExperimentalEngine::_fold_widths(func.name(), popt);
    // The solver's cost is half the residuals' sum of squares at popt: the curve need not be
    // evaluated again, unless those residuals were weighted.
    double ss_res = 2.0 * summary.cost;
    if (sigma) {
        Array f(m);
        func.evaluate(x.data(), m, popt.data(), f.data(), y.data());
        ss_res = f.square().sum();
    }
    const double r2 = r2_of(y, ss_res);
    // A "converged" fit that explains the data hundreds of times worse than their mean (a start
    // on a pole, where the solver cannot move) is no fit.
    if (!(r2 >= -100.0))
        throw Error(
            fmt::format("Ajuste de \"{}\" falhou: o ajuste não descreve os dados.", func.name()));
    // Nor is a curve that goes through infinity between the samples: finite at every sample, it
    // may still have stepped over them onto its pole.
    const double pole = pole_of(func, popt);
    if (pole >= x.minCoeff() && pole <= x.maxCoeff())
        throw Error(
            fmt::format("Ajuste de \"{}\" falhou: a curva tem um polo entre os dados (x = {:g}).",
                        func.name(), pole));
    return Trial{std::move(popt), r2, !unfinished, summary.evaluations, {}, summary.iterations};
}

}  // namespace search

FitResult ExperimentalEngine::apply_fit(const Array& x, const Array& y, const std::string& fit_type,
                                        const Array* sigma, Progress* progress) const {
    _check_sigma(sigma, x.size());
    FitResult r = _apply_fit(x, y, fit_type, sigma, progress);
    if (r.has_fit() && r.function)
        r.uncertainty = _uncertainty(*r.function, x, y, *r.params, sigma);
    return r;
}

FitResult ExperimentalEngine::_apply_fit(const Array& x, const Array& y,
                                         const std::string& fit_type, const Array* sigma,
                                         Progress* progress) const {
    const bool smart = fit_type == model_names::kSmartFit;
    if ((smart || fit_type == model_names::kBestFit) && x.size() > kThinFrom &&
        x.size() == y.size()) {
        Array xs, ys, ss;
        search::thin(x, y, kThinTo, xs, ys);
        if (sigma) search::thin(x, *sigma, kThinTo, xs, ss);  // the same samples
        FitResult coarse = _apply_fit(xs, ys, fit_type, sigma ? &ss : nullptr, progress);
        if (!coarse.has_fit() || !coarse.function) return coarse;
        const std::vector<double> p0(coarse.params->data(),
                                     coarse.params->data() + coarse.params->size());
        try {
            auto [popt, r2] = _try(*coarse.function, x, y, p0, sigma);
            return FitResult{std::move(popt), *coarse.function, coarse.name, r2};
        } catch (const std::exception&) {
            return {};  // the winner does not fit the whole series
        }
    }
    if (smart) {
        // The smart search (smart_fit.cpp) chooses unweighted; with σ its winner is fitted
        // again with the weights, from where the search left it.
        FitResult best = _smart_fit(x, y, progress);
        if (!sigma || !best.has_fit() || !best.function) return best;
        try {
            const Array& p = *best.params;
            auto [popt, r2] =
                _try(*best.function, x, y, std::vector<double>(p.begin(), p.end()), sigma);
            best.params = std::move(popt);
            best.r2 = r2;
        } catch (const std::exception&) {
            best = {};
        }
        return best;
    }

    if (fit_type == model_names::kBestFit) {
        const std::vector<Model> models = _all_models();
        // Estimates stay outside the guard: an empty series is an error, not a failed fit.
        std::vector<std::vector<double>> p0s;
        p0s.reserve(models.size());
        for (const Model& model : models) p0s.push_back(_p0_for(model.name(), x, y));
        // The fits are independent, so they may run side by side; the choice below visits
        // them in library order, which keeps the result that of the sequential search. Each
        // runs within the search's budget (search_budget.h).
        const int cap = search::first_round_cap(x.size());
        std::vector<std::optional<search::Trial>> fits(models.size());
        std::atomic<long long> tried{0};
        const auto total = static_cast<long long>(models.size());
        numeric::parallel_for(models.size(), [&](size_t i) {
            if (progress && progress->cancelled()) return;  // a cancelled search fits no more
            try {
                fits[i] = search::fit_capped(models[i], x, y, p0s[i], cap, true, sigma);
            } catch (const std::exception&) {
                // A model that cannot be fitted is skipped.
            }
            report(progress, ++tried, total, "modelos");
        });
        check_cancel(progress);
        double best_finished = -std::numeric_limits<double>::infinity();
        for (const auto& f : fits)
            if (f && f->finished && f->r2 > best_finished) best_finished = f->r2;
        std::vector<size_t> again;
        for (size_t i = 0; i < fits.size(); ++i) {
            if (fits[i] && !fits[i]->finished) {
                if (search::worth_finishing(*fits[i], best_finished))
                    again.push_back(i);
                else
                    fits[i].reset();  // cannot win from where it stopped
            }
        }
        numeric::parallel_for(again.size(), [&](size_t j) {
            if (progress && progress->cancelled()) return;
            const size_t i = again[j];
            try {
                fits[i] = search::finish(models[i], x, y, *fits[i], sigma);
            } catch (const std::exception&) {
                fits[i].reset();
            }
        });
        check_cancel(progress);
        FitResult best;
        for (size_t i = 0; i < models.size(); ++i)
            if (fits[i] && beats(fits[i]->r2, best))
                best =
                    FitResult{std::move(fits[i]->params), models[i], models[i].name(), fits[i]->r2};
        return best;
    }

    const std::optional<Model> model = _model_for(fit_type);
    if (!model) return {};  // "Nenhum", separators, the full Shen model (fitted elsewhere)
    const std::vector<double> p0 = _p0_for(fit_type, x, y);
    try {
        auto [popt, r2] = _try(*model, x, y, p0, sigma);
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

std::string ExperimentalEngine::format_uncertainty(const std::string& name, const Array& popt,
                                                   const FitUncertainty& u) {
    std::string out = u.weighted ? "Incertezas (1σ, ponderado):" : "Incertezas (1σ):";
    const std::vector<std::string>* labels = _labels_for(name);
    for (Eigen::Index i = 0; i < popt.size(); ++i) {
        const std::string label = labels && i < static_cast<Eigen::Index>(labels->size())
                                      ? (*labels)[static_cast<size_t>(i)]
                                      : fmt::format("p{}", i);
        const double e = i < u.errors.size() ? u.errors[i] : std::nan("");
        out += fmt::format("\n  {} = {}", label, format_value_error(popt[i], e));
    }
    out += fmt::format("\nχ²ᵣ = {:.4g}   N = {}   P = {}", u.chi2_reduced, u.n_points, u.n_params);
    return out;
}

std::string ExperimentalEngine::format_at_bound(const std::vector<std::string>& labels,
                                                const std::vector<BoundHit>& hits) {
    std::string out;
    for (const BoundHit& h : hits) {
        const size_t i = static_cast<size_t>(h.index);
        if (!out.empty()) out += '\n';
        out += fmt::format("⚠ {} no limite ({:g})",
                           i < labels.size() ? labels[i] : fmt::format("p{}", h.index), h.bound);
    }
    return out;
}

std::string ExperimentalEngine::format_result(const std::string& name, const FitResult& fit) {
    if (!fit.params) return {};
    std::string out = format_result(name, *fit.params, fit.r2.value_or(std::nan("")));
    if (!fit.at_bound.empty()) {
        const std::vector<std::string>* labels = _labels_for(name);
        out += "\n" + format_at_bound(labels ? *labels : std::vector<std::string>{}, fit.at_bound);
    }
    if (fit.uncertainty)
        out += "\n──────────────────────────────\n" +
               format_uncertainty(name, *fit.params, *fit.uncertainty);
    return out;
}

}  // namespace vx

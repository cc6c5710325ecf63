// Smart model selection: the shape signature of a series, the order of trial it implies, and
// the search that stops at the first excellent fit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "base/error.h"
#include "core/experimental/search_budget.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "numeric/gradient.h"
#include "numeric/parallel.h"
#include "numeric/peaks.h"
#include "numeric/polyfit.h"
#include "numeric/statistics.h"

namespace vx {

const std::array<std::string, 2> ExperimentalEngine::_TL_MODELS = {model_names::kShen,
                                                                   model_names::kShenOffset};

namespace {

constexpr double kSmartStopR2 = 0.998;

int count_peaks(const Array& y, double prominence) {
    numeric::PeakOptions opt;
    opt.prominence = prominence;
    return static_cast<int>(numeric::find_peaks(y, opt).indices.size());
}

}  // namespace

std::pair<Array, Array> ExperimentalEngine::_coarse(const Array& x, const Array& y, int n_bins) {
    const Eigen::Index n = x.size();
    if (n_bins < 1 || n <= n_bins) return {x, y};
    // Bin edges as evenly spaced doubles from 0 to n, truncated (the last one exactly n).
    std::vector<Eigen::Index> edges(static_cast<size_t>(n_bins) + 1);
    const double step = static_cast<double>(n) / n_bins;
    for (int k = 0; k < n_bins; ++k) edges[k] = static_cast<Eigen::Index>(k * step);
    edges[n_bins] = n;
    Array xc(n_bins), yc(n_bins);
    Eigen::Index m = 0;
    for (int k = 0; k < n_bins; ++k) {
        const Eigen::Index a = edges[k], len = edges[k + 1] - a;
        if (len <= 0) continue;
        xc[m] = x.segment(a, len).mean();
        yc[m] = y.segment(a, len).mean();
        ++m;
    }
    return {xc.head(m), yc.head(m)};
}

ExperimentalEngine::Signature ExperimentalEngine::_signature(const Array& x, const Array& y) {
    const Eigen::Index n = x.size();
    if (n < 2 || y.size() != n)
        throw Error("São necessárias ao menos 2 amostras para o ajuste inteligente.");
    double span_y = y.maxCoeff() - y.minCoeff();
    if (span_y == 0) span_y = 1.0;
    double span_x = x[n - 1] - x[0];
    if (span_x == 0) span_x = 1.0;

    const auto [xc, yc] = _coarse(x, y);
    const Eigen::Index m = xc.size();
    const Array dyc = numeric::gradient(xc, yc);

    int rising = 0, falling = 0;
    for (Eigen::Index i = 0; i + 1 < m; ++i) {
        const double d = yc[i + 1] - yc[i];
        rising += d > 0;
        falling += d < 0;
    }
    const double need = 0.8 * static_cast<double>(m - 1);
    const bool mono_inc = rising >= need, mono_dec = falling >= need;
    const bool monotonic = mono_inc || mono_dec;

    const int n_peaks = count_peaks(yc, 0.06 * span_y);
    const int n_troughs = count_peaks(-yc, 0.06 * span_y);
    const bool oscillatory = n_peaks + n_troughs >= 4;

    double lin_r2 = 0.0;
    if (const auto line = numeric::line_fit(xc, yc)) {
        const double ym = yc.mean();
        const double ss_tot = (yc - ym).square().sum();
        const double ss_res = (yc - (line->slope * xc + line->intercept)).square().sum();
        lin_r2 = ss_tot == 0 ? 1.0 : 1.0 - ss_res / ss_tot;
    }
    int inflections = 0;
    if (!(lin_r2 > 0.985)) {
        const double q = std::max(0.15 * (dyc.maxCoeff() - dyc.minCoeff()), 0.1 * span_y / span_x);
        inflections = count_peaks(dyc, q) + count_peaks(-dyc, q);
    }

    bool exp_like = false;
    if ((yc > 0).all()) {
        const Array ly = yc.max(1e-30).log();
        if (const auto r = numeric::pearson(xc, ly)) exp_like = std::fabs(*r) > 0.93;
    }

    bool symmetric = false, heavy_tail = false;
    if (n_peaks == 1) {
        numeric::PeakOptions opt;
        opt.prominence = 0.06 * span_y;
        const Eigen::Index k = numeric::find_peaks(yc, opt).indices.front();
        const Eigen::Index n_left = k, n_right = m - 1 - k;
        const Eigen::Index l = std::min(n_left, n_right);
        if (l >= 3) {
            // The last l of the left flank against the first l of the reversed right flank.
            Array left = yc.segment(k - l, l);
            Array right(l);
            for (Eigen::Index i = 0; i < l; ++i) right[i] = yc[m - 1 - i];
            if (const auto r = numeric::pearson(left, right)) symmetric = *r > 0.9;
        }
        const double h = yc[k] / 2.0;
        Eigen::Index first = -1, last = -1;
        for (Eigen::Index i = 0; i < m; ++i)
            if (yc[i] >= h) {
                if (first < 0) first = i;
                last = i;
            }
        if (first >= 0 && last > first) heavy_tail = (xc[last] - xc[first]) / span_x > 0.4;
    }

    // A series whose first X is 0 counts as one starting just after it: a transient recorded
    // from its switching instant (an averaged decay) is still positive in time.
    const bool x_positive = (x > 0).all() || (x[0] == 0 && (x.tail(n - 1) > 0).all());
    const bool all_positive = x_positive && (y > -0.02 * span_y).all();
    const bool sigmoid_like =
        monotonic && inflections >= 1 && inflections <= 2 && !oscillatory && !exp_like;
    const bool tl_like = all_positive && monotonic && n > 10 && inflections <= 2 && !oscillatory;

    return Signature{
        {"mono_inc", mono_inc},         {"mono_dec", mono_dec},
        {"monotonic", monotonic},       {"n_peaks", n_peaks},
        {"n_troughs", n_troughs},       {"single_peak", n_peaks == 1},
        {"multi_peak", n_peaks >= 2},   {"oscillatory", oscillatory},
        {"exp_like", exp_like},         {"symmetric", symmetric},
        {"heavy_tail", heavy_tail},     {"sigmoid_like", sigmoid_like},
        {"all_positive", all_positive}, {"tl_like", tl_like},
    };
}

std::vector<std::string> ExperimentalEngine::_priority(const Signature& sig,
                                                       const std::vector<Model>& models) {
    auto on = [&](const char* key) {
        const auto it = sig.find(key);
        return it != sig.end() && it->second != 0;
    };
    std::vector<std::string> order;
    auto add = [&](std::initializer_list<const char*> names) {
        for (const char* nm : names) order.emplace_back(nm);
    };
    if (on("tl_like"))
        add({model_names::kShen, model_names::kShenOffset, "Exp. Decaimento", "Exp. Crescimento"});
    if (on("oscillatory")) add({"Senoidal", "Oscilação Amortecida"});
    if (on("single_peak")) {
        if (on("symmetric") && !on("heavy_tail"))
            add({"Gaussiano", "Pseudo-Voigt", "Lorentziano"});
        else if (on("heavy_tail"))
            add({"Lorentziano", "Pseudo-Voigt", "Fano", "Gaussiano"});
        else
            add({"Gaussiano", "Lorentziano", "Quadrático", "Fano"});
    }
    if (on("multi_peak")) add({"Duplo Gaussiano", "Duplo Lorentziano"});
    if (on("exp_like")) add({"Exp. Decaimento", "Exp. Esticada (KWW)", "Duplo Exponencial"});
    if (on("sigmoid_like")) add({"Sigmoide", "Tangente Hiperbólica", "Função Erro (Erf)"});
    if (on("monotonic") && !on("exp_like") && !on("tl_like"))
        add({"Linear", "Lei de Potência", "Cúbico"});
    if (on("all_positive") && on("monotonic"))
        add({"Hill (Cooperatividade)", "Hipérbole (Michaelis)", "Log-Normal"});

    // Only names of the given library, each at its first position, then the rest in order.
    std::set<std::string> library, seen;
    for (const auto& md : models) library.insert(md.name());
    std::vector<std::string> result;
    for (const auto& nm : order)
        if (library.count(nm) && seen.insert(nm).second) result.push_back(nm);
    for (const auto& md : models)
        if (seen.insert(md.name()).second) result.push_back(md.name());
    return result;
}

std::pair<Array, double> ExperimentalEngine::_try_smart(const std::string& name, const Model& func,
                                                        const Array& x, const Array& y,
                                                        const std::vector<double>& p0) {
    if (std::find(_TL_MODELS.begin(), _TL_MODELS.end(), name) != _TL_MODELS.end()) {
        auto res = fit_thermal_lens_robust(x, y, name);
        return {std::move(res.params), res.r2};
    }
    return _try(func, x, y, p0);
}

FitResult ExperimentalEngine::_smart_fit(const Array& x, const Array& y, Progress* progress) {
    const Signature sig = _signature(x, y);
    const std::vector<Model> models = _all_models();
    const std::vector<std::string> order = _priority(sig, models);
    const int cap = search::first_round_cap(x.size());
    auto is_tl = [](const std::string& name) {
        return std::find(_TL_MODELS.begin(), _TL_MODELS.end(), name) != _TL_MODELS.end();
    };
    // One candidate in the order of trial: its model and its first-round fit (search_budget.h).
    struct Candidate {
        const Model* model = nullptr;
        std::optional<search::Trial> fit;
    };
    std::vector<Candidate> cands(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        cands[i].model = &*std::find_if(models.begin(), models.end(),
                                        [&](const Model& md) { return md.name() == order[i]; });
    // The thermal-lens grids take the search's token through one of their own: a report of
    // theirs says the search's count of models again (the bar keeps one count) and passes a
    // cancellation of the search to the grid, which stops at its next start.
    Progress grid_token;
    grid_token.on_step = [&grid_token, progress](long long, long long, const std::string&) {
        progress->step(progress->done(), progress->total(), "modelos");
        if (progress->cancelled()) grid_token.cancel();
    };
    Progress* const grid_progress = progress ? &grid_token : nullptr;
    // Estimates stay outside the guard, as in a single fit: an empty series is an error.
    std::vector<std::vector<double>> p0s(order.size());
    std::vector<char> thinned(order.size(), 0);  // first round on a thinned copy
    auto first_round = [&](size_t i) {
        const std::string& name = order[i];
        const std::vector<double>& p0 = p0s[i];
        try {
            if (is_tl(name) && x.size() > search::kThinnedSearchPoints) {
                Array xs, ys;
                search::thin(x, y, search::kThinnedSearchPoints, xs, ys);
                auto res = fit_thermal_lens_robust(xs, ys, name, grid_progress);
                cands[i].fit = search::Trial{std::move(res.params), res.r2, false, 0, res.at_bound};
                thinned[i] = 1;
            } else if (is_tl(name)) {
                auto res = fit_thermal_lens_robust(x, y, name, grid_progress);
                cands[i].fit = search::Trial{std::move(res.params), res.r2, true, 0, res.at_bound};
            } else {
                cands[i].fit = search::fit_capped(*cands[i].model, x, y, p0, cap, true);
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            // A model that cannot be fitted is skipped.
        }
    };
    auto second_round = [&](size_t i) {
        try {
            if (thinned[i]) {
                auto res = fit_thermal_lens_robust(x, y, order[i], grid_progress);
                cands[i].fit = search::Trial{std::move(res.params), res.r2, true, 0, res.at_bound};
                thinned[i] = 0;
                return;
            }
            cands[i].fit = search::finish(*cands[i].model, x, y, *cands[i].fit);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            cands[i].fit.reset();
        }
    };

    // The first rounds of a group of candidates. A thermal-lens candidate's multi-start grid is
    // far dearer than any other fit; run as one item among the others it would be a long pole
    // on a single thread. So, when this thread is free to use the pool, the thermal-lens
    // candidates are fitted first, each grid spread over the pool, then the others side by side.
    const size_t threads = static_cast<size_t>(std::max(1, numeric::hardware_threads()));
    auto run_group = [&](size_t from, size_t count) {
        std::vector<size_t> grids, rest;
        for (size_t i = from; i < from + count; ++i) (is_tl(order[i]) ? grids : rest).push_back(i);
        if (!grids.empty() && !rest.empty() && threads > 1 && !numeric::in_parallel_loop()) {
            for (size_t i : grids) first_round(i);
            numeric::parallel_for(rest.size(), [&](size_t j) { first_round(rest[j]); });
            return;
        }
        if (count == 1) {
            first_round(from);
            return;
        }
        numeric::parallel_for(count, [&](size_t j) { first_round(from + j); });
    };

    // Candidates are tried in order, the first alone (it is often the excellent one, and a
    // thermal-lens grid then keeps its own threads), then as many side by side as there are
    // threads, or all that remain when they are at most two rounds of the threads (that costs
    // at most one more round of candidates past an excellent one, and saves the wait for the
    // slowest fit of a group); the search stops after the first excellent fit in that order,
    // so the result is the sequential one.
    size_t tried = 0, width = 1;
    bool excellent = false;
    while (tried < order.size() && !excellent) {
        check_cancel(progress);  // between groups of models: nothing is half-made
        report(progress, static_cast<long long>(tried), static_cast<long long>(order.size()),
               "modelos");
        const size_t from = tried, count = std::min(width, order.size() - from);
        const size_t left = order.size() - from - count;
        width = threads > 1 && left <= 2 * threads ? left : threads;
        for (size_t i = from; i < from + count; ++i) p0s[i] = _p0_for(order[i], x, y);
        run_group(from, count);
        for (size_t i = from; i < from + count; ++i) {
            tried = i + 1;
            search::Trial* f = cands[i].fit ? &*cands[i].fit : nullptr;
            // An unfinished fit already excellent can only get better: it ends the search.
            if (f && !f->finished && f->r2 > kSmartStopR2) {
                second_round(i);
                f = cands[i].fit ? &*cands[i].fit : nullptr;
            }
            if (f && f->finished && f->r2 > kSmartStopR2) {
                excellent = true;
                break;
            }
        }
    }
    // Second rounds: first the fits stopped at their cap, then the thermal-lens candidates tried
    // on a thinned copy, against the best of everything that has converged by then.
    auto best_finished = [&] {
        double b = -std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < tried; ++i)
            if (cands[i].fit && cands[i].fit->finished) b = std::max(b, cands[i].fit->r2);
        return b;
    };
    for (const bool thinned_round : {false, true}) {
        check_cancel(progress);
        const double bar = best_finished();
        std::vector<size_t> again;
        for (size_t i = 0; i < tried; ++i) {
            if (!cands[i].fit || cands[i].fit->finished || bool(thinned[i]) != thinned_round)
                continue;
            const bool worth = thinned_round ? !(cands[i].fit->r2 < bar - search::kThinnedMargin)
                                             : search::worth_finishing(*cands[i].fit, bar);
            if (worth)
                again.push_back(i);
            else
                cands[i].fit.reset();  // cannot win from where it stopped
        }
        numeric::parallel_for(again.size(), [&](size_t j) { second_round(again[j]); });
    }

    FitResult best;
    double best_r2 = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < tried; ++i) {
        if (!cands[i].fit || !cands[i].fit->finished) continue;
        if (cands[i].fit->r2 > best_r2) {
            best_r2 = cands[i].fit->r2;
            best.params = std::move(cands[i].fit->params);
            best.function = *cands[i].model;
            best.name = order[i];
            best.r2 = best_r2;
            best.at_bound = cands[i].fit->at_bound;
        }
    }
    return best;
}

}  // namespace vx

// Fitting every sample of the batch alike, and the derived quantities of the general models.
#include <fmt/format.h>

#include <atomic>
#include <cmath>

#include "base/error.h"
#include "core/batch/convert.h"
#include "core/batch_engine.h"
#include "core/model_names.h"
#include "numeric/parallel.h"

namespace vx {

namespace {

double entry_number(const ShenGeometry::Entry& e) {
    if (const auto* d = std::get_if<double>(&e)) return *d;
    return batch_detail::to_double(std::get<std::string>(e));
}

struct Geometry {
    double m = 1.0;
    std::optional<double> M;
    double V = 1.0;
};

// Reads the geometry before any sample is touched, so a bad entry ends the run cleanly.
Geometry read_geometry(const ShenGeometry& g) {
    Geometry out;
    if (g.m) out.m = entry_number(*g.m);
    if (g.M) {
        const auto* text = std::get_if<std::string>(&*g.M);
        if (!text || !text->empty()) out.M = entry_number(*g.M);
    }
    if (g.V) out.V = entry_number(*g.V);
    return out;
}

// The sample as before any fit; its series stay as they are when `series` is false (the mean
// decay replaces them next).
void reset(SampleResult& s, bool series = true) {
    s.error.reset();
    s.averaged = false;
    s.n_cycles.reset();
    if (series) {
        s.x = s.x_raw;
        s.y = s.y_raw;
    }
    s.model.reset();
    s.popt.reset();
    s.plabels.reset();
    s.r2.reset();
    s.func.reset();
    s.derived.clear();
    s.errors.clear();
}

// The standard errors of a fit under the sample's labels; parameters the fit did not vary
// (beyond u.n_params) get none.
void keep_errors(SampleResult& s, const FitUncertainty& u) {
    if (!s.plabels) return;
    for (Eigen::Index i = 0; i < u.errors.size() && i < u.n_params; ++i)
        if (i < static_cast<Eigen::Index>(s.plabels->size()))
            s.errors[(*s.plabels)[static_cast<size_t>(i)]] = u.errors[i];
}

std::vector<std::string> labels_for(const std::string& name, Eigen::Index n) {
    if (const auto* l = ExperimentalEngine::_labels_for(name)) return *l;
    std::vector<std::string> out;
    for (Eigen::Index i = 0; i < n; ++i) out.push_back(fmt::format("p{}", i));
    return out;
}

std::string join_warnings(const std::vector<std::string>& w) {
    std::string out;
    for (const auto& t : w) out += (out.empty() ? "" : "; ") + t;
    return out;
}

// A thermal-lens fit that cannot be physical says why under "aviso".
void mark_unphysical(SampleResult& s, double period, double span) {
    double D = 0;
    if (auto it = s.derived.find("D"); it != s.derived.end())
        if (const auto* d = std::get_if<double>(&it->second)) D = *d;
    const auto w =
        tl_warnings(s.r2.value_or(NAN), s.derived.count("tc_at_bound") > 0, period, span, D);
    if (!w.empty()) s.derived["aviso"] = join_warnings(w);
}

}  // namespace

DerivedMap BatchEngine::_derive(const std::string& name, const Array& popt) {
    DerivedMap d;
    const Eigen::Index n = popt.size();
    if (name == "Gaussiano") {
        if (n >= 3) d["FWHM"] = 2.3548 * std::fabs(popt[2]);
        if (n >= 2) d["x0"] = popt[1];
    } else if (name == "Lorentziano") {
        if (n >= 3) d["FWHM"] = 2.0 * std::fabs(popt[2]);
        if (n >= 2) d["x0"] = popt[1];
    } else if (name == "Pseudo-Voigt") {
        if (n >= 2) d["x0"] = popt[1];
    } else if (name.find("Exp") != std::string::npos && n >= 2) {
        d["tau"] = popt[1];
    }
    return d;
}

std::deque<SampleResult>& BatchEngine::fit_all(const std::string& fit_type,
                                               std::optional<double> beam_radius_m,
                                               bool average_cycles, std::optional<int> n_cycles,
                                               const std::optional<ShenGeometry>& shen_geometry,
                                               Progress* progress) {
    const bool shen_full = fit_type == model_names::kShenFull || shen_geometry;
    const Geometry geo = shen_geometry ? read_geometry(*shen_geometry) : Geometry{};

    // Samples are fitted side by side on the shared pool: each item touches its own sample
    // only, so the results are those of the sample-by-sample loop.
    // A cancel stops before the samples not yet begun; the caller then drops the whole run.
    std::atomic<long long> fitted{0};
    const auto total = static_cast<long long>(samples.size());
    numeric::parallel_for(samples.size(), [&](size_t index) {
        if (progress && progress->cancelled()) return;
        struct Count {
            std::atomic<long long>& n;
            long long total;
            Progress* p;
            ~Count() { report(p, ++n, total, "amostras"); }
        } count{fitted, total, progress};
        SampleResult& s = samples[index];
        reset(s, !average_cycles);
        // The sample's engines see a cancellation of the batch at their next report; their
        // counts stay theirs (the batch counts samples).
        Progress token;
        token.on_step = [&token, progress](long long, long long, const std::string&) {
            if (progress && progress->cancelled()) token.cancel();
        };
        Progress* const inner = progress ? &token : nullptr;
        double period = 0, span = 0;  // of the chopper, for the warnings of a thermal-lens fit
        try {
            if (average_cycles) {
                try {
                    // The switching instant is located with the form that is fitted.
                    const std::optional<ShenShape> shape =
                        shen_full ? std::optional<ShenShape>(
                                        ShenShape{geo.m, geo.M.value_or(geo.m), geo.V})
                                  : std::nullopt;
                    const CycleAverage dec = ExperimentalEngine::average_tl_decay(
                        s.x_raw, s.y_raw, n_cycles, tl_edge, nullptr, shape, inner);
                    s.x = dec.t;
                    s.y = dec.mean;
                    s.averaged = true;
                    s.n_cycles = dec.n_cycles;
                    period = dec.period;
                    span = dec.span;
                } catch (const Cancelled&) {
                    reset(s);
                    throw;
                } catch (const std::exception& e) {
                    reset(s);
                    s.error = std::string("média das quedas falhou: ") + e.what();
                    return;
                }
            }
            if (shen_full) {
                auto res = ExperimentalEngine::fit_shen_full(s.x, s.y, geo.m, geo.M, geo.V,
                                                             beam_radius_m, inner);
                s.model = model_names::kShenFull;
                s.plabels = std::vector<std::string>{"I₀", "θ", "tc"};
                s.popt = std::move(res.params);
                s.func = std::move(res.func);
                s.r2 = res.r2;
                s.derived = std::move(res.extra);
                if (res.uncertainty) keep_errors(s, *res.uncertainty);
                if (res.D_error) s.errors["D"] = *res.D_error;
                mark_unphysical(s, period, span);
            } else if (fit_type == model_names::kShen || fit_type == model_names::kShenOffset) {
                auto res = ExperimentalEngine::fit_thermal_lens_robust(s.x, s.y, fit_type, inner);
                s.model = fit_type;
                s.plabels = labels_for(fit_type, res.params.size());
                s.popt = std::move(res.params);
                s.func = std::move(res.func);
                s.r2 = res.r2;
                s.derived = std::move(res.extra);
                if (res.uncertainty) keep_errors(s, *res.uncertainty);
                const double tc = (*s.popt)[2];
                if (beam_radius_m && *beam_radius_m != 0 && tc > 0) {
                    const double D = *beam_radius_m * *beam_radius_m / (4.0 * tc);
                    s.derived["D"] = D;
                    if (auto it = s.errors.find("tc"); it != s.errors.end())
                        s.errors["D"] = diffusivity_error(D, tc, it->second);
                }
                mark_unphysical(s, period, span);
            } else {
                FitResult fit = exp.apply_fit(s.x, s.y, fit_type);
                if (fit.params && fit.name &&
                    (*fit.name == model_names::kShen || *fit.name == model_names::kShenOffset) &&
                    fit.r2)
                    // The smart search's thermal-lens winner is judged like a chosen one.
                    if (auto w = tl_warnings(*fit.r2, false, period, span); !w.empty())
                        s.derived["aviso"] = join_warnings(w);
                if (!fit.params) {
                    s.error = "ajuste não convergiu";
                    return;
                }
                const std::string name = fit.name.value_or(fit_type);
                s.model = name;
                s.plabels = labels_for(name, fit.params->size());
                s.popt = std::move(*fit.params);
                s.func = fit.function;
                s.r2 = fit.r2;
                s.derived = _derive(name, *s.popt);
                if (fit.uncertainty) keep_errors(s, *fit.uncertainty);
            }
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& e) {
            // Whatever was set before the failure goes: the sample carries no partial fit.
            const bool averaged = s.averaged;
            const std::optional<int> cycles = s.n_cycles;
            Array x = s.x, y = s.y;
            reset(s);
            s.averaged = averaged;
            s.n_cycles = cycles;
            s.x = std::move(x);
            s.y = std::move(y);
            s.error = e.what();
        }
    });
    check_cancel(progress);
    return samples;
}

}  // namespace vx

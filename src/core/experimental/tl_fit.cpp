// The thermal-lens fit of an averaged transient for a choice of the fit list (tl_fit.h).
#include "core/tl_fit.h"
#include "core/model_names.h"

#include <exception>

namespace vx {

// Names are compared in turn and the first match wins. The kind and model returned do not carry
// the name itself, so a caller that needs it must keep it.
TlFitChoice tl_fit_choice(const std::string& fit) {
    if (fit == model_names::kShenFull) return {TlFitKind::Full, ""};
    if (fit == model_names::kShen) return {TlFitKind::Robust, model_names::kShen};
    // These four names become indistinguishable from here on: choosing no fit still selects the
    // robust fit with the offset model.
    if (fit == model_names::kNoFit || fit == model_names::kShenOffset ||
        fit == model_names::kSmartFit || fit == model_names::kBestFit)
        return {TlFitKind::Robust, model_names::kShenOffset};
    // The list's group headings all start with a rule.
    if (fit.rfind("──", 0) == 0) return {TlFitKind::None, ""};
    return {TlFitKind::General, ""};
}

std::optional<ShenShape> tl_onset_shape(const TlFitChoice& choice, const ShenGeometryValues& g) {
    if (choice.kind != TlFitKind::Full) return std::nullopt;
    // Without a value for M, m takes its place.
    return ShenShape{g.m, g.M.value_or(g.m), g.V};
}

// Only Full is told apart; any other kind takes the robust fit, with choice.model passed on
// unchanged.
ThermalLensResult fit_tl_choice(const TlFitChoice& choice, const Array& x, const Array& y,
                                const ShenGeometryValues& g, Progress* progress) {
    return choice.kind == TlFitKind::Full
               ? ExperimentalEngine::fit_shen_full(x, y, g.m, g.M, g.V, g.beam, progress)
               : ExperimentalEngine::fit_thermal_lens_robust(x, y, choice.model, progress);
}

// Tries to fold the mean into one averaged decay and fits that; if folding fails or finds fewer
// than two cycles, the whole mean is fitted instead and out.decay stays empty.
TlMeanFit fit_tl_mean(const TlFitChoice& choice, const Array& x, const Array& mean, TlEdge edge,
                      const ShenGeometryValues& geometry, Progress* progress) {
    TlMeanFit out;
    try {
        CycleAverage d = ExperimentalEngine::average_tl_decay(
            x, mean, std::nullopt, edge, nullptr, tl_onset_shape(choice, geometry), progress);
        if (d.n_cycles >= 2) out.decay = std::move(d);
    } catch (const Cancelled&) {
        // Handlers are tried in order, so this one comes first: a cancellation must leave the
        // function, not lead to the fallback fit.
        throw;
    } catch (const std::exception&) {
    }
    // This stands outside the try, so an error from the fit itself reaches the caller.
    out.result = out.decay
                     ? fit_tl_choice(choice, out.decay->t, out.decay->mean, geometry, progress)
                     : fit_tl_choice(choice, x, mean, geometry, progress);
    return out;
}

// Returns the first column, in table order, that passes the reference test; one that cannot be
// read is passed over and the scan goes on.
std::optional<Array> tl_reference_column(const ExperimentalEngine& engine, const std::string& cx,
                                         const std::string& cy) {
    const auto& df = engine.df();
    if (!df) return std::nullopt;
    for (const std::string& name : df->names) {
        if (name == cx || name == cy) continue;
        try {
            Array r = engine.get_data_xy(cx, name).second;
            if (ExperimentalEngine::is_reference_column(r)) return r;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace vx

#pragma once
// Which thermal-lens fit an averaged transient gets for a choice of the fit list, and that fit:
// the window's averaging actions and the command line decide it here, alike.
#include <optional>
#include <string>

#include "core/experimental_engine.h"

namespace vx {

enum class TlFitKind {
    None,     // a heading of the list: the mean is shown without a fit
    Robust,   // the bounded multi-start fit of "Lente Térmica (Shen)" or "+ Offset"
    Full,     // "Lente Térmica (Shen Completo)" with the set-up's geometry
    General,  // any other library model, fitted by name
};

struct TlFitChoice {
    TlFitKind kind = TlFitKind::None;
    std::string model;  // for Robust: "Lente Térmica (Shen)" or "Lente Térmica + Offset"
};

// "Nenhum" and the two searches give the offset form's robust fit: an averaged transient is a
// thermal-lens signal by construction.
TlFitChoice tl_fit_choice(const std::string& fit);

// Geometry of the complete form and the beam radius for the diffusivity.
struct ShenGeometryValues {
    double m = 1.0;
    std::optional<double> M;
    double V = 1.5;
    std::optional<double> beam;
};

// The form the switching instant of a mean decay is located with for a choice: the complete
// form of the set-up's geometry for Full, the simple form (nothing) otherwise.
std::optional<ShenShape> tl_onset_shape(const TlFitChoice& choice,
                                        const ShenGeometryValues& geometry = {});

// The fit of a Robust or Full choice on (x, y); throws vx::Error when it fails.
ThermalLensResult fit_tl_choice(const TlFitChoice& choice, const Array& x, const Array& y,
                                const ShenGeometryValues& geometry = {},
                                Progress* progress = nullptr);

// The fit of a multi-file mean: a mean that still holds chopper cycles (two or more) is fitted
// on its mean formation edge on the chosen edge, a single transient as it is.
struct TlMeanFit {
    std::optional<CycleAverage> decay;  // present when the mean was cut into cycles
    ThermalLensResult result;
};
TlMeanFit fit_tl_mean(const TlFitChoice& choice, const Array& x, const Array& mean, TlEdge edge,
                      const ShenGeometryValues& geometry = {}, Progress* progress = nullptr);

// A chopper reference column of the loaded table: another column than X and Y that switches
// between two levels, read against X like Y.
std::optional<Array> tl_reference_column(const ExperimentalEngine& engine, const std::string& cx,
                                         const std::string& cy);

}  // namespace vx

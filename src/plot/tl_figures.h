#pragma once
// The thermal-lens figures of the main workflow, drawn from plain values: the mean of several
// recordings (with its ±σ band, its fit, the levels I(0) and I(∞) and the result box) and the
// mean chopper cycle of one recording (with the fit of its mean formation edge). The fits are
// made by the caller (core/tl_fit.h); these routines only draw them.
#include <optional>
#include <string>
#include <vector>

#include "core/fit_result.h"
#include "core/tl_fit.h"
#include "core/tl_result.h"
#include "figure/axes.h"

namespace vx::plot {

// The text of a thermal-lens result box: model, equation, parameters under their labels, the
// quality of the fit and the levels of the transient, `notes`, the uncertainties.
std::string tl_result_text(const std::string& model, const ThermalLensResult& r,
                           const std::string& count, bool full,
                           const std::vector<std::string>& notes = {});

// A fit made on an edge divided by its level, in the units of the curve it is drawn over: the
// intensities (I_p or I₀, C, I(0), I(∞), their errors and bounds) times `scale`, θ and tc as they
// are. The box then agrees with the levels drawn beside it.
ThermalLensResult in_figure_units(const ThermalLensResult& r, double scale, bool full);

// The notes of a fit of a mean formation edge: which edge and where it came from, the period and
// the cycles, then whatever makes the result unphysical.
std::vector<std::string> decay_notes(const CycleAverage& d, const ThermalLensResult& r);

// How many files entered each part of a multi-file mean, which were short, which were left out;
// empty when every file entered every point.
std::string coverage_text(const MultiFileAverage& avg);
// "4", or "3–4" when the number of files changes along the curve.
std::string count_text(const MultiFileAverage& avg);

struct TlFigureOptions {
    bool show_std = true;  // the ±σ band, when more than one file or cycle entered the mean
    std::string model;     // the model named in the result box
    bool full = false;     // the complete Shen form (its box lists I₀, θ, tc, m, M, V, D)
};

// What was fitted to a multi-file mean: a thermal-lens fit, a general fit, or a failure text.
struct TlAverageFit {
    std::optional<TlMeanFit> thermal_lens;
    std::optional<FitResult> general;
    std::string general_name;
    std::optional<std::string> failure;
};

void draw_tl_average(fig::Axes& ax, const MultiFileAverage& avg, const TlAverageFit& fit,
                     const TlFigureOptions& options);
// "Lente Térmica — Média de n medição(ões)", after the user's labels are set.
void tl_average_title(fig::Axes& ax, int n_files);

// The fit of the mean cycle's formation edge, or why it failed.
struct TlIntraFit {
    std::optional<ThermalLensResult> result;
    std::optional<std::string> failure;
};

// `avg`: the mean cycle as shown (normalised or not); `raw`: the same cycle not normalised (it
// maps the fit onto the normalised one); `decay`: the mean formation edge, when found (the cycle
// is then cut from its `cycle_start`, shortly before the switching instant).
void draw_tl_intra(fig::Axes& ax, const CycleAverage& avg, const CycleAverage& raw,
                   const std::optional<CycleAverage>& decay, const TlIntraFit& fit, bool normalized,
                   const TlFigureOptions& options);

// Which labels the user typed; the others get the intra-file figure's own texts.
struct TypedLabels {
    bool title = false, xlabel = false, ylabel = false;
};
void tl_intra_labels(fig::Axes& ax, const CycleAverage& avg, bool normalized,
                     const TypedLabels& typed);

}  // namespace vx::plot

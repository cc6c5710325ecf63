#pragma once
// BatchEngine: many samples fitted alike through the analysis engine, with parameter tables,
// a calibration line across the samples and stacked spectra.
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/array.h"
#include "base/progress.h"
#include "core/experimental_engine.h"
#include "core/model.h"
#include "core/tl_result.h"

namespace vx {

// One sample of the batch and the result of its last fit.
struct SampleResult {
    std::string label;
    Array x_raw, y_raw;  // as added, sorted by X; never changed afterwards
    Array x, y;          // working curve: the raw curve or the averaged decay that was fitted
    std::optional<std::string> color;
    std::optional<std::string> model;
    std::optional<Array> popt;
    std::optional<std::vector<std::string>> plabels;
    std::optional<double> r2;
    std::optional<Model> func;
    DerivedMap derived;
    // Standard errors of the fit by parameter label, and "D" (propagated from tc's) when D is
    // known; a parameter the fit held fixed has none. NaN: not determined by the data.
    std::map<std::string, double> errors;
    std::optional<std::string> error;
    bool averaged = false;
    std::optional<int> n_cycles;  // chopper cycles that entered the averaged decay

    SampleResult(std::string label, Array x, Array y, std::optional<std::string> color = {});

    // The value of a parameter label or a derived key; a parameter wins over a derived entry.
    // Absent when the sample has no fit or no such key.
    std::optional<DerivedValue> value_of(const std::string& key) const;
};

// Geometry of the complete Shen form as typed: each entry a number or a text to be read as one;
// a missing entry takes its default (m = 1, V = 1), an empty or missing M means M = m.
struct ShenGeometry {
    using Entry = std::variant<double, std::string>;
    std::optional<Entry> m, M, V;
};

// Header texts and rows of texts, the first cell of a row being the sample's label.
struct ParamTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

struct CalibrationResult {
    // The samples' X: the values of the labels when every label reads as a number and they are
    // not all the same (concentrations, temperatures), otherwise the positions 0, 1, …, n − 1.
    Array x;
    bool x_from_labels = false;
    Array y;  // the values in sample order (NaN where a sample has none)
    std::optional<std::vector<std::string>> categories;
    double slope = 0;
    double intercept = 0;
    // Standard errors from the residual scatter, s² = SS_res/(m − 2); NaN with two samples.
    double slope_error = std::numeric_limits<double>::quiet_NaN();
    double intercept_error = std::numeric_limits<double>::quiet_NaN();
    double r2 = 0;
    Array fit_x;  // 200 points from the smallest to the largest X
    Array fit_y;
    std::string equation;
};

struct StackedSpectrum {
    std::string label;
    Array x;
    Array y_shifted;
    std::optional<std::string> color;
    double offset = 0;
};

class BatchEngine {
  public:
    explicit BatchEngine(ExperimentalEngine& engine) : exp(engine) {}

    ExperimentalEngine& exp;
    // In the order added. A deque, so that the reference add_sample returns stays valid while
    // more samples are added.
    std::deque<SampleResult> samples;
    // The chopper edge on which the excitation starts, for cycle averaging (thermal lens).
    TlEdge tl_edge = TlEdge::Falling;

    int n() const { return static_cast<int>(samples.size()); }
    void clear() { samples.clear(); }

    // ---- samples and fitting (batch/samples.cpp, batch/fitting.cpp) ----
    SampleResult& add_sample(const std::string& label, const Array& x, const Array& y,
                             const std::optional<std::string>& color = {});
    SampleResult& add_from_file(const std::string& path, const std::string& label = "",
                                int col_x = 0, int col_y = 1,
                                const std::optional<std::string>& color = {});
    std::deque<SampleResult>& fit_all(const std::string& fit_type,
                                      std::optional<double> beam_radius_m = {},
                                      bool average_cycles = false, std::optional<int> n_cycles = {},
                                      const std::optional<ShenGeometry>& shen_geometry = {},
                                      Progress* progress = nullptr);
    static DerivedMap _derive(const std::string& name, const Array& popt);

    // ---- tables, calibration, stacked spectra (batch/tables.cpp) ----
    // With with_errors, each numeric column whose key has standard errors is followed by
    // "σ <heading>" (the same display factor), and the values take the digits their errors
    // justify.
    ParamTable build_param_table(const std::optional<std::vector<std::string>>& param_keys = {},
                                 bool include_r2 = true,
                                 const std::map<std::string, double>& scale = {}, int decimals = 4,
                                 bool with_errors = false) const;
    // A table cell: at least `decimals` significant digits (fixed notation with at least
    // `decimals` decimals, scientific below 0.001 and from 10000 on); with an uncertainty,
    // as many digits as its second significant digit asks for.
    static std::string _fmt(const DerivedValue& value, int decimals = 4,
                            std::optional<double> sigma = std::nullopt);
    // A column heading or axis label carrying its display factor: "θ ×10", "tc ×10³".
    static std::string scaled_label(const std::string& key, double factor);
    std::pair<Array, std::vector<std::string>> parameter_series(const std::string& key,
                                                                double scale = 1.0) const;
    // A label that is a plain number ("20", "0.5", "-3e2", blanks around it allowed), read the
    // same whatever the locale: such labels are the calibration's X.
    static std::optional<double> label_number(const std::string& label);
    static CalibrationResult calibration(
        const Array& values, const std::optional<std::vector<std::string>>& categories = {});
    std::vector<StackedSpectrum> stack_spectra(double offset_frac = 0.6,
                                               bool normalize = true) const;
};

}  // namespace vx

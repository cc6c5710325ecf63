#pragma once
// ExperimentalEngine: the numeric core of the experimental workspace. One class, defined across
// src/core/experimental/*.cpp by concern (reader, signal ops, models, estimates, fitting,
// thermal lens, smart search, Raman, averaging).
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/array.h"
#include "base/progress.h"
#include "core/data_table.h"
#include "core/fit_result.h"
#include "core/model.h"
#include "core/model_names.h"
#include "core/tl_result.h"

namespace vx {

class ExperimentalEngine {
  public:
    ExperimentalEngine() = default;

    // ---- data table and reader (experimental/reader.cpp) ----
    // With `progress`, a large text file's read can be cancelled (vx::Cancelled).
    static DataTable read_data_file(const std::string& filepath, Progress* progress = nullptr);
    std::vector<std::string> load_file(const std::string& filepath, Progress* progress = nullptr);
    std::pair<Array, Array> get_data_xy(const std::string& col_x, const std::string& col_y) const;
    const std::optional<DataTable>& df() const { return df_; }
    // Column of a table by 0-based position, in row order (not sorted); throws vx::Error
    // "Colunas inválidas ou arquivo não carregado." for a position outside the table.
    static const Array& column_at(const DataTable& table, int position);

    // ---- signal operations and baselines (experimental/signal.cpp) ----
    // None keeps state. x ascending, y of the same length; errors are vx::Error.
    // Area under y over x by Simpson's rule for uneven spacing; throws on an empty series.
    static double calculate_integral(const Array& x, const Array& y);
    // (x, dy/dx): central differences inside, one-sided at the ends; needs 2 samples.
    static std::pair<Array, Array> calculate_derivative(const Array& x, const Array& y);
    // Cubic Savitzky–Golay smoothing, odd window of at least 5 clipped to the series; the input
    // itself when the series is not longer than the window; throws for 2 or 4 samples.
    static Array smooth_data(const Array& y, double window = 11);
    // y − baseline for the method whose key ("Linear", "Polinomial", "ALS", "Mínimo") the label
    // contains; the input itself when it contains none.
    static Array correct_baseline(const Array& x, const Array& y,
                                  const std::string& method = "Linear  (ponto a ponto)",
                                  double lam = 100000.0);
    // Baseline through hand-placed (x, y) points (experimental/manual_baseline.cpp): straight
    // lines between neighbours in X order, held constant beyond the outer points. Throws
    // vx::Error for fewer than 2 points.
    static Array compute_manual_baseline(
        const Array& x, const std::vector<std::pair<double, double>>& baseline_points);
    // y − z with z the asymmetric least squares baseline (Eilers and Boelens, 2005); X unused.
    static Array _als_baseline(const Array& x, const Array& y, double lam = 100000.0,
                               double p = 0.01, int niter = 15);

    // ---- models, estimates, fitting (experimental/models.cpp, estimates.cpp, fitting.cpp) ----
    // Parameter labels of the 26 library models, in library order (name → labels).
    static const std::vector<std::pair<std::string, std::vector<std::string>>> PARAM_LABELS;
    // The labels of a model name, or nullptr when the name has no entry.
    static const std::vector<std::string>* _labels_for(const std::string& name);
    // Widths and scales that a model uses only by their magnitude (σ, γ, τ of KWW, K of Hill)
    // made positive: the same curve, reported as a scientist reads it.
    static void _fold_widths(const std::string& name, Array& popt);
    // The first 25 models in library order: the trial order of the automatic search.
    static std::vector<Model> _all_models();
    // One of those 25 by name, or absent.
    static std::optional<Model> _model_for(const std::string& name);
    // The full Shen model of (t, I₀, θ, tc) with the geometry fixed; an absent M takes m.
    static Model make_shen_full(double m = 1.0, std::optional<double> M = std::nullopt,
                                double V = 1.0);

    static Array m_linear(const Array& x, double a, double b);
    static Array m_quadratic(const Array& x, double a, double b, double c);
    static Array m_cubic(const Array& x, double a, double b, double c, double d);
    static Array m_quartic(const Array& x, double a, double b, double c, double d, double e);
    static Array m_exp_decay(const Array& x, double A, double tau, double C);
    static Array m_exp_growth(const Array& x, double A, double tau, double C);
    static Array m_double_exp(const Array& x, double A1, double tau1, double A2, double tau2);
    static Array m_stretched_exp(const Array& x, double A, double tau, double beta);
    static Array m_gaussian(const Array& x, double A, double mu, double sigma);
    static Array m_double_gaussian(const Array& x, double A1, double mu1, double sigma1, double A2,
                                   double mu2, double sigma2);
    static Array m_lognormal(const Array& x, double A, double mu, double sigma);
    static Array m_lorentzian(const Array& x, double A, double x0, double gamma);
    static Array m_double_lorentzian(const Array& x, double A1, double x01, double gamma1,
                                     double A2, double x02, double gamma2);
    static Array m_pseudo_voigt(const Array& x, double A, double x0, double sigma, double gamma,
                                double eta);
    static Array m_sinusoidal(const Array& x, double A, double omega, double phi, double C);
    static Array m_damped_osc(const Array& x, double A, double tau, double omega, double phi,
                              double C);
    static Array m_power_law(const Array& x, double A, double n, double C);
    static Array m_sigmoid(const Array& x, double A, double k, double x0);
    static Array m_tanh_func(const Array& x, double A, double k, double x0, double C);
    static Array m_erf_func(const Array& x, double A, double k, double x0, double C);
    static Array m_fano(const Array& x, double A, double x0, double gamma, double q);
    static Array m_hill(const Array& x, double A, double K, double n);
    static Array m_hyperbola(const Array& x, double A, double B);
    static Array m_thermal_lens(const Array& t, double I_p, double theta, double tc);
    static Array m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc,
                                       double C);
    static Array m_thermal_lens_shen_full(const Array& t, double I0, double theta, double tc,
                                          double m, double M, double V);

    // Closed-form starting values for a named model (one per parameter); 1.0, 1.0 for a name
    // outside the table. Throws vx::Error on an empty series.
    static std::vector<double> _p0_for(const std::string& name, const Array& x, const Array& y);

    // Fits a library model by name, "Automático (Melhor Ajuste)" (best R² of the 25 models) or
    // "Ajuste Inteligente (IA)" (smart search). Fit failures give an all-absent result; only an
    // empty series (no estimates possible) throws.
    // With sigma (one positive standard deviation per sample) the fits are weighted by 1/σ²;
    // a sigma that is not usable throws vx::Error. Every fit carries its uncertainty. A progress
    // token, when given, counts the models tried and stops the search between them.
    FitResult apply_fit(const Array& x, const Array& y, const std::string& fit_type,
                        const Array* sigma = nullptr, Progress* progress = nullptr) const;
    // The text block drawn beside a fitted curve.
    static std::string format_result(const std::string& name, const Array& popt, double r2);
    // The same block followed by the parameters as "valor ± erro", χ²ᵣ, N and P.
    static std::string format_result(const std::string& name, const FitResult& fit);
    // One line per parameter left on a bound, "⚠ θ no limite (-50)"; empty when none.
    static std::string format_at_bound(const std::vector<std::string>& labels,
                                       const std::vector<BoundHit>& hits);
    // The uncertainty block alone (the lines format_result adds); labels as format_result's.
    static std::string format_uncertainty(const std::string& name, const Array& popt,
                                          const FitUncertainty& u);
    // One unbounded Levenberg–Marquardt fit (cap of 30000 evaluations) → (parameters, R²);
    // throws vx::Error when the fit fails. With sigma the residuals are divided by it (R² stays
    // that of the unweighted residuals).
    static std::pair<Array, double> _try(const Model& func, const Array& x, const Array& y,
                                         const std::vector<double>& p0,
                                         const Array* sigma = nullptr);
    // Standard errors, χ²ᵣ and counts of a fit of func at popt, from the exact Jacobian.
    static FitUncertainty _uncertainty(const Model& func, const Array& x, const Array& y,
                                       const Array& popt, const Array* sigma = nullptr);
    // Throws vx::Error unless sigma has one finite, positive value per sample.
    static void _check_sigma(const Array* sigma, Eigen::Index n);
    // apply_fit without the uncertainty.
    FitResult _apply_fit(const Array& x, const Array& y, const std::string& fit_type,
                         const Array* sigma, Progress* progress = nullptr) const;
    // 1 − SS_res/SS_tot; 0.0 for a constant series; NaN when yp is undefined.
    static double _r2(const Array& y, const Array& yp);

    // ---- thermal lens, smart search, Raman, averaging ----
    // Bounded multi-start fits of the Shen models (experimental/thermal_lens.cpp). Both keep the
    // start of highest R², stop early at R² > 0.9985 or after 2 s, and throw vx::Error when no
    // start succeeds. Any model name other than "Lente Térmica (Shen)" fits the offset model.
    // A cancellation through `progress` is seen between starts (vx::Cancelled).
    static ThermalLensResult fit_thermal_lens_robust(
        const Array& x, const Array& y, const std::string& model = model_names::kShenOffset,
        Progress* progress = nullptr);
    static ThermalLensResult fit_shen_full(const Array& x, const Array& y, double m = 1.0,
                                           std::optional<double> M = std::nullopt, double V = 1.0,
                                           std::optional<double> beam_radius_m = std::nullopt,
                                           Progress* progress = nullptr);

    // Smart model selection (experimental/smart_fit.cpp). A signature maps each shape feature to
    // 0/1 (yes/no features) or a count ("n_peaks", "n_troughs").
    using Signature = std::map<std::string, int>;
    static const std::array<std::string, 2> _TL_MODELS;
    static std::pair<Array, Array> _coarse(const Array& x, const Array& y, int n_bins = 48);
    static Signature _signature(const Array& x, const Array& y);
    // Every name of `models` exactly once, plausible shapes first.
    static std::vector<std::string> _priority(const Signature& sig,
                                              const std::vector<Model>& models);
    // Thermal-lens names by the robust search (p0 unused), the others by _try; throws on failure.
    static std::pair<Array, double> _try_smart(const std::string& name, const Model& func,
                                               const Array& x, const Array& y,
                                               const std::vector<double>& p0);
    // The "Ajuste Inteligente (IA)" branch of apply_fit; throws for fewer than 2 samples.
    static FitResult _smart_fit(const Array& x, const Array& y, Progress* progress = nullptr);

    // Sum of 1…8 peaks of one shape (experimental/raman.cpp), optionally on a polynomial
    // background fitted with them, within an X range; every parameter stays physical. Throws
    // "Deconvolução falhou: …", or Cancelled when the progress token asks.
    static DeconvolutionResult raman_deconvolution(const Array& x, const Array& y,
                                                   double n_peaks = 2,
                                                   const std::string& peak_type = "Lorentziano",
                                                   const RamanOptions& options = {},
                                                   Progress* progress = nullptr);
    // Starting bands found on a lightly smoothed, background-free copy of the spectrum (x
    // ascending): the at most n most prominent, each with its half-maximum width, by X.
    struct RamanSeed {
        double centre = 0, height = 0, fwhm = 0;
    };
    static std::vector<RamanSeed> _raman_seeds(const Array& x, const Array& y, int n);

    // Thermal-lens averaging (experimental/tl_average.cpp).
    // The averages below see a cancellation through `progress` between files or cycles.
    static MultiFileAverage average_tl_files(const std::vector<std::string>& file_list,
                                             int col_x_idx = 0, int col_y_idx = 1,
                                             Progress* progress = nullptr);
    // Chopper period of a recording in X units: the autocorrelation's first peak region near
    // its highest peak, refined below one sample on the peaks of its multiples. Throws the
    // "no period" error when the recording shows no repetition.
    static double detect_period(const Array& x, const Array& y);
    // n_cycles absent or 0: every whole cycle. Cycles are cut at the fractional period from
    // x[0] + start (a phase in X units) and averaged on the sampling step of the recording.
    static CycleAverage average_tl_intra(const Array& x, const Array& y,
                                         std::optional<int> n_cycles = std::nullopt,
                                         bool normalize = true, double start = 0.0,
                                         Progress* progress = nullptr);
    // The mean formation edge: the switching instant is taken from `reference` (a chopper
    // column beside y, high while the excitation is on) when given, otherwise fitted with the
    // onset of the transient on the chosen edge: the complete form of geometry `complete` when
    // the decay is to be fitted with it, the simple form otherwise. Times start just after that
    // instant. The cycles are cut a little before the switching instant, so each averaged cycle
    // holds one whole formation edge.
    static CycleAverage average_tl_decay(const Array& x, const Array& y,
                                         std::optional<int> n_cycles = std::nullopt,
                                         TlEdge edge = TlEdge::Falling,
                                         const Array* reference = nullptr,
                                         std::optional<ShenShape> complete = std::nullopt,
                                         Progress* progress = nullptr);
    // A column that looks like a chopper reference: two levels, switching at least twice.
    static bool is_reference_column(const Array& r);

  private:
    std::optional<DataTable> df_;
};

}  // namespace vx

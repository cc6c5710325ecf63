#pragma once
// ExperimentalEngine: the numeric core of the experimental workspace. One class, defined across
// src/core/experimental/*.cpp by concern (reader, signal ops, models, estimates, fitting,
// thermal lens, smart search, Raman, averaging).
#include <optional>
#include <string>
#include <vector>

#include "core/data_table.h"
#include "core/fit_result.h"
#include "core/model.h"
#include "numeric/array.h"

namespace vx {

class ExperimentalEngine {
public:
    ExperimentalEngine() = default;

    // ---- data table and reader (experimental/reader.cpp) ----
    static DataTable read_data_file(const std::string& filepath);
    std::vector<std::string> load_file(const std::string& filepath);
    std::pair<Array, Array> get_data_xy(const std::string& col_x, const std::string& col_y) const;
    const std::optional<DataTable>& df() const { return df_; }

    // ---- signal operations and baselines (experimental/signal.cpp) ----

    // ---- models, estimates, fitting (experimental/models.cpp, estimates.cpp, fitting.cpp) ----
    // Parameter labels of the 26 library models, in library order (name → labels).
    static const std::vector<std::pair<std::string, std::vector<std::string>>> PARAM_LABELS;
    // The labels of a model name, or nullptr when the name has no entry.
    static const std::vector<std::string>* _labels_for(const std::string& name);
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
    static Array m_double_gaussian(const Array& x, double A1, double mu1, double sigma1,
                                   double A2, double mu2, double sigma2);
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
    FitResult apply_fit(const Array& x, const Array& y, const std::string& fit_type) const;
    // The text block drawn beside a fitted curve.
    static std::string format_result(const std::string& name, const Array& popt, double r2);
    // One unbounded Levenberg–Marquardt fit (cap of 30000 evaluations) → (parameters, R²);
    // throws vx::Error when the fit fails.
    static std::pair<Array, double> _try(const Model& func, const Array& x, const Array& y,
                                         const std::vector<double>& p0);
    // 1 − SS_res/SS_tot; 0.0 for a constant series; NaN when yp is undefined.
    static double _r2(const Array& y, const Array& yp);

    // ---- thermal lens, smart search, Raman, averaging ----

private:
    std::optional<DataTable> df_;
};

}  // namespace vx

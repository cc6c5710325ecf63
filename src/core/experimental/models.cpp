// The model library: labels, the ordered list of the 25 searchable models, the full Shen model
// with its fixed geometry, and the array forms m_* of every model.
#include <utility>

#include "base/error.h"
#include "core/experimental/model_eval.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"

namespace vx {

using Labels = std::vector<std::string>;

// Labels stand in the order of p: the label at index i names p[i] in the kernels, in _fold_widths'
// indices and in the m_* arguments. Names are matched byte for byte, accents included, so a
// renamed entry has to change here, in _all_models and in _fold_widths together. The last entry,
// kShenFull, is absent from _all_models because its Model needs a geometry and comes from
// make_shen_full.
const std::vector<std::pair<std::string, Labels>> ExperimentalEngine::PARAM_LABELS = {
    {"Linear", {"a", "b"}},
    {"Quadrático", {"a", "b", "c"}},
    {"Cúbico", {"a", "b", "c", "d"}},
    {"Quártico", {"a", "b", "c", "d", "e"}},
    {"Exp. Decaimento", {"A", "τ", "C"}},
    {"Exp. Crescimento", {"A", "τ", "C"}},
    {"Duplo Exponencial", {"A1", "τ1", "A2", "τ2"}},
    {"Exp. Esticada (KWW)", {"A", "τ", "β"}},
    {"Gaussiano", {"A", "μ", "σ"}},
    {"Duplo Gaussiano", {"A1", "μ1", "σ1", "A2", "μ2", "σ2"}},
    {"Log-Normal", {"A", "μ", "σ"}},
    {"Lorentziano", {"A", "x0", "γ"}},
    {"Duplo Lorentziano", {"A1", "x01", "γ1", "A2", "x02", "γ2"}},
    {"Pseudo-Voigt", {"A", "x0", "σ", "γ", "η"}},
    {"Senoidal", {"A", "ω", "φ", "C"}},
    {"Oscilação Amortecida", {"A", "τ", "ω", "φ", "C"}},
    {"Lei de Potência", {"A", "n", "C"}},
    {"Sigmoide", {"A", "k", "x0"}},
    {"Tangente Hiperbólica", {"A", "k", "x0", "C"}},
    {"Função Erro (Erf)", {"A", "k", "x0", "C"}},
    {"Fano", {"A", "x0", "γ", "q"}},
    {"Hill (Cooperatividade)", {"A", "K", "n"}},
    {"Hipérbole (Michaelis)", {"A", "B"}},
    {model_names::kShen, {"I_p", "θ", "tc"}},
    {model_names::kShenOffset, {"I_p", "θ", "tc", "C"}},
    {model_names::kShenFull, {"I₀", "θ", "tc"}},
};

// The pointer refers into PARAM_LABELS itself, so the caller neither owns nor frees it. An unknown
// name gives null, which library_model turns into an empty label list.
const Labels* ExperimentalEngine::_labels_for(const std::string& name) {
    for (const auto& [n, labels] : PARAM_LABELS)
        if (n == name) return &labels;
    return nullptr;
}

// Replaces each width in popt by its magnitude, in place. Where a model uses only |σ|, a fit may
// end at −σ with the same curve, and the fold gives the positive twin. For "Duplo Gaussiano", laid
// out A1, μ1, σ1, A2, μ2, σ2, indices 2 and 5 are the two σ: (1, 0, −2, 3, 5, −1) becomes (1, 0,
// 2, 3, 5, 1). A name outside the table leaves popt untouched.
void ExperimentalEngine::_fold_widths(const std::string& name, Array& popt) {
    // The parameters each model passes through |·| (model.h's pos_width) before use.
    static const std::vector<std::pair<std::string, std::vector<Eigen::Index>>> kWidths = {
        {"Exp. Esticada (KWW)", {1}}, {"Gaussiano", {2}},   {"Duplo Gaussiano", {2, 5}},
        {"Log-Normal", {2}},          {"Lorentziano", {2}}, {"Duplo Lorentziano", {2, 5}},
        {"Pseudo-Voigt", {2, 3}},     {"Fano", {2}},        {"Hill (Cooperatividade)", {1}},
    };
    for (const auto& [n, idx] : kWidths)
        if (n == name) {
            // The size test lets a popt shorter than the model's full parameter list through:
            // indices past its end are skipped.
            for (const Eigen::Index i : idx)
                if (i < popt.size()) popt[i] = std::fabs(popt[i]);
            return;
        }
}

namespace {

// Builds the Model of one library entry from a stateless callable
// f(x, const T* p, const double* geometry); a packed one takes four samples at a time.
template <int K, bool PACKED = false, class F>
Model library_model(const char* name, F, std::array<double, 3> geometry = {0, 0, 0}) {
    // Only the callable's type F is used; its value is dropped. The kernels build their own with F
    // fn{}, which compiles only for a lambda without captures, so any constant a model needs has
    // to travel through p or geometry.
    const Labels* labels = ExperimentalEngine::_labels_for(name);
    if constexpr (PACKED)
        return Model(name, labels ? *labels : Labels{}, K, &model_eval::evaluate_packed<K, F>,
                     &model_eval::jacobian_packed<K, F>, geometry);
    else
        return Model(name, labels ? *labels : Labels{}, K, &model_eval::evaluate<K, F>,
                     &model_eval::jacobian<K, F>, geometry);
}

// Models with a branch on the sample are evaluated one sample at a time (VX_MODEL), the
// others four at a time (VX_PACKED_MODEL).
#define VX_MODEL(K, NAME, FN) \
    library_model<K>(NAME, [](double x, const auto* p, const double*) { return models::FN(x, p); })
// The callables are inlined into the kernels, which run four samples per step in vector
// registers only when nothing in between is a call.
#define VX_PACKED_MODEL(K, NAME, FN)                          \
    library_model<K, true>(                                   \
        NAME, [](const auto& x, const auto* p, const double*) \
                  __attribute__((always_inline)) { return models::FN(x, p); })

}  // namespace

// Builds the whole list anew on each call and returns it by value, so a caller may change or move
// from its elements without touching a shared library. _model_for relies on this.
std::vector<Model> ExperimentalEngine::_all_models() {
    // The leading number is K, the count of parameters the kernels copy from p into a local array
    // of that size. It has to cover each index FN reads and agree with the labels: "Pseudo-Voigt"
    // has K = 5 and five labels.
    return {
        VX_PACKED_MODEL(2, "Linear", linear),
        VX_PACKED_MODEL(3, "Quadrático", quadratic),
        VX_PACKED_MODEL(4, "Cúbico", cubic),
        VX_PACKED_MODEL(5, "Quártico", quartic),
        VX_PACKED_MODEL(3, "Exp. Decaimento", exp_decay),
        VX_PACKED_MODEL(3, "Exp. Crescimento", exp_growth),
        VX_PACKED_MODEL(4, "Duplo Exponencial", double_exp),
        VX_PACKED_MODEL(3, "Exp. Esticada (KWW)", stretched_exp),
        VX_PACKED_MODEL(3, "Gaussiano", gaussian),
        VX_PACKED_MODEL(6, "Duplo Gaussiano", double_gaussian),
        VX_PACKED_MODEL(3, "Log-Normal", lognormal),
        VX_PACKED_MODEL(3, "Lorentziano", lorentzian),
        VX_PACKED_MODEL(6, "Duplo Lorentziano", double_lorentzian),
        VX_PACKED_MODEL(5, "Pseudo-Voigt", pseudo_voigt),
        VX_PACKED_MODEL(4, "Senoidal", sinusoidal),
        VX_PACKED_MODEL(5, "Oscilação Amortecida", damped_osc),
        VX_MODEL(3, "Lei de Potência", power_law),
        VX_PACKED_MODEL(3, "Sigmoide", sigmoid),
        VX_PACKED_MODEL(4, "Tangente Hiperbólica", tanh_func),
        VX_PACKED_MODEL(4, "Função Erro (Erf)", erf_func),
        VX_PACKED_MODEL(4, "Fano", fano),
        VX_PACKED_MODEL(3, "Hill (Cooperatividade)", hill),
        VX_PACKED_MODEL(2, "Hipérbole (Michaelis)", hyperbola),
        VX_PACKED_MODEL(3, model_names::kShen, thermal_lens),
        VX_PACKED_MODEL(4, model_names::kShenOffset, thermal_lens_offset),
    };
}

#undef VX_MODEL
#undef VX_PACKED_MODEL

// Searches a fresh _all_models() list by exact name. kShenFull is not in that list, so it yields
// nullopt here even though PARAM_LABELS knows it.
std::optional<Model> ExperimentalEngine::_model_for(const std::string& name) {
    // The range-for keeps the temporary vector alive until the loop ends, and nobody else sees it,
    // so the match can be moved out instead of copied.
    for (Model& m : _all_models())
        if (m.name() == name) return std::move(m);
    return std::nullopt;
}

// Only I₀, θ and tc are fit parameters (K = 3); m, M and V are fixed numbers that get no Jacobian
// column. A missing M takes the value of m: m = 2, no M and V = 1.5 give the geometry {2, 2, 1.5}.
Model ExperimentalEngine::make_shen_full(double m, std::optional<double> M, double V) {
    return library_model<3, true>(
        model_names::kShenFull,
        [](const auto& t, const auto* p, const double* g) __attribute__((always_inline)) {
            // The indices follow the array passed below: m, M, V. They stay plain doubles even
            // when p holds dual numbers, so no derivative is taken by them.
            return models::thermal_lens_shen_full(t, p, g[0], g[1], g[2]);
        },
        {m, M.value_or(m), V});
}

// ---- array forms -------------------------------------------------------------------------

namespace {
// Evaluates f one sample at a time in plain double, without the packed kernels. An empty x gives
// an empty result.
template <class F, class... P>
Array on_array(const Array& x, F f, P... params) {
    // Argument order becomes parameter index: the first value after f is p[0]. Nothing checks the
    // count at run time, so each m_* has to pass as many values as its model reads.
    const double p[] = {params...};
    Array out(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) out[i] = f(x[i], p);
    return out;
}
}  // namespace

// The macro picks up a variable named x from the function it is used in, which is why the forms
// that take t first bind a reference called x. FN is written into the lambda's body, so the lambda
// captures nothing.
#define VX_ARRAY_FORM(FN, ...) \
    on_array(                  \
        x, [](double v, const double* p) { return models::FN(v, p); }, __VA_ARGS__)

// Here and in the forms below, the arguments are passed on in the order of PARAM_LABELS; swapping
// two would still compile, as they are all doubles, but would feed the wrong p[i].
Array ExperimentalEngine::m_linear(const Array& x, double a, double b) {
    return VX_ARRAY_FORM(linear, a, b);
}
Array ExperimentalEngine::m_quadratic(const Array& x, double a, double b, double c) {
    return VX_ARRAY_FORM(quadratic, a, b, c);
}
Array ExperimentalEngine::m_cubic(const Array& x, double a, double b, double c, double d) {
    return VX_ARRAY_FORM(cubic, a, b, c, d);
}
Array ExperimentalEngine::m_quartic(const Array& x, double a, double b, double c, double d,
                                    double e) {
    return VX_ARRAY_FORM(quartic, a, b, c, d, e);
}
Array ExperimentalEngine::m_exp_decay(const Array& x, double A, double tau, double C) {
    return VX_ARRAY_FORM(exp_decay, A, tau, C);
}
Array ExperimentalEngine::m_exp_growth(const Array& x, double A, double tau, double C) {
    return VX_ARRAY_FORM(exp_growth, A, tau, C);
}
Array ExperimentalEngine::m_double_exp(const Array& x, double A1, double tau1, double A2,
                                       double tau2) {
    return VX_ARRAY_FORM(double_exp, A1, tau1, A2, tau2);
}
Array ExperimentalEngine::m_stretched_exp(const Array& x, double A, double tau, double beta) {
    return VX_ARRAY_FORM(stretched_exp, A, tau, beta);
}
Array ExperimentalEngine::m_gaussian(const Array& x, double A, double mu, double sigma) {
    return VX_ARRAY_FORM(gaussian, A, mu, sigma);
}
// The first band fills p[0] to p[2] and the second p[3] to p[5], the layout that _fold_widths'
// indices 2 and 5 count on.
Array ExperimentalEngine::m_double_gaussian(const Array& x, double A1, double mu1, double sigma1,
                                            double A2, double mu2, double sigma2) {
    return VX_ARRAY_FORM(double_gaussian, A1, mu1, sigma1, A2, mu2, sigma2);
}
Array ExperimentalEngine::m_lognormal(const Array& x, double A, double mu, double sigma) {
    return VX_ARRAY_FORM(lognormal, A, mu, sigma);
}
Array ExperimentalEngine::m_lorentzian(const Array& x, double A, double x0, double gamma) {
    return VX_ARRAY_FORM(lorentzian, A, x0, gamma);
}
Array ExperimentalEngine::m_double_lorentzian(const Array& x, double A1, double x01, double gamma1,
                                              double A2, double x02, double gamma2) {
    return VX_ARRAY_FORM(double_lorentzian, A1, x01, gamma1, A2, x02, gamma2);
}
// σ and γ are separate arguments here, whereas the Raman fit ties them through one FWHM and
// expands its four fitted values to this same order: A, x₀, σ, γ, η.
Array ExperimentalEngine::m_pseudo_voigt(const Array& x, double A, double x0, double sigma,
                                         double gamma, double eta) {
    return VX_ARRAY_FORM(pseudo_voigt, A, x0, sigma, gamma, eta);
}
Array ExperimentalEngine::m_sinusoidal(const Array& x, double A, double omega, double phi,
                                       double C) {
    return VX_ARRAY_FORM(sinusoidal, A, omega, phi, C);
}
Array ExperimentalEngine::m_damped_osc(const Array& x, double A, double tau, double omega,
                                       double phi, double C) {
    return VX_ARRAY_FORM(damped_osc, A, tau, omega, phi, C);
}
Array ExperimentalEngine::m_power_law(const Array& x, double A, double n, double C) {
    return VX_ARRAY_FORM(power_law, A, n, C);
}
Array ExperimentalEngine::m_sigmoid(const Array& x, double A, double k, double x0) {
    return VX_ARRAY_FORM(sigmoid, A, k, x0);
}
Array ExperimentalEngine::m_tanh_func(const Array& x, double A, double k, double x0, double C) {
    return VX_ARRAY_FORM(tanh_func, A, k, x0, C);
}
Array ExperimentalEngine::m_erf_func(const Array& x, double A, double k, double x0, double C) {
    return VX_ARRAY_FORM(erf_func, A, k, x0, C);
}
Array ExperimentalEngine::m_fano(const Array& x, double A, double x0, double gamma, double q) {
    return VX_ARRAY_FORM(fano, A, x0, gamma, q);
}
Array ExperimentalEngine::m_hill(const Array& x, double A, double K, double n) {
    return VX_ARRAY_FORM(hill, A, K, n);
}
Array ExperimentalEngine::m_hyperbola(const Array& x, double A, double B) {
    return VX_ARRAY_FORM(hyperbola, A, B);
}
Array ExperimentalEngine::m_thermal_lens(const Array& t, double I_p, double theta, double tc) {
    // A reference, not a copy: it only supplies the name x that VX_ARRAY_FORM expects.
    const Array& x = t;
    return VX_ARRAY_FORM(thermal_lens, I_p, theta, tc);
}
Array ExperimentalEngine::m_thermal_lens_offset(const Array& t, double I_p, double theta, double tc,
                                                double C) {
    const Array& x = t;
    return VX_ARRAY_FORM(thermal_lens_offset, I_p, theta, tc, C);
}
// Written out as a loop because VX_ARRAY_FORM's lambda passes only the sample and p, while this
// model also takes m, M and V. Unlike make_shen_full, M has no default here.
Array ExperimentalEngine::m_thermal_lens_shen_full(const Array& t, double I0, double theta,
                                                   double tc, double m, double M, double V) {
    const double p[] = {I0, theta, tc};
    Array out(t.size());
    for (Eigen::Index i = 0; i < t.size(); ++i)
        out[i] = models::thermal_lens_shen_full(t[i], p, m, M, V);
    return out;
}

#undef VX_ARRAY_FORM

// ---- Model's array calls -----------------------------------------------------------------

namespace {
// Guards the step to raw pointers: the kernels read exactly K values from p and receive no length,
// so a short vector would be read past its end. Extra values are refused too, not ignored:
// "Gaussiano" given four values reports 3 expected and 4 received.
void check_count(const Model& m, Eigen::Index n) {
    // Tested before the count, so that an undefined model gets its own message and not one about
    // parameter numbers.
    if (m.empty()) throw Error("Modelo de ajuste indefinido.");
    if (n != m.n_params())
        throw Error("O modelo \"" + m.name() + "\" espera " + std::to_string(m.n_params()) +
                    " parâmetros, recebeu " + std::to_string(n) + ".");
}
}  // namespace

// This overload and the two below differ only in the container: each checks the count, then hands
// the bare pointer to the overload that takes one.
Array Model::operator()(const Array& x, const Array& p) const {
    check_count(*this, p.size());
    return (*this)(x, p.data());
}
Array Model::operator()(const Array& x, const std::vector<double>& p) const {
    check_count(*this, static_cast<Eigen::Index>(p.size()));
    return (*this)(x, p.data());
}
// The list's backing array lives until the caller's full expression ends, so the pointer stays
// valid throughout the evaluation.
Array Model::operator()(const Array& x, std::initializer_list<double> p) const {
    check_count(*this, static_cast<Eigen::Index>(p.size()));
    return (*this)(x, std::data(p));
}

}  // namespace vx

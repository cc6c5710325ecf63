// The uncertainty text and the warnings of a thermal-lens fit result.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "core/tl_result.h"

namespace vx {

// Turns a thermal-lens fit into Portuguese text: a listing of the parameters with their errors,
// and warnings about doubtful fits. The warning overload that takes a whole result only extracts
// its numbers and forwards them to the one holding the thresholds. D is read from r.extra and
// counts only when stored as a double. The error helper scales |D| by the relative error of tc.
double diffusivity_error(double D, double tc, double tc_error) {
    return std::fabs(D * tc_error / tc);
}

std::string tl_uncertainty_text(const ThermalLensResult& r, bool full) {
    if (!r.uncertainty) return {};
    const FitUncertainty& u = *r.uncertainty;
    // The order must match r.params, since labels are paired with values by position.
    const std::vector<std::string> labels = full ? std::vector<std::string>{"I₀", "θ", "tc"}
                                                 : std::vector<std::string>{"I_p", "θ", "tc", "C"};
    std::string out = "Incertezas (1σ):";
    for (Eigen::Index i = 0; i < r.params.size() && i < Eigen::Index(labels.size()); ++i) {
        const std::string& label = labels[size_t(i)];
        // Fitted parameters come first: with n_params = 3, index 3 (C) prints as fixed, without an
        // error.
        if (i >= u.n_params)
            out += fmt::format("\n  {} = {:g} (fixo)", label, r.params[i]);
        else
            out += fmt::format(
                "\n  {} = {}", label,
                format_value_error(r.params[i], i < u.errors.size() ? u.errors[i] : std::nan("")));
    }
    if (auto it = r.extra.find("D"); it != r.extra.end())
        if (const auto* d = std::get_if<double>(&it->second))
            out += fmt::format("\n  D = {} m²/s",
                               format_value_error(*d, r.D_error.value_or(std::nan(""))));
    out += fmt::format("\nχ²ᵣ = {:.4g}   N = {}   P = {}", u.chi2_reduced, u.n_points, u.n_params);
    if (!r.at_bound.empty()) out += "\n" + ExperimentalEngine::format_at_bound(labels, r.at_bound);
    return out;
}

std::vector<std::string> tl_warnings(double r2, bool tc_at_bound, double period, double span,
                                     double D) {
    std::vector<std::string> out;
    // Negated so that a NaN R² also warns.
    if (!(r2 >= 0.9))
        out.push_back(fmt::format("R² = {:.3f} < 0,9: o modelo não descreve os dados", r2));
    if (tc_at_bound) out.push_back("tc no limite da busca: não determinado");
    // A zero period or span skips the test; a period of 3 in a span of 10 warns, as 3 > 2.5.
    if (period > 0 && span > 0 && period > 0.25 * span)
        out.push_back("período > 1/4 da gravação: poucos ciclos");
    // Zero means no D to judge, while NaN fails the range and warns.
    if (D != 0 && !(D >= 1e-9 && D <= 1e-4))
        out.push_back(fmt::format("D = {:.2e} m²/s fora de 1e-9…1e-4", D));
    return out;
}

std::vector<std::string> tl_warnings(const ThermalLensResult& r, double period, double span,
                                     double D) {
    // A nonzero D from the caller takes precedence over the stored one.
    if (D == 0)
        if (auto it = r.extra.find("D"); it != r.extra.end())
            if (const auto* d = std::get_if<double>(&it->second)) D = *d;
    return tl_warnings(r.r2, r.extra.count("tc_at_bound") > 0, period, span, D);
}

}  // namespace vx

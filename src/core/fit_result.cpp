/*
 * Turns a finished fit into what a reader sees: parameters resting on their bounds, "value ±
 * error" text, a confidence band around the curve, and a CSV export. The functions share no state
 * and do not call one another. Each works from its arguments, and the band and the export evaluate
 * the fitted model again through the function held in the FitResult. The band refuses a fit
 * without usable uncertainties by throwing, while the export still writes it and leaves the error
 * fields empty.
 */
#include "core/fit_result.h"

#include <fmt/format.h>

#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "base/error.h"

namespace vx {

namespace {

// Exponent of the leading digit: 0.05 gives -2. v must be finite and nonzero, since log10(0) is
// -inf and has no int value; format_value_error filters those cases before calling.
int _decade(double v) {
    return static_cast<int>(std::floor(std::log10(std::abs(v))));
}

// v rounded to a multiple of 10^place, printed with the decimals that place needs.
std::string _fixed(double v, int place) {
    // A positive place needs no decimals but still rounds: 1234 at place 1 prints 1230.
    const int decimals = std::max(0, -place);
    const double scale = std::pow(10.0, place);
    double rounded = std::round(v / scale) * scale;
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    return fmt::format("{:.{}f}", rounded, decimals);
}

}  // namespace

// Gives at most one hit per parameter, the lower bound being tested first. Bound vectors may be
// shorter than p or empty: parameters beyond their end count as unbounded, as do infinite bounds.
std::vector<BoundHit> bounds_reached(const Array& p, const std::vector<double>& lower,
                                     const std::vector<double>& upper) {
    // A zero bound is reached only exactly: it has no scale of its own.
    auto on = [](double v, double b) {
        // The tolerance is relative: a bound of -50 is reached within 0.0005.
        return std::isfinite(b) && std::abs(v - b) <= 1e-5 * std::abs(b);
    };
    std::vector<BoundHit> hits;
    for (Eigen::Index j = 0; j < p.size(); ++j) {
        const size_t k = static_cast<size_t>(j);
        if (k < lower.size() && on(p[j], lower[k]))
            hits.push_back({static_cast<int>(j), lower[k]});
        else if (k < upper.size() && on(p[j], upper[k]))
            hits.push_back({static_cast<int>(j), upper[k]});
    }
    return hits;
}

std::string format_value_error(double value, double error) {
    if (!std::isfinite(value)) return fmt::format("{} ± indeterminado", value);
    if (!std::isfinite(error) || error < 0) return fmt::format("{:.6g} ± indeterminado", value);
    if (error == 0) return fmt::format("{:.6g} ± 0", value);
    // The place of the error's second significant digit, after rounding (9.96 → 10).
    int place = _decade(error) - 1;
    if (std::round(error / std::pow(10.0, place)) >= 100.0) ++place;
    // The error's leading digit, place + 1, takes over when the value is zero or smaller than its
    // error.
    const int top = std::max(value != 0.0 ? _decade(value) : place + 1, place + 1);
    if (top >= -3 && top < 5) return _fixed(value, place) + " ± " + _fixed(error, place);
    // A shared power of ten, that of the larger of value and error.
    const double scale = std::pow(10.0, top);
    // Dividing by 10^top shifts the rounding place by the same amount. For 123456 and 789, place
    // is 1 and top is 5, so both are rounded at place -4: (1.2346 ± 0.0079)e+05.
    return fmt::format("({} ± {})e{}{:02d}", _fixed(value / scale, place - top),
                       _fixed(error / scale, place - top), top < 0 ? '-' : '+', std::abs(top));
}

ConfidenceBand confidence_band(const FitResult& fit, const Array& xs, double level) {
    if (!fit.params || !fit.function || !fit.uncertainty)
        throw Error("Banda de confiança indisponível: não há ajuste com incertezas.");
    const FitUncertainty& u = *fit.uncertainty;
    const Eigen::Index k = fit.params->size(), m = xs.size();
    // Student's t needs at least one degree of freedom, and the product below needs a k × k
    // covariance.
    if (u.n_points <= u.n_params || u.covariance.rows() != k || !u.covariance.allFinite())
        throw Error("Banda de confiança indisponível: os dados não determinam os parâmetros.");
    const boost::math::students_t t_dist(static_cast<double>(u.n_points - u.n_params));
    // Two-sided quantile: level 0.95 leaves 0.025 in the upper tail.
    const double t = boost::math::quantile(boost::math::complement(t_dist, (1.0 - level) / 2.0));
    ConfidenceBand band{Array(m), Array(m), Array(m)};
    Eigen::MatrixXd J(m, k);
    // One call fills both the curve in band.y and the derivatives in J, one row per x.
    fit.function->jacobian(xs.data(), m, fit.params->data(), band.y.data(), J.data(), m);
    // The diagonal of J·C·Jᵀ, taken row by row so that the full m × m matrix is never formed.
    const Array var = ((J * u.covariance).array() * J.array()).rowwise().sum();
    // Rounding can leave a tiny negative variance, whose square root would be NaN.
    const Array half = t * var.max(0.0).sqrt();
    band.lower = band.y - half;
    band.upper = band.y + half;
    return band;
}

std::string fit_csv(const FitResult& fit, const std::vector<std::string>& labels, const Array& x,
                    const Array& y, const Array* sigma, bool decimal_comma) {
    if (!fit.params || !fit.function) throw Error("Não há ajuste para exportar.");
    if (y.size() != x.size() || (sigma && sigma->size() != x.size()))
        throw Error("As séries do ajuste têm tamanhos diferentes.");
    // With decimal commas the fields are split by semicolons, so 1,5 stays one field.
    const char sep = decimal_comma ? ';' : ',';
    auto num = [decimal_comma](double v) {
        // Non-finite numbers become an empty field.
        std::string s = std::isfinite(v) ? fmt::format("{:.12g}", v) : std::string();
        if (decimal_comma)
            for (char& c : s)
                if (c == '.') c = ',';
        return s;
    };
    const Array& p = *fit.params;
    const FitUncertainty* u = fit.uncertainty ? &*fit.uncertainty : nullptr;
    std::string out = "# Modelo: " + fit.name.value_or(fit.function->name()) + "\n";
    out += fmt::format("# Ponderado: {}\n", u && u->weighted ? "sim (1/σ²)" : "não");
    out += "# R²: " + num(fit.r2.value_or(std::nan(""))) + "\n";
    if (u) {
        out += "# χ²ᵣ: " + num(u->chi2_reduced) + "\n";
        out += fmt::format("# N: {}\n# P: {}\n", u->n_points, u->n_params);
    }
    out += fmt::format("parametro{}valor{}erro\n", sep, sep);
    for (Eigen::Index j = 0; j < p.size(); ++j) {
        const std::string label = j < static_cast<Eigen::Index>(labels.size())
                                      ? labels[static_cast<size_t>(j)]
                                      : fmt::format("p{}", j);
        // NaN here leaves the error column empty when the fit has no uncertainty for this
        // parameter.
        const double e = u && j < u->errors.size() ? u->errors[j] : std::nan("");
        out += label + sep + num(p[j]) + sep + num(e) + "\n";
    }
    out += "\n";
    out += sigma ? fmt::format("x{0}y{0}sigma{0}ajuste{0}residuo\n", sep)
                 : fmt::format("x{0}y{0}ajuste{0}residuo\n", sep);
    const Array f = (*fit.function)(x, p);
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        out += num(x[i]) + sep + num(y[i]) + sep;
        if (sigma) out += num((*sigma)[i]) + sep;
        // The residual is y minus the curve in y units, not divided by sigma even for a weighted
        // fit.
        out += num(f[i]) + sep + num(y[i] - f[i]) + "\n";
    }
    return out;
}

}  // namespace vx

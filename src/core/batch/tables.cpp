// Parameter table, parameter series, calibration line and stacked spectra over the batch.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "base/error.h"
#include "core/batch/convert.h"
#include "core/batch_engine.h"

namespace vx {

namespace {

const char* const kDash = "—";

// One column of the parameter table after the sample's label: its heading and how the cell of
// a fitted sample reads (a sample without a fit shows a dash in every column).
struct Column {
    std::string header;
    std::function<std::string(const SampleResult&)> cell;
};

// The digits are multi-byte UTF-8 strings, hence a table of strings instead of character
// arithmetic. The sign is written first and then dropped by abs, so -6 gives "⁻⁶".
std::string superscript(int n) {
    static const char* const digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string out = n < 0 ? "⁻" : "";
    for (char c : std::to_string(std::abs(n))) out += digits[c - '0'];
    return out;
}

}  // namespace

// Reads a label as a number only when the whole of it is one: " +20 " gives 20, while "20 mM" and
// an empty or blank label give nothing. calibration uses this to decide whether the labels can
// serve as X.
std::optional<double> BatchEngine::label_number(const std::string& label) {
    std::size_t b = label.find_first_not_of(" \t"), e = label.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    if (label[b] == '+') ++b;
    // A lone "+" leaves nothing to parse once the sign is skipped.
    if (b > e) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(label.data() + b, label.data() + e + 1, v);
    // from_chars also accepts "inf" and "nan", which could not be a position on an axis, so
    // non-finite results are refused too.
    if (ec != std::errc() || end != label.data() + e + 1 || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string BatchEngine::scaled_label(const std::string& key, double factor) {
    if (factor == 1.0 || !std::isfinite(factor)) return key;
    // A factor of 0 gives minus infinity here, and the difference below becomes NaN, so the
    // power-of-ten test fails and the label ends in "×0".
    const double e = std::log10(std::fabs(factor));
    const double k = std::round(e);
    // Powers of ten beyond 10 read as 10³, 10⁻⁶; other factors as typed.
    if (std::fabs(e - k) < 1e-9 && std::fabs(k) >= 2)
        return fmt::format("{} ×{}10{}", key, factor < 0 ? "−" : "", superscript(int(k)));
    return fmt::format("{} ×{:g}", key, factor);
}

// Chooses between fixed and exponent notation by magnitude, then widens the precision where the
// significant digits need it. Text passes through unchanged, and negative decimals count as 0.
std::string BatchEngine::_fmt(const DerivedValue& value, int decimals,
                              std::optional<double> sigma) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const double v = std::get<double>(value);
    const int d = std::max(decimals, 0);
    const double a = std::fabs(v);
    // Zero and non-finite values have no usable decimal exponent, so they leave before the
    // logarithm is taken.
    if (v == 0 || !std::isfinite(v)) return fmt::format("{:.{}f}", v, d);
    // At least d significant digits (never 0.0015 as "0.0015"); with an uncertainty, down to
    // its second significant digit.
    const int ev = static_cast<int>(std::floor(std::log10(a)));
    int sig = std::max(d, 1);
    // For 12.345 with sigma 0.012 and two decimals, the exponents are 1 and -2, so sig becomes 1 +
    // 2 + 2 = 5 and the fixed form below prints three decimals, down to the second digit of the
    // error.
    if (sigma && std::isfinite(*sigma) && *sigma > 0)
        sig = std::max(sig, ev - static_cast<int>(std::floor(std::log10(*sigma))) + 2);
    // In exponent form one digit stands before the point, so sig digits need sig - 1 decimals,
    // with at least two kept.
    if (a < 0.001 || a >= 10000)
        return fmt::format("{:.{}e}", v, std::max(std::max(2, d - 1), sig - 1));
    return fmt::format("{:.{}f}", v, std::max(d, sig - 1 - ev));
}

// The rows follow the order of samples, and the columns are first collected as heading and cell
// function pairs, so headings and cells cannot get out of step. When no keys are given, the labels
// of the first fitted sample decide the parameter columns; a sample fitted with another model
// shows a dash wherever it lacks that key.
ParamTable BatchEngine::build_param_table(const std::optional<std::vector<std::string>>& param_keys,
                                          bool include_r2,
                                          const std::map<std::string, double>& scale, int decimals,
                                          bool with_errors) const {
    ParamTable table;
    const SampleResult* ref = nullptr;
    for (const auto& s : samples)
        if (s.popt) {
            ref = &s;
            break;
        }
    table.headers.push_back("Amostra");
    if (!ref) {
        // Nothing fitted: one column of dashes, under its own header so that every column of
        // the drawn table has a heading.
        if (!samples.empty()) table.headers.push_back("Ajuste");
        for (const auto& s : samples) table.rows.push_back({s.label, kDash});
        return table;
    }
    std::vector<std::string> keys;
    if (param_keys)
        keys = *param_keys;
    else if (ref->plabels)
        keys = *ref->plabels;

    // The model of each row, so that dashes under another model's parameters read as such.
    std::vector<Column> columns;
    columns.push_back({"Modelo", [](const SampleResult& s) { return s.model.value_or(kDash); }});
    const bool averaged = std::any_of(samples.begin(), samples.end(),
                                      [](const SampleResult& s) { return s.averaged; });
    // The cycle count gets a column only when at least one sample was averaged.
    if (averaged)
        columns.push_back({"Quedas", [](const SampleResult& s) {
                               return s.averaged && s.n_cycles ? std::to_string(*s.n_cycles)
                                                               : std::string(kDash);
                           }});
    for (const auto& k : keys) {
        const auto it = scale.find(k);
        const double f = it == scale.end() ? 1.0 : it->second;
        // The error of k in a sample, scaled like its value; absent when not kept.
        auto sigma_of = [k, f, with_errors](const SampleResult& s) -> std::optional<double> {
            if (!with_errors) return std::nullopt;
            const auto e = s.errors.find(k);
            if (e == s.errors.end()) return std::nullopt;
            // The error takes the absolute factor because a standard error has no sign, even when
            // the scale flips the value.
            return e->second * std::fabs(f);
        };
        columns.push_back({scaled_label(k, f), [k, f, decimals, sigma_of](const SampleResult& s) {
                               const auto v = s.value_of(k);
                               if (!v) return std::string(kDash);
                               // A text entry (the model's name, an equation) is shown as it
                               // is, unscaled.
                               if (const auto* num = std::get_if<double>(&*v))
                                   return _fmt(*num * f, decimals, sigma_of(s));
                               return std::get<std::string>(*v);
                           }});
        // An error column appears only if some fitted sample keeps an error for this key, which
        // avoids a column made up entirely of dashes.
        const bool has_errors =
            with_errors && std::any_of(samples.begin(), samples.end(), [&](const SampleResult& s) {
                return s.popt && s.errors.count(k) > 0;
            });
        if (has_errors)
            columns.push_back({"σ " + scaled_label(k, f), [sigma_of](const SampleResult& s) {
                                   const auto e = sigma_of(s);
                                   if (!e) return std::string(kDash);
                                   if (!std::isfinite(*e)) return std::string("indeterminado");
                                   // Two significant digits, as in "valor ± erro".
                                   return fmt::format("{:.2g}", *e);
                               }});
    }
    if (include_r2)
        columns.push_back({"R²", [](const SampleResult& s) {
                               return s.r2 ? fmt::format("{:.4f}", *s.r2) : std::string(kDash);
                           }});

    for (const Column& c : columns) table.headers.push_back(c.header);
    for (const auto& s : samples) {
        std::vector<std::string> row{s.label};
        for (const Column& c : columns) row.push_back(s.popt ? c.cell(s) : kDash);
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Values and labels stay aligned with samples: a sample lacking the key contributes NaN instead of
// being dropped, and calibration then leaves it out of the line. A text value is converted to a
// number, and one that does not convert throws.
std::pair<Array, std::vector<std::string>> BatchEngine::parameter_series(const std::string& key,
                                                                         double scale) const {
    Array values(static_cast<Eigen::Index>(samples.size()));
    std::vector<std::string> labels;
    labels.reserve(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        labels.push_back(s.label);
        double v = std::numeric_limits<double>::quiet_NaN();
        if (const auto val = s.value_of(key)) {
            if (const auto* num = std::get_if<double>(&*val))
                v = *num * scale;
            else
                v = batch_detail::to_double(std::get<std::string>(*val)) * scale;
        }
        values[static_cast<Eigen::Index>(i)] = v;
    }
    return {values, labels};
}

// Ordinary least squares of the values over X, where X is the numeric labels if they qualify and
// the positions 0 to n - 1 otherwise. Labels 20, 30, 40 with values 1, 2, 3 give means 30 and 2,
// sxx = 200 and sxy = 20, hence slope 0.1 and intercept -1.
CalibrationResult BatchEngine::calibration(
    const Array& values, const std::optional<std::vector<std::string>>& categories) {
    const Eigen::Index n = values.size();
    if (n < 2) throw Error("São necessárias ≥2 amostras para a calibração.");
    CalibrationResult r;
    r.y = values;
    r.x = Array::LinSpaced(n, 0.0, static_cast<double>(n - 1));
    r.categories = categories;
    // Labels that are the quantity the samples differ in (the usual calibration: "20, 30, 40, 50"
    // mM) are the line's X; a line over the positions would give a slope per sample instead.
    if (categories && static_cast<Eigen::Index>(categories->size()) == n) {
        Array lx(n);
        bool numeric = true;
        // The loop stops at the first label that is not a number, leaving the rest of lx unset.
        // The test below therefore checks numeric before it reads lx.
        for (Eigen::Index i = 0; i < n && numeric; ++i) {
            const std::optional<double> v =
                BatchEngine::label_number((*categories)[static_cast<size_t>(i)]);
            numeric = v.has_value();
            if (numeric) lx[i] = *v;
        }
        // Labels that all hold the same number offer no spread in X, so the positions are kept.
        if (numeric && lx.maxCoeff() > lx.minCoeff()) {
            r.x = lx;
            r.x_from_labels = true;
        }
    }

    // Samples without the value (NaN) stay in y but do not enter the line.
    double sx = 0, sy = 0;
    int m = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::isfinite(r.y[i])) {
            sx += r.x[i];
            sy += r.y[i];
            ++m;
        }
    // The first check counted every entry; this one counts only the finite values, since two
    // points are the least that define a line.
    if (m < 2) throw Error("São necessárias ≥2 amostras para a calibração.");
    const double mx = sx / m, my = sy / m;
    double lo = INFINITY, hi = -INFINITY;
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::isfinite(r.y[i])) {
            lo = std::min(lo, r.x[i]);
            hi = std::max(hi, r.x[i]);
        }
    // Every sample with a value at one X (repeated labels): no line can be drawn through them.
    if (!(hi > lo))
        throw Error("As amostras com valor têm todas o mesmo X: não há reta de calibração.");
    double sxx = 0, sxy = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::isfinite(r.y[i])) {
            sxx += (r.x[i] - mx) * (r.x[i] - mx);
            sxy += (r.x[i] - mx) * (r.y[i] - my);
        }
    r.slope = sxy / sxx;
    r.intercept = my - r.slope * mx;
    double ss_res = 0, ss_tot = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::isfinite(r.y[i])) {
            const double e = r.y[i] - (r.slope * r.x[i] + r.intercept);
            ss_res += e * e;
            ss_tot += (r.y[i] - my) * (r.y[i] - my);
        }
    // When all the values are equal there is no variance to explain, and the flat line is given an
    // R² of 1.
    r.r2 = ss_tot > 0 ? 1.0 - ss_res / ss_tot : 1.0;
    // Two parameters are estimated, leaving m - 2 degrees of freedom. With exactly two points that
    // is 0, so the errors are not set.
    if (m > 2) {
        const double s2 = ss_res / (m - 2);
        r.slope_error = std::sqrt(s2 / sxx);
        r.intercept_error = std::sqrt(s2 * (1.0 / m + mx * mx / sxx));
    }
    // Over labels the line spans only the samples that have a value; over positions it runs across
    // all samples, including those without one.
    r.fit_x = r.x_from_labels ? Array::LinSpaced(200, lo, hi)
                              : Array::LinSpaced(200, 0.0, static_cast<double>(n - 1));
    r.fit_y = r.slope * r.fit_x + r.intercept;
    r.equation = fmt::format("y = {:.4g}·x + {:.4g}", r.slope, r.intercept);
    return r;
}

// Shifts sample i up by i steps, so the first stays in place. The step is a fraction of the mean
// peak-to-peak height: heights 2 and 4 with a fraction of 0.5 give amp 3 and a step of 1.5.
std::vector<StackedSpectrum> BatchEngine::stack_spectra(double offset_frac, bool normalize) const {
    std::vector<StackedSpectrum> out;
    if (samples.empty()) return out;
    double amp = 0;
    for (const auto& s : samples)
        if (s.y.size() > 0) amp += s.y.maxCoeff() - s.y.minCoeff();
    // An empty series adds nothing to the sum but still counts in the divisor.
    amp /= static_cast<double>(samples.size());
    // If every series is flat the mean height is 0, and without this the curves would not be
    // separated at all.
    if (amp == 0) amp = 1.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        Array y = s.y;
        double step = offset_frac * amp;
        if (normalize) {
            if (y.size() > 0) {
                const double lo = y.minCoeff(), p = y.maxCoeff() - lo;
                // A constant series has no height to divide by and keeps its own level.
                if (p > 0) y = (y - lo) / p;
            }
            // After scaling, a series that varies has height 1, so the fraction itself is the
            // step.
            step = offset_frac;
        }
        StackedSpectrum st;
        st.label = s.label;
        st.x = s.x;
        st.offset = static_cast<double>(i) * step;
        st.y_shifted = y + st.offset;
        st.color = s.color;
        out.push_back(std::move(st));
    }
    return out;
}

}  // namespace vx

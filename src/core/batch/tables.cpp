// Parameter table, parameter series, calibration line and stacked spectra over the batch.
#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/batch/convert.h"
#include "core/batch_engine.h"
#include "core/error.h"

namespace vx {

namespace {
const char* const kDash = "—";
}

std::string BatchEngine::_fmt(const DerivedValue& value, int decimals) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const double v = std::get<double>(value);
    const int d = std::max(decimals, 0);
    const double a = std::fabs(v);
    if (v != 0 && (a < 0.001 || a >= 10000)) return fmt::format("{:.{}e}", v, std::max(2, d - 1));
    return fmt::format("{:.{}f}", v, d);
}

ParamTable BatchEngine::build_param_table(const std::optional<std::vector<std::string>>& param_keys,
                                          bool include_r2,
                                          const std::map<std::string, double>& scale,
                                          int decimals) const {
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
    for (const auto& k : keys) table.headers.push_back(k);
    if (include_r2) table.headers.push_back("R²");

    for (const auto& s : samples) {
        std::vector<std::string> row{s.label};
        if (!s.popt) {
            row.insert(row.end(), table.headers.size() - 1, kDash);
            table.rows.push_back(std::move(row));
            continue;
        }
        for (const auto& k : keys) {
            const auto v = s.value_of(k);
            if (!v) {
                row.push_back(kDash);
            } else if (const auto* num = std::get_if<double>(&*v)) {
                const auto it = scale.find(k);
                const double f = it == scale.end() ? 1.0 : it->second;
                row.push_back(_fmt(*num * f, decimals));
            } else {
                // A text entry (the model's name, an equation) is shown as it is, unscaled.
                row.push_back(std::get<std::string>(*v));
            }
        }
        if (include_r2) row.push_back(s.r2 ? fmt::format("{:.4f}", *s.r2) : kDash);
        table.rows.push_back(std::move(row));
    }
    return table;
}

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

CalibrationResult BatchEngine::calibration(
    const Array& values, const std::optional<std::vector<std::string>>& categories) {
    const Eigen::Index n = values.size();
    if (n < 2) throw Error("São necessárias ≥2 amostras para a calibração.");
    CalibrationResult r;
    r.y = values;
    r.x = Array::LinSpaced(n, 0.0, static_cast<double>(n - 1));
    r.categories = categories;

    // Samples without the value (NaN) stay in y but do not enter the line.
    double sx = 0, sy = 0;
    int m = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::isfinite(r.y[i])) {
            sx += r.x[i];
            sy += r.y[i];
            ++m;
        }
    if (m < 2) throw Error("São necessárias ≥2 amostras para a calibração.");
    const double mx = sx / m, my = sy / m;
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
    r.r2 = ss_tot > 0 ? 1.0 - ss_res / ss_tot : 1.0;
    r.fit_x = Array::LinSpaced(200, 0.0, static_cast<double>(n - 1));
    r.fit_y = r.slope * r.fit_x + r.intercept;
    r.equation = fmt::format("y = {:.4g}·x + {:.4g}", r.slope, r.intercept);
    return r;
}

std::vector<StackedSpectrum> BatchEngine::stack_spectra(double offset_frac, bool normalize) const {
    std::vector<StackedSpectrum> out;
    if (samples.empty()) return out;
    double amp = 0;
    for (const auto& s : samples)
        if (s.y.size() > 0) amp += s.y.maxCoeff() - s.y.minCoeff();
    amp /= static_cast<double>(samples.size());
    if (amp == 0) amp = 1.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& s = samples[i];
        Array y = s.y;
        double step = offset_frac * amp;
        if (normalize) {
            if (y.size() > 0) {
                const double lo = y.minCoeff(), p = y.maxCoeff() - lo;
                if (p > 0) y = (y - lo) / p;
            }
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

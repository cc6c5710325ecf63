// Tick positions on round values and their labels.
#include "figure/ticks.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vx::fig {
namespace {

const char* const SUPERSCRIPT[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
const char* const MINUS = "\u2212";

std::string with_true_minus(std::string s) {
    if (!s.empty() && s[0] == '-') s.replace(0, 1, MINUS);
    return s;
}

// Decimals needed to write multiples of step exactly (step = m * 10^k, m in 1, 2, 2.5, 5).
int decimals_for(double step) {
    if (!(step > 0)) return 0;
    for (int d = 0; d < 15; ++d) {
        double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 15;
}

}  // namespace

std::vector<double> nice_ticks(double lo, double hi, int max_ticks) {
    std::vector<double> out;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return out;
    if (lo > hi) std::swap(lo, hi);
    if (hi - lo <= 0) {
        out.push_back(lo);
        return out;
    }
    max_ticks = std::clamp(max_ticks, 1, 9);
    double raw = (hi - lo) / max_ticks;
    double scale = std::pow(10.0, std::floor(std::log10(raw)));
    static const double steps[] = {1, 2, 2.5, 5, 10};
    // Smallest round step giving at most max_ticks intervals; smaller ones if that leaves fewer
    // than two ticks inside the interval.
    int first = 0;
    while (first < 4 && steps[first] * scale < raw * (1 - 1e-9)) ++first;
    for (int i = first; i >= 0; --i) {
        double step = steps[i] * scale;
        double eps = step * 1e-9;
        double start = std::ceil((lo - eps) / step);
        double stop = std::floor((hi + eps) / step);
        std::vector<double> t;
        for (double k = start; k <= stop; k += 1) {
            double v = k * step;
            if (std::fabs(v) < step * 1e-9) v = 0;
            t.push_back(v);
        }
        if (t.size() >= 2 || i == 0) return t;
    }
    return out;
}

std::string format_number(double v) {
    if (v == 0) return "0";
    std::string s = fmt::format("{:.6g}", v);
    return with_true_minus(s);
}

std::string TickLabels::offset_text() const {
    if (exponent == 0) return {};
    std::string s = "×10";
    std::string digits = std::to_string(std::abs(exponent));
    if (exponent < 0) s += "⁻";
    for (char c : digits) s += SUPERSCRIPT[c - '0'];
    return s;
}

TickLabels format_ticks(const std::vector<double>& ticks) {
    TickLabels out;
    if (ticks.empty()) return out;
    double amax = 0;
    for (double t : ticks) amax = std::max(amax, std::fabs(t));
    int oom = amax > 0 ? int(std::floor(std::log10(amax) + 1e-12)) : 0;
    if (amax > 0 && (oom <= -5 || oom >= 6)) out.exponent = oom;
    double scale = std::pow(10.0, -out.exponent);
    double step = 0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        double d = std::fabs(ticks[i] - ticks[i - 1]) * scale;
        if (d > 0 && (step == 0 || d < step)) step = d;
    }
    int dec = ticks.size() > 1 ? decimals_for(step) : -1;
    for (double t : ticks) {
        double v = t * scale;
        std::string s;
        if (dec >= 0) {
            s = fmt::format("{:.{}f}", v, dec);
            if (std::fabs(v) < 0.5 * std::pow(10.0, -dec))
                s = dec > 0 ? fmt::format("{:.{}f}", 0.0, dec) : "0";
        } else {
            s = fmt::format("{:.6g}", v);
        }
        out.labels.push_back(with_true_minus(s));
    }
    return out;
}

}  // namespace vx::fig

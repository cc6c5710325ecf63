// Tick positions on round values and their labels.
#include "figure/ticks.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vx::fig {
namespace {

// Chooses tick positions for linear and logarithmic axes and turns them into labels. Linear
// positions are whole multiples of a round step; log positions are whole decades, with the linear
// choice as fallback when fewer than two decades fit. Minor log ticks depend on the majors already
// chosen, so those come first. Log labels go back to the plain formatter as soon as one tick is
// not a decade. Nothing is kept between calls.
const char* const SUPERSCRIPT[10] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
const char* const MINUS = "\u2212";

// Only a leading hyphen is replaced; the one inside an exponent such as 1e-07 stays as it is.
std::string with_true_minus(std::string s) {
    if (!s.empty() && s[0] == '-') s.replace(0, 1, MINUS);
    return s;
}

// Decimals needed to write multiples of step exactly (step = m * 10^k, m in 1, 2, 2.5, 5).
int decimals_for(double step) {
    if (!(step > 0)) return 0;
    // Tries ever more decimals until the scaled step is whole within rounding error: 0.25 gives
    // 0.25, 2.5, then 25, so 2.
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
    // Puts raw / scale between 1 and 10, so the last entry of steps always suffices.
    double scale = std::pow(10.0, std::floor(std::log10(raw)));
    static const double steps[] = {1, 2, 2.5, 5, 10};
    // Smallest round step giving at most max_ticks intervals; smaller ones if that leaves fewer
    // than two ticks inside the interval.
    int first = 0;
    while (first < 4 && steps[first] * scale < raw * (1 - 1e-9)) ++first;
    // For [1, 9] with max_ticks 2, raw is 4 and step 5 yields only the tick 5; the next smaller
    // step, 2.5, yields 2.5, 5 and 7.5.
    for (int i = first; i >= 0; --i) {
        double step = steps[i] * scale;
        // Keeps a tick that sits on an end of the interval when the division lands slightly off a
        // whole number.
        double eps = step * 1e-9;
        double start = std::ceil((lo - eps) / step);
        double stop = std::floor((hi + eps) / step);
        std::vector<double> t;
        for (double k = start; k <= stop; k += 1) {
            double v = k * step;
            // ceil of a small negative quotient is -0.0; this makes it a plain zero.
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

namespace {
// 10^k for an integer k, correctly rounded (pow may be one unit off for negative k).
double _decade_value(int k) {
    const std::string text = "1e" + std::to_string(k);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}
bool _is_decade(double v, int& k) {
    if (!(v > 0)) return false;
    k = static_cast<int>(std::lround(std::log10(v)));
    // The tolerance is relative, so it works alike for tiny and huge decades; 200 rounds to k = 2
    // and fails against 100.
    return std::abs(v - _decade_value(k)) <= 1e-9 * v;
}
}  // namespace

std::vector<double> log_ticks(double lo, double hi, int max_ticks) {
    if (lo > hi) std::swap(lo, hi);
    if (!(lo > 0) || !std::isfinite(hi)) return {};
    const double slack = 1e-10;
    const int k0 = static_cast<int>(std::ceil(std::log10(lo) - slack));
    const int k1 = static_cast<int>(std::floor(std::log10(hi) + slack));
    if (k1 - k0 + 1 < 2) {
        std::vector<double> out;
        for (double t : nice_ticks(lo, hi, std::max(max_ticks, 2)))
            if (t > 0) out.push_back(t);
        return out;
    }
    // The smallest step of decades that leaves at most max_ticks + 1 ticks, on multiples of the
    // step so that panning keeps the same decades labelled.
    auto on_step = [](int k, int step) { return ((k % step) + step) % step == 0; };
    int step = 1;
    // Ends because a step beyond the range leaves at most one tick. Decades 0 to 12 with max_ticks
    // 5 count 13, 7, then 5, so every third is kept.
    for (;; ++step) {
        int count = 0;
        for (int k = k0; k <= k1; ++k) count += on_step(k, step);
        if (count <= std::max(max_ticks, 1) + 1) break;
    }
    std::vector<double> out;
    for (int k = k0; k <= k1; ++k)
        if (on_step(k, step)) out.push_back(_decade_value(k));
    return out;
}

std::vector<double> log_minor_ticks(double lo, double hi, const std::vector<double>& majors) {
    if (lo > hi) std::swap(lo, hi);
    std::vector<int> ks;
    for (double m : majors) {
        int k;
        if (!_is_decade(m, k)) return {};
        ks.push_back(k);
    }
    for (std::size_t i = 1; i < ks.size(); ++i)
        if (ks[i] - ks[i - 1] != 1) return {};
    if (!(lo > 0)) return {};
    std::vector<double> out;
    // Starts at the decade below lo, so a partly visible one still gets its ticks: lo = 30 begins
    // at 30, not 200.
    const int k0 = static_cast<int>(std::floor(std::log10(lo)));
    const int k1 = static_cast<int>(std::ceil(std::log10(hi)));
    for (int k = k0; k <= k1 && out.size() < 400; ++k)
        for (int m = 2; m <= 9; ++m) {
            const double v = m * _decade_value(k);
            if (v >= lo && v <= hi) out.push_back(v);
        }
    return out;
}

TickLabels format_log_ticks(const std::vector<double>& ticks) {
    TickLabels out;
    for (double t : ticks) {
        int k;
        if (!_is_decade(t, k)) return format_ticks(ticks);
        std::string s = "10";
        if (k < 0) s += "⁻";
        for (char c : std::to_string(std::abs(k))) s += SUPERSCRIPT[c - '0'];
        out.labels.push_back(s);
    }
    return out;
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
    // The smallest non-zero spacing sets the decimals for all labels; repeated ticks are ignored.
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        double d = std::fabs(ticks[i] - ticks[i - 1]) * scale;
        if (d > 0 && (step == 0 || d < step)) step = d;
    }
    // A single tick has no spacing to derive decimals from, so -1 selects the general format.
    int dec = ticks.size() > 1 ? decimals_for(step) : -1;
    for (double t : ticks) {
        double v = t * scale;
        std::string s;
        if (dec >= 0) {
            s = fmt::format("{:.{}f}", v, dec);
            // A value that would round to zero is written from 0.0, so no label reads as minus
            // zero.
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

#pragma once
// Choice of tick positions on round values and their labels.
#include <string>
#include <vector>

namespace vx::fig {

// Tick positions on multiples of 1, 2, 2.5 or 5 times a power of ten, at most max_ticks + 1 of
// them inside [lo, hi] and at least two where the interval allows it.
std::vector<double> nice_ticks(double lo, double hi, int max_ticks);

// Labels of a set of ticks. When the values are very large or very small (the largest magnitude
// below 1e-4 or at least 1e6), a common power of ten is taken out of every label and shown once
// at the end of the axis ("×10⁶").
struct TickLabels {
    std::vector<std::string> labels;
    int exponent = 0;                 // the power of ten moved to the axis end; 0 when none
    std::string offset_text() const;  // "×10⁻⁵"; empty when exponent is 0
};
TickLabels format_ticks(const std::vector<double>& ticks);

// Ticks of a log axis over [lo, hi] (both positive): the decades inside, every k-th one so that
// at most max_ticks + 1 remain; an interval holding fewer than two decades gets nice_ticks'
// positions (the positive ones) instead. Nothing for an interval that is not positive.
std::vector<double> log_ticks(double lo, double hi, int max_ticks);
// Minor ticks of a log axis: 2…9 × 10ⁿ inside [lo, hi] when the majors are consecutive
// decades; none when they skip decades or are not decades.
std::vector<double> log_minor_ticks(double lo, double hi, const std::vector<double>& majors);
// Decades as "10ⁿ" ("10⁻³", "10⁰"); ticks that are not all decades as format_ticks labels them.
TickLabels format_log_ticks(const std::vector<double>& ticks);

// One number as a tick label would show it (shortest form of up to 6 significant digits, a true
// minus sign).
std::string format_number(double v);

}  // namespace vx::fig

#include "core/fit_result.h"

#include <fmt/format.h>

#include <cmath>

namespace vx {

namespace {

int _decade(double v) {
    return static_cast<int>(std::floor(std::log10(std::abs(v))));
}

// v rounded to a multiple of 10^place, printed with the decimals that place needs.
std::string _fixed(double v, int place) {
    const int decimals = std::max(0, -place);
    const double scale = std::pow(10.0, place);
    double rounded = std::round(v / scale) * scale;
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    return fmt::format("{:.{}f}", rounded, decimals);
}

}  // namespace

std::string format_value_error(double value, double error) {
    if (!std::isfinite(value)) return fmt::format("{} ± indeterminado", value);
    if (!std::isfinite(error) || error < 0) return fmt::format("{:.6g} ± indeterminado", value);
    if (error == 0) return fmt::format("{:.6g} ± 0", value);
    // The place of the error's second significant digit, after rounding (9.96 → 10).
    int place = _decade(error) - 1;
    if (std::round(error / std::pow(10.0, place)) >= 100.0) ++place;
    const int top = std::max(value != 0.0 ? _decade(value) : place + 1, place + 1);
    if (top >= -3 && top < 5) return _fixed(value, place) + " ± " + _fixed(error, place);
    // A shared power of ten, that of the larger of value and error.
    const double scale = std::pow(10.0, top);
    return fmt::format("({} ± {})e{}{:02d}", _fixed(value / scale, place - top),
                       _fixed(error / scale, place - top), top < 0 ? '-' : '+', std::abs(top));
}

}  // namespace vx

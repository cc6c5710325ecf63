#pragma once
// Colours of the figure library: parsing of colour texts and the automatic colour cycle.
#include <QColor>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vx::fig {

// A colour as red, green, blue and alpha fractions in [0, 1].
struct Color {
    double r = 0, g = 0, b = 0, a = 1;

    QColor qcolor(double extra_alpha = 1.0) const {
        return QColor::fromRgbF(float(r), float(g), float(b), float(a * extra_alpha));
    }
    Color with_alpha(double alpha) const { return {r, g, b, alpha}; }
    std::string hex() const;  // "#rrggbb"
    bool operator==(const Color&) const = default;
};

// Understands every CSS colour name (with both "gray" and "grey" spellings), "#rgb", "#rrggbb",
// "#rrggbbaa", the one-letter names "b g r c m y k w", the cycle entries "C0".."C9", "tab:blue"
// and friends, "none" (fully transparent) and grey levels written as a number between 0 and 1
// ("0.8"). Case and surrounding blanks do not matter. Returns nullopt for anything else.
std::optional<Color> parse_color(std::string_view text);

// As parse_color, but throws vx::Error with a message fit to show when the text is no colour.
Color to_color(std::string_view text);

// Red, green and blue fractions of a colour text; nullopt when the text is no colour.
std::optional<std::array<double, 3>> to_rgb(std::string_view text);

// The automatic colour cycle: ten colours, used in turn by the lines of one axes.
inline constexpr std::array<const char*, 10> COLOR_CYCLE = {
    "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

Color cycle_color(std::size_t index);

}  // namespace vx::fig

#pragma once
// A result box drawn above the curves, in the corner of the axes that covers the fewest data
// points and holds no earlier result box (an overlay's); a thermal-lens transient never gets it
// over its first 15 % (the rise a reader looks at).
#include <optional>
#include <string>

#include "figure/text.h"
#include "base/array.h"

namespace vx {

namespace fig {
class Axes;
}

// `props`, when given, replaces the default box style (fontsize, alpha and edge then unused);
// its alignment and z-order are set here.
void result_box(fig::Axes& ax, const std::string& text, double fontsize, double alpha,
                const std::string& edge, const Array& x, const Array& y, bool transient,
                std::optional<fig::TextProps> props = std::nullopt);

}  // namespace vx

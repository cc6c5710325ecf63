#pragma once
// Colour maps: 256-entry tables looked up by a value in [0, 1].
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "figure/color.h"

namespace vx::fig {

// The colour-map names offered by the Style tab, in order.
inline constexpr std::array<const char*, 20> CMAPS = {
    "viridis", "plasma",  "inferno", "magma",   "cividis",  "hot",      "coolwarm",
    "RdBu",    "seismic", "YlOrRd",  "Blues",   "Greens",   "Spectral", "twilight",
    "hsv",     "jet",     "turbo",   "rainbow", "gnuplot2", "cubehelix"};

namespace detail {
struct ColormapTable {
    const char* name;
    std::array<std::array<float, 3>, 256> rgb;
};
extern const ColormapTable COLORMAP_TABLES[20];
}  // namespace detail

class Colormap {
  public:
    // Throws vx::Error for a name that is not one of CMAPS (a "_r" suffix reverses any map).
    explicit Colormap(std::string_view name);
    const std::string& name() const { return name_; }
    // v in [0, 1]; values outside are clamped, NaN gives transparent.
    Color operator()(double v) const;
    // Entry i of the 256 (after reversal).
    Color entry(int i) const;
    static bool exists(std::string_view name);

  private:
    std::string name_;
    const detail::ColormapTable* table_;
    bool reversed_ = false;
};

}  // namespace vx::fig

// PlotEngine: construction and the colours shared by every drawing routine.
#include "plot/plot_engine.h"

#include "figure/color.h"

namespace vx {

const std::vector<std::string> PlotEngine::_BATCH_PALETTE = {
    "#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d",
    "#3498db", "#9b59b6", "#e67e22", "#16a085", "#2980b9"};

PlotEngine::PlotEngine() = default;

std::optional<std::string> PlotEngine::_safe_data_color(const std::optional<std::string>& color,
                                                        const std::string& fallback) {
    if (!color || color->empty()) return std::nullopt;
    auto rgb = fig::to_rgb(*color);
    if (!rgb) return color;  // not a colour: the drawing call reports it
    const auto [r, g, b] = *rgb;
    if (r > 0.6 && g < 0.35 && b < 0.35) return fallback;
    return color;
}

}  // namespace vx

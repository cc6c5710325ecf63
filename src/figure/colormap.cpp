// Colour-map lookup.
#include "figure/colormap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace vx::fig {
namespace {
const detail::ColormapTable* find_table(std::string_view name) {
    for (const auto& t : detail::COLORMAP_TABLES)
        if (name == t.name) return &t;
    return nullptr;
}
std::string_view base_name(std::string_view name) {
    // The length test keeps a bare "_r" from shrinking to an empty name. Only one suffix is
    // removed, so "viridis_r_r" becomes "viridis_r", which matches no table.
    if (name.size() > 2 && name.substr(name.size() - 2) == "_r")
        return name.substr(0, name.size() - 2);
    return name;
}
}  // namespace

Colormap::Colormap(std::string_view name) : name_(name) {
    std::string_view base = base_name(name);
    reversed_ = base.size() != name.size();
    table_ = find_table(base);
    if (!table_) throw vx::Error(fmt::format("Mapa de cores desconhecido: '{}'", name));
}

bool Colormap::exists(std::string_view name) {
    return find_table(base_name(name)) != nullptr;
}

Color Colormap::entry(int i) const {
    i = std::clamp(i, 0, 255);
    if (reversed_) i = 255 - i;
    const auto& c = table_->rgb[std::size_t(i)];
    return {c[0], c[1], c[2], 1.0};
}

Color Colormap::operator()(double v) const {
    // NaN must leave here: clamp would pass it through, and converting NaN to int is undefined.
    if (std::isnan(v)) return {0, 0, 0, 0};
    v = std::clamp(v, 0.0, 1.0);
    // 256 equal bins: 0.5 gives entry 128, while 1.0 gives 256 and needs the cap at 255.
    return entry(std::min(255, int(v * 256.0)));
}

}  // namespace vx::fig

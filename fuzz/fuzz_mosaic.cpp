// Fuzz target for the mosaic's panel language. Input: "<panel box>\x01<titles box>\x01<rows>
// \x01<cols>", any missing part empty. Every panel must come out with at least one expression
// and a known type; a crash, an exception or a hang is a finding.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/mosaic_syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[4];
    for (auto& part : parts) {
        const size_t cut = input.find('\x01');
        part = input.substr(0, cut);
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    }
    const int rows = vx::mosaic::grid_size(parts[2]);
    const int cols = vx::mosaic::grid_size(parts[3]);
    if (rows < 1 || rows > 6 || cols < 1 || cols > 6) std::abort();

    const auto panels = vx::mosaic::build_panels(parts[0], parts[1], rows, cols, "dados");
    if (panels.size() != size_t(rows * cols)) std::abort();
    for (const auto& p : panels) {
        if (p.expressions.empty() || !vx::mosaic::is_panel_type(p.type)) std::abort();
        for (const auto& e : p.expressions)
            if (e.empty() || e != vx::mosaic::trim(e)) std::abort();
    }
    (void)vx::mosaic::is_mixed(panels);
    return 0;
}

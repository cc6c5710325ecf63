/*
 * Turns the geometry text of the batch section into numbers under two policies: m and V fall back
 * to a default, while M and the beam radius may be absent but not malformed.
 */
#include "ui/shen_settings.h"

#include <fmt/format.h>

#include "base/error.h"
#include "ui/numbers.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Blank or all-space text gives nullopt, not an error.
std::optional<double> strict_number(const QString& typed, const char* what) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return std::nullopt;
    auto v = parse_number(t);
    if (!v) throw Error(fmt::format("Valor inválido para {}: '{}'", what, t.toStdString()));
    return v;
}

// Text that parse_number rejects gives no message.
double soft_number(const QString& typed, double fallback) {
    return parse_number(typed).value_or(fallback);
}

}  // namespace

ShenSettings read_shen_settings(const SidebarUI* s) {
    const BatchSettings b = s->batch().settings();
    ShenSettings g;
    g.m = soft_number(b.geo_m, 1.0);
    g.V = soft_number(b.geo_V, 1.5);
    g.M = strict_number(b.geo_M, "M");
    g.beam = strict_number(b.beam_radius, "raio do feixe");
    return g;
}

}  // namespace vx

#include "ui/shen_settings.h"

#include <fmt/format.h>
#include <QLineEdit>

#include "base/error.h"
#include "ui/numbers.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

std::optional<double> strict_number(const SidebarUI* s, const char* name, const char* what) {
    const auto* e = s->control<QLineEdit>(name);
    if (!e) return std::nullopt;
    const QString t = e->text().trimmed();
    if (t.isEmpty()) return std::nullopt;
    auto v = parse_number(t);
    if (!v) throw Error(fmt::format("Valor inválido para {}: '{}'", what, t.toStdString()));
    return v;
}

double soft_number(const SidebarUI* s, const char* name, double fallback) {
    const auto* e = s->control<QLineEdit>(name);
    return e ? parse_number(e->text()).value_or(fallback) : fallback;
}

}  // namespace

ShenSettings read_shen_settings(const SidebarUI* s) {
    ShenSettings g;
    g.m = soft_number(s, "batch_geo_m", 1.0);
    g.V = soft_number(s, "batch_geo_V", 1.5);
    g.M = strict_number(s, "batch_geo_M", "M");
    g.beam = strict_number(s, "batch_beam_radius", "raio do feixe");
    return g;
}

}  // namespace vx

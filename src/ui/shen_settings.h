#pragma once
// The set-up geometry of the complete Shen form, as typed into the batch section. The single-file
// fit overlay and the multi-file average read it the same way.
#include <optional>

namespace vx {

class SidebarUI;

struct ShenSettings {
    double m = 1.0;
    std::optional<double> M;
    double V = 1.5;
    std::optional<double> beam;  // beam radius, for the diffusivity
};

// m and V fall back softly to 1 and 1.5; M and the beam radius are absent when empty and must be
// numbers when given (vx::Error "Valor inválido para …" otherwise).
ShenSettings read_shen_settings(const SidebarUI* s);

}  // namespace vx

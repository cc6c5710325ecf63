#pragma once
// The names of the fit choices that code decides on: the thermal-lens models, the two model
// searches and "no fit". They are the texts of the fit list, of the project file and of the
// command line's --model, so they never change; code compares with these constants, never
// with a string typed again.
namespace vx::model_names {

inline constexpr char kNoFit[] = "Nenhum";
inline constexpr char kBestFit[] = "Automático (Melhor Ajuste)";
inline constexpr char kSmartFit[] = "Ajuste Inteligente (IA)";

inline constexpr char kShen[] = "Lente Térmica (Shen)";
inline constexpr char kShenOffset[] = "Lente Térmica + Offset";
inline constexpr char kShenFull[] = "Lente Térmica (Shen Completo)";
// The words every thermal-lens model's name holds.
inline constexpr char kThermalLensFamily[] = "Lente Térmica";

}  // namespace vx::model_names

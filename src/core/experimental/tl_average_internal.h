#pragma once
// What the pieces of thermal-lens averaging share: the period message, the mean sampling step
// and the mean cycle at a known period.
#include <optional>

#include "core/experimental_engine.h"

namespace vx::tl_avg {

inline constexpr const char* kNoPeriod =
    "Não foi possível detectar períodos no sinal.\n"
    "Verifique se o sinal possui ciclos repetitivos.";

double mean_step(const Array& x);

// average_tl_intra with the period T known.
CycleAverage cycles_at(const Array& x, const Array& y, double T, std::optional<int> n_cycles,
                       bool normalize, double start, Progress* progress);

}  // namespace vx::tl_avg

#pragma once
// The result of a library fit (apply_fit): all four values are present together, or all absent
// when no fit was obtained. Callers test `params` (or has_fit()).
#include <optional>
#include <string>

#include "core/model.h"
#include "numeric/array.h"

namespace vx {

struct FitResult {
    std::optional<Array> params;      // in the model's parameter order
    std::optional<Model> function;    // the model that was fitted
    std::optional<std::string> name;  // for a search: the winning model
    std::optional<double> r2;

    bool has_fit() const { return params.has_value(); }
};

}  // namespace vx

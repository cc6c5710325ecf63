#pragma once
// The names a formula can reach besides x, y and its parameters: the top-level functions and
// constants, and the members of the array-facility entry "np".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/parser/ops.h"

namespace vx::parser {

inline constexpr std::string_view NP_NAME = "np";

// Functions that are not one element-wise operation.
enum class Special : uint8_t {
    None,
    Round,
    Linspace,
    Arange,
    Sum,
    Prod,
    Mean,
    Std,
    Var,
    Max,
    Min,
    Ptp,
    Median
};

struct FunctionDef {
    std::string_view name;
    int min_args;
    int max_args;
    Op op;
    Special special = Special::None;
};

const FunctionDef* find_function(std::string_view name, bool np_member);
std::optional<double> find_constant(std::string_view name, bool np_member);
std::vector<std::string> names(bool np_member);

}  // namespace vx::parser

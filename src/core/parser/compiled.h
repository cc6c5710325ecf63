#pragma once
// A formula compiled together with the parameter set it was built with.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/parser/evaluate.h"
#include "core/parser/syntax.h"
#include "core/parser_engine.h"

namespace vx::parser {

// The parameters of a set made ready for evaluation: their position by name and, for each
// deferred one, its parsed formula.
struct PreparedParameters {
    explicit PreparedParameters(const ParameterSet& set);

    // One slot per parameter, in order; deferred ones are evaluated at x and y with the slots
    // before them in scope, and stay empty when that fails.
    std::vector<std::optional<Value>> resolve(const ArrayRef* x, const ArrayRef* y) const;

    ParameterSet set;
    std::unordered_map<std::string, size_t> index;
    std::vector<std::optional<Formula>> deferred;
};

struct Compiled {
    Compiled(std::string_view expression, const ParameterSet& parameters)
        : formula(parse_formula(expression)), parameters(parameters) {}

    Formula formula;
    PreparedParameters parameters;
};

}  // namespace vx::parser

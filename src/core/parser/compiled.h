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

    // One slot per parameter, in order: kept values are viewed, deferred ones evaluated at x and
    // y with the slots before them in scope (against `budget`), and left without a number when
    // that fails.
    // With `needed`, only the deferred parameters it marks are evaluated.
    std::vector<Slot> resolve(const ArrayRef* x, const ArrayRef* y, Budget& budget,
                              const std::vector<bool>* needed = nullptr) const;
    // The parameters a formula reads, directly or through the deferred ones it reads.
    std::vector<bool> needed_by(const Formula& f) const;

    ParameterSet set;
    std::unordered_map<std::string, size_t> index;
    std::vector<std::optional<Formula>> deferred;
};

struct Compiled {
    Compiled(std::string_view expression, const ParameterSet& set)
        : formula(parse_formula(expression)),
          parameters(set),
          needed(this->parameters.needed_by(formula)) {}

    Formula formula;
    PreparedParameters parameters;
    // Deferred parameters the formula does not read are not evaluated (nor paid for).
    std::vector<bool> needed;
};

}  // namespace vx::parser

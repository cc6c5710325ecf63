#pragma once
// Evaluation of a parsed formula over whole arrays.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/parser/syntax.h"
#include "core/parser_engine.h"

namespace vx::parser {

inline constexpr Eigen::Index MAX_ARRAY_SIZE = 10'000'000;  // points an np constructor may make

// A view of the data of x or y, so that the sample arrays are not copied for each evaluation.
struct ArrayRef {
    Value::Shape shape = Value::Shape::Scalar;
    Eigen::Index rows = 1, cols = 1;
    const double* re = nullptr;  // null for a scalar
    const double* im = nullptr;
    std::complex<double> scalar{};
    bool cplx = false;

    static ArrayRef of(const Value& v);
    static ArrayRef of(const Array& v);
    static ArrayRef of(const Grid& v);
    static ArrayRef of(double v);
};

// What a formula can see besides the namespace. Parameters live in slots; a slot without a value
// is a deferred parameter that has no number. Only the first `visible` slots are in scope.
struct Scope {
    const ArrayRef* x = nullptr;
    const ArrayRef* y = nullptr;
    const std::unordered_map<std::string, size_t>* index = nullptr;
    const std::vector<std::optional<Value>>* slots = nullptr;
    size_t visible = 0;
};

// Throws vx::Error with the description of the failure (syntax errors included).
Value evaluate(const Formula& formula, const Scope& scope);

}  // namespace vx::parser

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
// Elements of arrays one evaluation may make in all (320 MB): a formula of a thousand reductions
// of ten-million-point arrays, or a parameter text of a hundred such arrays, stops here with a
// message instead of taking minutes or all the memory.
inline constexpr Eigen::Index MAX_EVALUATION_ELEMENTS = 4 * MAX_ARRAY_SIZE;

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

// The array elements made so far by one evaluation (a formula with its deferred parameters,
// or a whole parameter text), against MAX_EVALUATION_ELEMENTS.
class Budget {
  public:
    explicit Budget(Eigen::Index limit = MAX_EVALUATION_ELEMENTS) : limit_(limit) {}
    // Counts n more elements; throws BudgetExceeded past the limit, before they are made.
    void take(Eigen::Index n);

  private:
    Eigen::Index limit_, used_ = 0;
};

class BudgetExceeded : public Error {
  public:
    using Error::Error;
};

// The value of one parameter during an evaluation: a view of a value the parameter set keeps
// (never copied), or of one computed for this evaluation and owned here.
struct Slot {
    ArrayRef view;
    std::optional<Value> owned;
    bool ready = false;  // false: a deferred parameter that has no number
    std::string why;     // for such a one, the reason when it is worth telling

    void own(Value v) {
        owned = std::move(v);
        view = ArrayRef::of(*owned);
        ready = true;
    }
    void refer(const ArrayRef& v) {
        view = v;
        ready = true;
    }
};

// What a formula can see besides the namespace. Parameters live in slots; only the first
// `visible` slots are in scope. Without a budget, the evaluation counts against its own.
struct Scope {
    const ArrayRef* x = nullptr;
    const ArrayRef* y = nullptr;
    const std::unordered_map<std::string, size_t>* index = nullptr;
    const std::vector<Slot>* slots = nullptr;
    size_t visible = 0;
    Budget* budget = nullptr;
    // Slots whose values were made for this evaluation alone (deferred parameters) and die with
    // it: an array result of their shape takes one's storage over instead of a new allocation.
    std::vector<Slot>* donors = nullptr;
};

// Throws vx::Error with the description of the failure (syntax errors included).
Value evaluate(const Formula& formula, const Scope& scope);

}  // namespace vx::parser

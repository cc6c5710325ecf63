#pragma once
// ParserEngine: the formula language typed by the user (curves in x, maps and fields in x and y),
// parameter lists, and the safe evaluation of formulas over whole arrays and grids.
//
// A formula is parsed once when its function is built and evaluated many times. Evaluation binds
// the variables, the parameters and the namespace, then runs the element-wise part of the formula
// fused over cache-sized chunks of the sample arrays. Errors of a formula surface only when it is
// evaluated; the safe_evaluate_* operations prefix them with "Erro no cálculo 1D: " or
// "Erro no cálculo 2D: ".
#include <complex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/array.h"
#include "base/error.h"

namespace vx {

namespace parser {
struct Compiled;
}

// A value of the formula language: a single number, a 1-D array or a 2-D grid, real or complex
// (complex values come from sph_harm). Arrays keep their shape; a 1-D array is stored as an n×1
// grid internally.
class Value {
  public:
    enum class Shape { Scalar, Vector, Matrix };

    Value() : Value(0.0) {}
    Value(double v);  // NOLINT: numbers convert implicitly
    Value(std::complex<double> v);
    Value(const Array& v);  // NOLINT
    Value(const Grid& v);   // NOLINT
    // Arrays from parts; im may be empty for a real value.
    Value(Shape shape, Grid re, Grid im);

    Shape shape() const { return shape_; }
    bool is_scalar() const { return shape_ == Shape::Scalar; }
    bool is_complex() const { return im_.size() > 0; }
    Eigen::Index rows() const { return re_.rows(); }
    Eigen::Index cols() const { return re_.cols(); }
    Eigen::Index size() const { return re_.size(); }

    // The single number (only for a scalar value).
    std::complex<double> scalar() const;
    // Real parts. For a scalar, real_array(n)/real_grid(r, c) spread the number over that size;
    // for an array the size must match (or be omitted with -1).
    Array real_array(Eigen::Index n = -1) const;
    Grid real_grid(Eigen::Index rows = -1, Eigen::Index cols = -1) const;

    const Grid& re() const { return re_; }
    const Grid& im() const { return im_; }  // empty when real
    // Hands the storage of the real part over; the value is left empty, fit only to be dropped.
    Grid take_re() { return std::move(re_); }

  private:
    Shape shape_;
    Grid re_;
    Grid im_;
};

// A parameter whose value depends on x or y: kept as formula text and evaluated anew, over the
// arrays of each evaluation, whenever a formula built with its set is evaluated.
struct DeferredParameter {
    std::string formula;
    bool operator==(const DeferredParameter&) const = default;
};

// Grid values appear only in sets returned by _resolve_params over 2-D grids.
using ParameterValue = std::variant<double, Array, Grid, DeferredParameter>;

// The parameters of a parameter text, in the order their names first appeared, plus the note text
// (the "BOX=" line), which is always present under the reserved key "_text_box" (empty when the
// text has none). A parameter named "_text_box" is not stored: the note owns that key.
class ParameterSet {
  public:
    static constexpr std::string_view NOTE_KEY = "_text_box";
    struct Entry {
        std::string name;
        ParameterValue value;
    };

    const std::string& note() const { return note_; }
    void set_note(std::string note) { note_ = std::move(note); }

    // Stores a value; a name already present keeps its place and takes the new value.
    void set(const std::string& name, ParameterValue value);
    const ParameterValue* find(std::string_view name) const;
    // The number of a parameter holding a double, if any.
    std::optional<double> number(std::string_view name) const;
    // True for every stored parameter and for the note key.
    bool contains(std::string_view key) const;
    // The values of `other` replace those of the same name (new names go last) and its note
    // replaces this set's note, as when a panel's own parameters are laid over shared ones.
    void update(const ParameterSet& other);

    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }  // parameters only, the note not counted
    bool empty() const { return entries_.empty(); }

  private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
    std::string note_;
};

// A formula compiled with its parameter set. Calling it evaluates the formula; failures throw
// vx::Error with a description but without the prefix (safe_evaluate_* adds it).
class Function1D {
  public:
    Value operator()(const Array& x) const;

  private:
    friend class ParserEngine;
    std::shared_ptr<const parser::Compiled> compiled_;
};

class Function2D {
  public:
    Value operator()(const Grid& x, const Grid& y) const;

  private:
    friend class ParserEngine;
    std::shared_ptr<const parser::Compiled> compiled_;
};

class ParserEngine {
  public:
    ParserEngine();

    // Never fails: unusable lines and pieces are skipped, values that need x or y (or anything not
    // yet numeric) become deferred, values that are not well-formed formulas are dropped.
    ParameterSet parse_parameters(std::string_view text_content) const;

    // The same keys with every deferred parameter replaced by its value at x and y (a scalar 0 for
    // an absent one); a deferred parameter that cannot be evaluated stays deferred.
    ParameterSet _resolve_params(const ParameterSet& params, const std::optional<Value>& x = {},
                                 const std::optional<Value>& y = {}) const;

    // Building never fails and evaluates nothing; errors of the formula surface at evaluation.
    Function1D build_1d_function(std::string_view expression,
                                 const ParameterSet& parameters = {}) const;
    Function2D build_2d_function(std::string_view expression,
                                 const ParameterSet& parameters = {}) const;

    // Evaluate over whole arrays; every failure is a vx::Error with the message prefix.
    Value safe_evaluate_1d(const Function1D& func, const Array& x_array) const;
    Value safe_evaluate_2d(const Function2D& func, const Grid& x_grid, const Grid& y_grid) const;

    // The names of the namespace (top level) and of the array-facility entry "np".
    static std::vector<std::string> namespace_names();
    static std::vector<std::string> np_names();
};

}  // namespace vx

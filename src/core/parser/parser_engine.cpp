// The public face of the formula language: values, parameter sets, built functions and the safe
// evaluation with the message prefixes.
#include "core/parser_engine.h"

#include <fmt/format.h>

#include <new>

#include "core/parser/compiled.h"
#include "core/parser/evaluate.h"
#include "core/parser/namespace.h"

namespace vx {

// ---- Value -------------------------------------------------------------------------------------

Value::Value(double v) : shape_(Shape::Scalar), re_(Grid::Constant(1, 1, v)) {}
// The imaginary grid is filled even when v.imag() is 0, so 2+0i is stored as two 1x1 grids, where
// a plain double fills only re_.
Value::Value(std::complex<double> v)
    : shape_(Shape::Scalar),
      re_(Grid::Constant(1, 1, v.real())),
      im_(Grid::Constant(1, 1, v.imag())) {}
// The points are copied into an n x 1 column owned by the Value, so v may go away afterwards.
// real_array() reads them back in the same order.
Value::Value(const Array& v)
    : shape_(Shape::Vector), re_(Eigen::Map<const Grid>(v.data(), v.size(), 1)) {}
Value::Value(const Grid& v) : shape_(Shape::Matrix), re_(v) {}
Value::Value(Shape shape, Grid re, Grid im)
    : shape_(shape), re_(std::move(re)), im_(std::move(im)) {
    if (shape_ == Shape::Scalar && re_.size() != 1)
        throw Error("valor escalar com mais de um elemento");
    // An empty im_ stands for a real value and passes unchecked; one with elements must match re_
    // in both rows and columns, because the two are read with the same indices.
    if (im_.size() && (im_.rows() != re_.rows() || im_.cols() != re_.cols()))
        throw Error("partes real e imaginária de formas diferentes");
}

std::complex<double> Value::scalar() const {
    if (!is_scalar()) throw Error("o resultado é um vetor, não um número");
    return {re_(0, 0), is_complex() ? im_(0, 0) : 0.0};
}

// A negative n means any length. A scalar is spread over the request: 2.0 with n = 3 gives {2, 2,
// 2}, and with n = -1 a single element. Otherwise only the element count is compared, so a 2x3
// matrix satisfies n = 6 and comes out flat in storage order. The imaginary part is not returned.
Array Value::real_array(Eigen::Index n) const {
    if (is_scalar()) return Array::Constant(n < 0 ? 1 : n, re_(0, 0));
    if (n >= 0 && n != re_.size())
        throw Error(fmt::format("o resultado tem {} pontos, mas eram esperados {}", re_.size(), n));
    return Eigen::Map<const Array>(re_.data(), re_.size());
}

// A scalar fills the requested shape, with 1 for each negative dimension. Other values are
// returned as stored, and their shape is compared only when both dimensions are given. As in
// real_array(), the imaginary part is left out.
Grid Value::real_grid(Eigen::Index rows, Eigen::Index cols) const {
    if (is_scalar()) return Grid::Constant(rows < 0 ? 1 : rows, cols < 0 ? 1 : cols, re_(0, 0));
    if (rows >= 0 && cols >= 0 && (rows != re_.rows() || cols != re_.cols()))
        throw Error(fmt::format("o resultado tem forma ({}, {}), mas era esperada ({}, {})",
                                re_.rows(), re_.cols(), rows, cols));
    return re_;
}

// ---- ParameterSet ------------------------------------------------------------------------------

void ParameterSet::set(const std::string& name, ParameterValue value) {
    if (name == NOTE_KEY) return;  // the note owns that key
    // entries_.size() is the place a new entry is about to take, so index and entry agree after
    // the push_back. Setting a, b and then a again leaves the order a, b and overwrites entry 0;
    // _resolve_params relies on such stable positions.
    auto [it, fresh] = index_.try_emplace(name, entries_.size());
    if (fresh)
        entries_.push_back({name, std::move(value)});
    else
        entries_[it->second].value = std::move(value);
}

// Gives null for an unknown name. The pointer refers to the stored value itself, so a later set()
// of that name changes what it points at.
const ParameterValue* ParameterSet::find(std::string_view name) const {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &entries_[it->second].value;
}

// An absent name and a parameter that holds something other than a double both give nullopt;
// nothing is converted.
std::optional<double> ParameterSet::number(std::string_view name) const {
    const ParameterValue* v = find(name);
    if (const auto* d = v ? std::get_if<double>(v) : nullptr) return *d;
    return std::nullopt;
}

// The note key counts as taken even though set() never stores it, so a true result does not
// promise that find() returns a value.
bool ParameterSet::contains(std::string_view key) const {
    return key == NOTE_KEY || find(key) != nullptr;
}

// Names in both sets take the value from other but keep their place here; new names go to the end.
// The note is replaced in every case, even by an empty one.
void ParameterSet::update(const ParameterSet& other) {
    for (const auto& e : other.entries_) set(e.name, e.value);
    note_ = other.note_;
}

// ---- functions ---------------------------------------------------------------------------------

namespace {

// Shared path of 1-D and 2-D calls; a null y marks a 1-D formula. A syntax error recorded at parse
// time is thrown here, before any parameter is resolved.
Value run(const parser::Compiled& c, const parser::ArrayRef& x, const parser::ArrayRef* y) {
    if (!c.formula.ok()) throw Error(c.formula.error);
    // Deferred parameters of a 1-D formula see y = 0; the formula itself has no y.
    const parser::ArrayRef zero = parser::ArrayRef::of(0.0);
    // One budget for the deferred parameters and the formula together.
    parser::Budget budget;
    std::vector<parser::Slot> slots = c.parameters.resolve(&x, y ? y : &zero, budget, &c.needed);
    parser::Scope scope{&x, y, &c.parameters.index, &slots, slots.size(), &budget, &slots};
    return parser::evaluate(c.formula, scope);
}

// Runs f and rethrows any standard exception as Error with the prefix in front. bad_alloc has to
// be caught first: it derives from std::exception, and the general handler would show the
// library's own text instead of the message about memory.
template <class F>
Value guarded(const char* prefix, F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        throw Error(std::string(prefix) + "memória insuficiente para avaliar a fórmula");
    } catch (const std::exception& e) {
        throw Error(std::string(prefix) + e.what());
    }
}

}  // namespace

Value Function1D::operator()(const Array& x) const {
    if (!compiled_) throw Error("função vazia");
    return run(*compiled_, parser::ArrayRef::of(x), nullptr);
}

Value Function2D::operator()(const Grid& x, const Grid& y) const {
    if (!compiled_) throw Error("função vazia");
    if (x.rows() != y.rows() || x.cols() != y.cols())
        throw Error(fmt::format("as grades de x ({}, {}) e de y ({}, {}) têm formas diferentes",
                                x.rows(), x.cols(), y.rows(), y.cols()));
    // run() takes y by pointer, so the view needs a name and must live until the call returns.
    const parser::ArrayRef ry = parser::ArrayRef::of(y);
    return run(*compiled_, parser::ArrayRef::of(x), &ry);
}

// ---- ParserEngine ------------------------------------------------------------------------------

ParserEngine::ParserEngine() = default;

// Replaces deferred parameters by the values they have at the given x and y, keeping order, names
// and note. Everything else is copied as it is.
ParameterSet ParserEngine::_resolve_params(const ParameterSet& params,
                                           const std::optional<Value>& x,
                                           const std::optional<Value>& y) const {
    const parser::PreparedParameters prepared(params);
    const Value zero(0.0);  // an absent x or y counts as 0; the views below point into these
    const parser::ArrayRef rx = parser::ArrayRef::of(x ? *x : zero);
    const parser::ArrayRef ry = parser::ArrayRef::of(y ? *y : zero);
    parser::Budget budget;
    const auto slots = prepared.resolve(&rx, &ry, budget);
    ParameterSet out;
    out.set_note(params.note());
    // Slot i belongs to entry i of params, so both are walked with one index.
    for (size_t i = 0; i < params.size(); ++i) {
        const auto& e = params.entries()[i];
        // A deferred entry whose slot owns no value is passed on still deferred.
        if (!std::holds_alternative<DeferredParameter>(e.value) || !slots[i].owned) {
            out.set(e.name, e.value);
            continue;
        }
        const Value& v = *slots[i].owned;  // parameter values are real: no text reaches sph_harm
        // The shape decides the stored type: a 1x1 result becomes a plain double, which number()
        // can find, while vectors and matrices stay arrays.
        if (v.is_scalar())
            out.set(e.name, v.re()(0, 0));
        else if (v.shape() == Value::Shape::Vector)
            out.set(e.name, v.real_array());
        else
            out.set(e.name, v.real_grid());
    }
    return out;
}

// A malformed expression is reported when the function is called, since run() checks the parsed
// formula. The compiled object is const and held by a shared pointer, so copies of the function
// can share it.
Function1D ParserEngine::build_1d_function(std::string_view expression,
                                           const ParameterSet& parameters) const {
    Function1D f;
    f.compiled_ = std::make_shared<const parser::Compiled>(expression, parameters);
    return f;
}

// Compiles exactly as the 1-D builder does; the two kinds differ only in whether the call hands a
// y to run().
Function2D ParserEngine::build_2d_function(std::string_view expression,
                                           const ParameterSet& parameters) const {
    Function2D f;
    f.compiled_ = std::make_shared<const parser::Compiled>(expression, parameters);
    return f;
}

// The call happens inside the guard, so even an empty function is reported with the prefix: "Erro
// no cálculo 1D: função vazia".
Value ParserEngine::safe_evaluate_1d(const Function1D& func, const Array& x_array) const {
    return guarded("Erro no cálculo 1D: ", [&] { return func(x_array); });
}

Value ParserEngine::safe_evaluate_2d(const Function2D& func, const Grid& x_grid,
                                     const Grid& y_grid) const {
    return guarded("Erro no cálculo 2D: ", [&] { return func(x_grid, y_grid); });
}

std::vector<std::string> ParserEngine::namespace_names() {
    return parser::names(false);
}
std::vector<std::string> ParserEngine::np_names() {
    return parser::names(true);
}

}  // namespace vx

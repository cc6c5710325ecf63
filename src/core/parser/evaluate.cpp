// Evaluation in two steps. Binding walks the tree once, looks every name up, checks calls and
// shapes, folds what does not depend on an array into single numbers and runs the few functions
// that are not element-wise (np.linspace, np.sum, …). What is left is element-wise over arrays of
// one shape: it becomes a short register program run chunk by chunk, so that every intermediate
// stays in the first-level cache instead of filling a whole temporary array per operation.
#include "core/parser/evaluate.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <deque>
#include <limits>

#include "base/error.h"
#include "core/parser/namespace.h"
#include "core/parser/program.h"
#include "numeric/parallel.h"

namespace vx::parser {
namespace {

using namespace detail;

// Words the accepted argument count for the arity error: (1, 1) gives "1 argumento", (2, 2) "2
// argumentos" and (1, 3) "de 1 a 3 argumentos".
std::string count_text(int lo, int hi) {
    if (lo == hi) return lo == 1 ? "1 argumento" : fmt::format("{} argumentos", lo);
    return fmt::format("de {} a {} argumentos", lo, hi);
}

const char* operator_text(NodeKind k) {
    switch (k) {
        case NodeKind::Add:
            return "o operador '+'";
        case NodeKind::Sub:
            return "o operador '-'";
        case NodeKind::Mul:
            return "o operador '*'";
        case NodeKind::Div:
            return "o operador '/'";
        case NodeKind::Pow:
            return "o operador '**'";
        default:
            return "o sinal '-'";
    }
}

// Evaluates one formula once. bind() turns the syntax tree into nodes_, where operands are pushed
// before the node that uses them, and materialise() then computes the node that stands for the
// root. Nodes refer to each other by index because nodes_ may reallocate while it grows, so a
// BNode reference must not be used after a push.
class Evaluator {
  public:
    // The caller's budget is shared when the scope has one, so several evaluations can draw on one
    // limit; otherwise the evaluation counts against its own.
    Evaluator(const Formula& f, const Scope& s)
        : f_(f), s_(s), budget_(s.budget ? *s.budget : own_budget_) {}

    Value run() {
        const int root = bind(f_.root);
        // A formula that is one made array (a parameter "a=np.arange(…)") hands it over.
        const BNode& r = bnode(root);
        // Moving is possible because nothing else reads the arena after the root is bound. It also
        // avoids a second charge: the elements were counted when the array was made, whereas
        // materialise() would count and copy them again.
        if (r.kind == BNode::Kind::Leaf && r.arena >= 0) return std::move(arena_[size_t(r.arena)]);
        return materialise(root);
    }

  private:
    const Node& node(int i) const { return f_.nodes[static_cast<size_t>(i)]; }
    const BNode& bnode(int b) const { return nodes_[static_cast<size_t>(b)]; }

    int push(BNode n) {
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size() - 1);
    }

    // The complex flag is kept apart from the value, so a complex number whose imaginary part is 0
    // is still treated as complex by the later checks.
    int constant(C v, bool cplx) {
        BNode n;
        n.kind = BNode::Kind::Const;
        n.value = v;
        n.cplx = cplx;
        return push(n);
    }

    // Scalars become constants so that apply() can fold them. Arrays are only viewed, so their
    // storage has to outlive the evaluation.
    int leaf(const ArrayRef& v) {
        if (v.shape == Value::Shape::Scalar) return constant(v.scalar, v.cplx);
        BNode n;
        n.kind = BNode::Kind::Leaf;
        n.re = v.re;
        n.im = v.im;
        n.cplx = v.cplx;
        n.dims = {v.shape, v.rows, v.cols};
        return push(n);
    }
    int leaf(const Value& v) { return leaf(ArrayRef::of(v)); }

    // A null x or y in the scope makes the name unknown here, and the lookup then goes on to the
    // parameters.
    const ArrayRef* variable(const std::string& name) const {
        if (name == "x") return s_.x;
        if (name == "y") return s_.y;
        return nullptr;
    }

    // The slot of a parameter in scope, or null.
    const Slot* parameter(const std::string& name) const {
        if (!s_.index || !s_.slots) return nullptr;
        auto it = s_.index->find(name);
        // Slots from `visible` on are treated as undefined. With visible = 2 only slots 0 and 1
        // can be read, which keeps a deferred parameter from reading itself or a later one.
        if (it == s_.index->end() || it->second >= s_.visible) return nullptr;
        return &(*s_.slots)[it->second];
    }

    // A variable or parameter called np hides the namespace, so np.sin must fail here instead of
    // silently reaching the built-in function.
    void ensure_np() const {
        if (variable(std::string(NP_NAME)) || parameter(std::string(NP_NAME)))
            throw Error("'np' é um parâmetro nesta fórmula e não dá acesso às funções numéricas");
    }

    // Returns the index in nodes_ of the node that stands for syntax node i. The reference n stays
    // valid through the recursion because it points into the formula, which does not change, and
    // not into nodes_.
    int bind(int i) {
        const Node& n = node(i);
        switch (n.kind) {
            case NodeKind::Number:
                return constant(n.number, false);
            case NodeKind::Name:
                return bind_name(n);
            case NodeKind::Member:
                return bind_member(n);
            case NodeKind::Call:
                return bind_call(n);
            case NodeKind::Negate:
                return apply(Op::Neg, {bind(n.args[0])}, operator_text(n.kind));
            case NodeKind::Add:
            case NodeKind::Sub:
            case NodeKind::Mul:
            case NodeKind::Div:
            case NodeKind::Pow: {
                const Op op = n.kind == NodeKind::Add   ? Op::Add
                              : n.kind == NodeKind::Sub ? Op::Sub
                              : n.kind == NodeKind::Mul ? Op::Mul
                              : n.kind == NodeKind::Div ? Op::Div
                                                        : Op::Pow;
                // The left operand is bound first, so when both sides are wrong the error of the
                // left one is reported.
                const int a = bind(n.args[0]);
                const int b = bind(n.args[1]);
                return apply(op, {a, b}, operator_text(n.kind));
            }
        }
        throw Error("nó desconhecido");
    }

    // The order of the lookups decides which meaning wins: x and y, then parameters, then np, then
    // constants. A parameter therefore hides a constant or function of the same name.
    int bind_name(const Node& n) {
        if (const ArrayRef* v = variable(n.name)) return leaf(*v);
        if (const Slot* slot = parameter(n.name)) {
            // A parameter that failed to evaluate raises an error only when a formula reads it,
            // and the stored reason is passed on in the message.
            if (!slot->ready) {
                if (!slot->why.empty())
                    throw Error(fmt::format("o parâmetro '{}' não tem valor numérico: {}", n.name,
                                            slot->why));
                throw Error(fmt::format("o parâmetro '{}' não tem valor numérico", n.name));
            }
            return leaf(slot->view);
        }
        if (n.name == NP_NAME)
            throw Error(
                "'np' reúne funções e constantes numéricas; use um de seus membros, como "
                "np.sin(x)");
        if (auto c = find_constant(n.name, false)) return constant(*c, false);
        if (find_function(n.name, false))
            throw Error(
                fmt::format("'{0}' é uma função; chame-a com seus argumentos entre parênteses, "
                            "como {0}(x)",
                            n.name));
        throw Error(fmt::format("o nome '{}' não está definido", n.name));
    }

    int bind_member(const Node& n) {
        ensure_np();
        if (auto c = find_constant(n.name, true)) return constant(*c, false);
        if (find_function(n.name, true))
            throw Error(
                fmt::format("'np.{0}' é uma função; chame-a com seus argumentos entre parênteses, "
                            "como np.{0}(x)",
                            n.name));
        throw Error(fmt::format("'np' não tem o membro '{}'", n.name));
    }

    int bind_call(const Node& n) {
        const std::string shown = n.qualified ? "np." + n.name : n.name;
        const FunctionDef* def = nullptr;
        if (n.qualified) {
            ensure_np();
            def = find_function(n.name, true);
            if (!def) {
                if (find_constant(n.name, true))
                    throw Error(fmt::format("'{}' não é uma função", shown));
                throw Error(fmt::format("'np' não tem o membro '{}'", n.name));
            }
        } else {
            // A variable or parameter hides a function of the same name here too, so calling it is
            // an error and does not fall through to the function.
            if (variable(n.name) || parameter(n.name) || n.name == NP_NAME)
                throw Error(fmt::format("'{}' não é uma função", shown));
            def = find_function(n.name, false);
            if (!def) {
                if (find_constant(n.name, false))
                    throw Error(fmt::format("'{}' não é uma função", shown));
                throw Error(fmt::format("o nome '{}' não está definido", shown));
            }
        }
        const int argc = static_cast<int>(n.args.size());
        // The count is checked before the arguments are bound, so a call with the wrong arity
        // builds no arrays and charges no budget. The special cases below index args on the
        // strength of this check.
        if (argc < def->min_args || argc > def->max_args)
            throw Error(fmt::format("a função '{}' recebe {}, mas recebeu {}", shown,
                                    count_text(def->min_args, def->max_args), argc));
        // Arrays stored past this mark belong to this call's arguments. In np.arange(3) +
        // np.sum(np.arange(5)) the mark of the sum is 1, so freeing down to it drops the second
        // array and keeps the first, which is still to be read.
        const size_t arena_mark = arena_.size();
        std::vector<int> args;
        args.reserve(n.args.size());
        for (int32_t a : n.args) args.push_back(bind(a));
        const std::string what = fmt::format("a função '{}'", shown);
        switch (def->special) {
            case Special::None:
                return apply(def->op, args, what);
            case Special::Round:
                // With one argument the value is rounded to a whole number; with two, the second
                // one goes to the kernel as an operand.
                return apply(argc == 1 ? Op::Rint : Op::RoundDecimals, args, what);
            case Special::Linspace:
                return linspace(args, shown);
            case Special::Arange:
                return arange(args, shown);
            default: {
                // The reduction is computed during binding and comes back as a constant, so it
                // refers to none of the arrays freed next and can be folded into whatever
                // surrounds the call.
                const int r = reduce(def->special, args[0], shown);
                // The arrays made for the argument are read: free them at once, so that a
                // formula of many reductions holds one argument at a time.
                while (arena_.size() > arena_mark) arena_.pop_back();
                return r;
            }
        }
    }

    // Builds the node for an element-wise operation, or computes it at once when no operand is an
    // array. For 2*3*x, the product 2*3 is folded to 6 and only 6*x is left for the program.
    int apply(Op op, const std::vector<int>& args, const std::string& what) {
        bool cplx_in = false;
        bool have_dims = false;
        Dims dims;
        for (int a : args) {
            const BNode& b = bnode(a);
            cplx_in = cplx_in || b.cplx;
            // Single numbers fit any shape and are skipped. The first array sets the shape, and
            // the others must match it exactly, as arrays are not stretched to fit each other.
            if (b.kind == BNode::Kind::Const) continue;
            if (!have_dims) {
                dims = b.dims;
                have_dims = true;
            } else if (!(b.dims == dims)) {
                throw Error(fmt::format("formas incompatíveis em {}: {} e {}", what, dims.text(),
                                        b.dims.text()));
            }
        }
        if (cplx_in && !op_accepts_complex(op))
            throw Error(fmt::format("{} não aceita valores complexos", what));
        // The result is complex when the operation makes it so even from real input, or when an
        // operand is complex and the operation does not map complex values to real ones.
        const bool cplx_out = op_makes_complex(op) || (cplx_in && !op_complex_to_real(op));
        if (!have_dims) {
            // Every operand is a single number: compute it now with the same kernels.
            Arg in[4];
            // Four operands is the limit here, so an operation that takes more needs larger
            // arrays.
            C vals[4];
            for (size_t k = 0; k < args.size(); ++k) {
                vals[k] = bnode(args[k]).value;
                // Each operand is read as two adjacent doubles, real part first. A null second
                // pointer marks a real operand. The pointers refer to vals, which has to live
                // until the kernel has run.
                in[k] = {
                    &reinterpret_cast<double(&)[2]>(vals[k])[0],
                    bnode(args[k]).cplx ? &reinterpret_cast<double(&)[2]>(vals[k])[1] : nullptr, 0};
            }
            double re = 0.0, im = 0.0;
            // The complex kernel also serves complex input with a real result; it then gets a null
            // imaginary output.
            if (cplx_in || op_makes_complex(op))
                exec_complex(op, &re, cplx_out ? &im : nullptr, in, 1);
            else
                exec_real(op, &re, in, 1);
            return constant(C(re, im), cplx_out);
        }
        // (-u) / c and (-u) * c are u / (-c) and u * (-c), to the bit (rounding is symmetric):
        // the negation, a whole pass over the chunk, folds into the single number.
        if ((op == Op::Div || op == Op::Mul) && !cplx_in && args.size() == 2 &&
            bnode(args[1]).kind == BNode::Kind::Const &&
            bnode(args[0]).kind == BNode::Kind::Apply && bnode(args[0]).op == Op::Neg) {
            // For -x/2 the node becomes x/(-2), and the negation node is left unused. The
            // recursive call removes one negation at a time, so -(-x)/2 goes through (-x)/(-2) to
            // x/2 and then stops.
            const int inner = bnode(args[0]).args[0];
            const int c = constant(-bnode(args[1]).value.real(), false);
            return apply(op, {inner, c}, what);
        }
        BNode n;
        n.kind = BNode::Kind::Apply;
        n.op = op;
        n.cplx = cplx_out;
        n.nargs = static_cast<int>(args.size());
        for (size_t k = 0; k < args.size(); ++k) n.args[k] = args[k];
        n.dims = dims;
        return push(n);
    }

    // Accepts whatever was folded to a real number, not just literals: 2*3 or np.max(x) will do as
    // a limit of np.linspace. An array is refused even when it has one element.
    double number_argument(int b, const std::string& fn) const {
        const BNode& n = bnode(b);
        if (n.kind != BNode::Kind::Const || n.cplx)
            throw Error(fmt::format("{}: os argumentos devem ser números reais", fn));
        return n.value.real();
    }

    // The value is moved into the arena before the leaf is made, because the leaf points at the
    // stored data. The arena index recorded on the node is what lets run() hand the array over.
    int store(Value v) {
        arena_.push_back(std::move(v));
        const int b = leaf(arena_.back());
        nodes_[size_t(b)].arena = int(arena_.size() - 1);
        return b;
    }

    int linspace(const std::vector<int>& args, const std::string& fn) {
        const double start = number_argument(args[0], fn);
        const double stop = number_argument(args[1], fn);
        const double num = args.size() > 2 ? number_argument(args[2], fn) : 50.0;
        // Written as a negated comparison so that NaN is refused too. Infinity passes this line
        // and is caught by the size limit below, before the cast to Index.
        if (!(num >= 0) || num != std::trunc(num))
            throw Error(fmt::format("{}: o número de pontos deve ser um inteiro não negativo", fn));
        if (num > static_cast<double>(MAX_ARRAY_SIZE))
            throw Error(fmt::format("{}: pontos demais (o máximo é {})", fn, MAX_ARRAY_SIZE));
        const auto count = static_cast<Index>(num);
        // The budget is charged before the allocation, so a request over the limit fails without
        // taking the memory.
        budget_.take(count);
        Array out(count);
        // One point is handled apart because count - 1 would divide by zero. No points give an
        // empty array.
        if (count == 1) {
            out[0] = start;
        } else if (count > 1) {
            const double step = (stop - start) / static_cast<double>(count - 1);
            for (Index i = 0; i < count; ++i) out[i] = start + static_cast<double>(i) * step;
            // The end is set outright, as start + i * step may miss it by a rounding error. For
            // (0, 1, 5) the step is 0.25 and the last element is exactly 1.
            out[count - 1] = stop;
        }
        return store(Value(out));
    }

    int arange(const std::vector<int>& args, const std::string& fn) {
        double start = 0.0, stop, step = 1.0;
        if (args.size() == 1) {
            stop = number_argument(args[0], fn);
        } else {
            start = number_argument(args[0], fn);
            stop = number_argument(args[1], fn);
            if (args.size() == 3) step = number_argument(args[2], fn);
        }
        if (step == 0.0) throw Error(fmt::format("{}: o passo não pode ser zero", fn));
        // Rounding up keeps the last point before stop: (0, 1, 0.3) gives ceil(3.33) = 4 points,
        // 0, 0.3, 0.6 and 0.9. An infinite or NaN limit makes span non-finite and is refused next.
        const double span = std::ceil((stop - start) / step);
        if (!std::isfinite(span)) throw Error(fmt::format("{}: os limites devem ser finitos", fn));
        if (span > static_cast<double>(MAX_ARRAY_SIZE))
            throw Error(fmt::format("{}: pontos demais (o máximo é {})", fn, MAX_ARRAY_SIZE));
        // A step that leads away from stop gives a negative span and so an empty array, not an
        // error.
        const Index count = span > 0 ? static_cast<Index>(span) : 0;
        budget_.take(count);
        Array out(count);
        // Each element is computed from start instead of adding step repeatedly, so rounding
        // errors do not build up along the array.
        for (Index i = 0; i < count; ++i) out[i] = start + static_cast<double>(i) * step;
        return store(Value(out));
    }

    // Reduces all the elements of node b to one real constant; a matrix is read as one flat run of
    // rows * cols values. On empty input the sum is 0, the product 1, and the mean, variance and
    // deviation NaN, while the extremes and the median throw.
    int reduce(Special kind, int b, const std::string& fn) {
        if (bnode(b).cplx)
            throw Error(fmt::format("a função '{}' não aceita valores complexos", fn));
        // The sample arrays and stored values are read in place; computed ones are made in a
        // scratch buffer of this thread that later reductions, evaluations and panels reuse, so
        // that its pages are not faulted in anew each time.
        const BNode& in = bnode(b);
        Index n = 1;
        const double* p = nullptr;
        double one = 0.0;
        if (in.kind == BNode::Kind::Leaf) {
            n = in.dims.rows * in.dims.cols;
            p = in.re;
        } else if (in.kind == BNode::Kind::Const) {
            // A single number is treated as an array of one element, so its sum is itself and its
            // variance is normally 0.
            one = in.value.real();
            p = &one;
        } else {
            const Program prog(nodes_, b);
            n = prog.size();
            budget_.take(n);
            // Buffer 0 is never needed by two reductions at once: in np.sum(x*np.max(x)) the inner
            // one has already become a constant when the outer one starts filling it.
            double* buffer = scratch(0, n);
            prog.run_into(buffer, nullptr);
            p = buffer;
        }
        auto need_values = [&] {
            if (n == 0)
                throw Error(fmt::format("a função '{}' não se aplica a um vetor vazio", fn));
        };
        auto mean = [&] {
            double s = 0.0;
            for (Index i = 0; i < n; ++i) s += p[i];
            return n ? s / static_cast<double>(n) : NaN;
        };
        double r = 0.0;
        switch (kind) {
            case Special::Sum:
                for (Index i = 0; i < n; ++i) r += p[i];
                break;
            case Special::Prod:
                r = 1.0;
                for (Index i = 0; i < n; ++i) r *= p[i];
                break;
            case Special::Mean:
                r = mean();
                break;
            case Special::Std:
            case Special::Var: {
                const double m = mean();
                double s = 0.0;
                for (Index i = 0; i < n; ++i) s += (p[i] - m) * (p[i] - m);
                // Divides by n, not n - 1: for 1 and 3 the mean is 2, the squares add up to 2 and
                // the variance is 1.
                r = n ? s / static_cast<double>(n) : NaN;
                if (kind == Special::Std) r = std::sqrt(r);
                break;
            }
            case Special::Max:
            case Special::Min:
            case Special::Ptp: {
                need_values();
                double hi = p[0], lo = p[0];
                if (n > 1) vec_extremes(p, n, hi, lo);
                r = kind == Special::Max ? hi : kind == Special::Min ? lo : hi - lo;
                break;
            }
            case Special::Median: {
                need_values();
                // NaN has no place in the ordering nth_element requires, so it is dealt with
                // before the partial sort.
                if (std::any_of(p, p + n, [](double u) { return std::isnan(u); })) {
                    r = NaN;
                    break;
                }
                budget_.take(n);
                // The partial sort reorders its input, and p may point at the caller's samples or
                // at buffer 0, so it works on a copy in buffer 1.
                double* s = scratch(1, n);
                std::copy(p, p + n, s);
                const Index mid = n / 2;
                std::nth_element(s, s + mid, s + n);
                r = s[mid];
                // After nth_element everything before mid is no larger than s[mid], so the other
                // middle value is the maximum of that part. For 4, 1, 3, 2 the two are 3 and 2,
                // and the median is 2.5.
                if (n % 2 == 0) r = (r + *std::max_element(s, s + mid)) / 2;
                break;
            }
            default:
                break;
        }
        // Must come after r is final, since p may point into a buffer that is released here.
        trim_scratch();
        return constant(r, false);
    }

    // Scratch buffer `which` (0: a reduction's argument, 1: the copy a median sorts) of at
    // least n elements, kept by the thread between evaluations.
    static std::vector<double>& scratch_buffer(int which) {
        thread_local std::vector<double> buffers[2];
        return buffers[which];
    }
    static double* scratch(int which, Index n) {
        auto& v = scratch_buffer(which);
        // The buffer only grows here, and growing may move it, which ends the use of a pointer
        // obtained earlier for the same buffer.
        if (v.size() < size_t(n)) v.resize(size_t(n));
        return v.data();
    }
    // Buffers past a mesh's size (8 MB) are not kept once the reduction is done.
    static void trim_scratch() {
        for (int which : {0, 1}) {
            auto& v = scratch_buffer(which);
            // The limit is 2^20 doubles of 8 bytes. Swapping with an empty vector gives the memory
            // back, whereas clear() would keep the capacity.
            if (v.size() > (size_t(1) << 20)) std::vector<double>().swap(v);
        }
    }

    // Makes a value that owns its data. Complex arrays are charged twice their element count
    // because they hold two parts.
    Value materialise(int b) {
        const BNode& n = bnode(b);
        switch (n.kind) {
            case BNode::Kind::Const:
                return n.cplx ? Value(n.value) : Value(n.value.real());
            case BNode::Kind::Leaf: {
                // Reached for a formula that is just x or an array parameter: the samples belong
                // to someone else, so they are copied.
                budget_.take(n.dims.rows * n.dims.cols * (n.im ? 2 : 1));
                Grid re = Eigen::Map<const Grid>(n.re, n.dims.rows, n.dims.cols);
                Grid im;
                if (n.im) im = Eigen::Map<const Grid>(n.im, n.dims.rows, n.dims.cols);
                return Value(n.dims.shape, std::move(re), std::move(im));
            }
            case BNode::Kind::Apply:
                budget_.take(n.dims.rows * n.dims.cols * (n.cplx ? 2 : 1));
                // The program may write its result into donated storage, but the full size has
                // been charged to the budget either way.
                return Program(nodes_, b).run(donation(n.dims));
        }
        return Value(0.0);
    }

    // The storage of a real deferred value of these dimensions that dies with this evaluation,
    // or an empty array. The program reads each element of it before writing that element of
    // the result, so the result may overwrite it.
    Grid donation(const Dims& d) const {
        if (!s_.donors) return Grid();
        for (Slot& slot : *s_.donors) {
            if (!slot.owned || slot.owned->is_complex() || slot.owned->shape() != d.shape ||
                slot.owned->rows() != d.rows || slot.owned->cols() != d.cols)
                continue;
            // The storage is taken from the first slot that fits, and the slot is then emptied so
            // that it cannot be given away twice.
            Grid g = slot.owned->take_re();
            slot.owned.reset();
            return g;
        }
        return Grid();
    }

    const Formula& f_;
    const Scope& s_;
    // Declared before budget_, which may refer to it, because members are initialised in
    // declaration order.
    Budget own_budget_;
    Budget& budget_;
    std::vector<BNode> nodes_;
    std::deque<Value> arena_;  // arrays made during binding; a deque keeps their addresses
};

}  // namespace

void Budget::take(Index n) {
    // Compared with what is left, because used_ + n could overflow for a huge n. With a limit of
    // 100 and 90 used, 10 more are accepted; 11 throw and leave used_ at 90.
    if (n <= limit_ - used_) {
        used_ += n;
        return;
    }
    throw BudgetExceeded(fmt::format(
        "a avaliação cria arrays demais: mais de {} elementos ao todo (o máximo por avaliação)",
        limit_));
}

// Makes a view without copying, so v must outlive the result. A null im means that the values are
// real.
ArrayRef ArrayRef::of(const Value& v) {
    ArrayRef r;
    r.shape = v.shape();
    r.cplx = v.is_complex();
    if (v.is_scalar()) {
        r.scalar = v.scalar();
        return r;
    }
    r.rows = v.rows();
    r.cols = v.cols();
    r.re = v.re().data();
    r.im = r.cplx ? v.im().data() : nullptr;
    return r;
}

ArrayRef ArrayRef::of(const Array& v) {
    ArrayRef r;
    r.shape = Value::Shape::Vector;
    r.rows = v.size();
    r.cols = 1;
    r.re = v.data();
    return r;
}

ArrayRef ArrayRef::of(const Grid& v) {
    ArrayRef r;
    r.shape = Value::Shape::Matrix;
    r.rows = v.rows();
    r.cols = v.cols();
    r.re = v.data();
    return r;
}

// Sets no shape, so it counts on ArrayRef starting out as a scalar, which is what leaf() tests
// for.
ArrayRef ArrayRef::of(double v) {
    ArrayRef r;
    r.scalar = v;
    return r;
}

Value evaluate(const Formula& formula, const Scope& scope) {
    // A syntax error is carried inside the formula and becomes an exception only here, when the
    // formula is evaluated.
    if (!formula.ok()) throw Error(formula.error);
    return Evaluator(formula, scope).run();
}

}  // namespace vx::parser

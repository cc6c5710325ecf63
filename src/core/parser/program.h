#pragma once
// The bound tree of a formula and the element-wise register program that evaluate.cpp makes of
// its array-valued subtrees, run chunk by chunk on buffers that stay in cache.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "core/parser/evaluate.h"
#include "core/parser/ops.h"
#include "numeric/parallel.h"

namespace vx::parser::detail {

using Eigen::Index;
using C = std::complex<double>;
constexpr Index CHUNK = 512;  // points per step: all registers stay in cache
// The work of an evaluation is estimated in units of about 0.1 ns per point on one core (see
// op_cost). Below PARALLEL_WORK (about 50 µs) one thread does it all: waking the pool's workers
// and waiting for the last of them costs more than it saves. Above, the points are cut into
// items of about ITEM_WORK (about 10 µs), small enough that a worker the system is slow to run
// holds back little of the loop, which the caller and the others finish meanwhile.
constexpr double PARALLEL_WORK = 500'000;
constexpr double ITEM_WORK = 100'000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Dims {
    Value::Shape shape = Value::Shape::Scalar;
    Index rows = 1, cols = 1;
    bool operator==(const Dims&) const = default;
    std::string text() const {
        return shape == Value::Shape::Vector ? fmt::format("({},)", rows)
                                             : fmt::format("({}, {})", rows, cols);
    }
};

struct BNode {
    enum class Kind : uint8_t { Const, Leaf, Apply };
    Kind kind = Kind::Const;
    bool cplx = false;
    Op op = Op::Copy;
    int nargs = 0;
    std::array<int, 4> args{};
    C value{};                   // Const
    const double* re = nullptr;  // Leaf
    const double* im = nullptr;
    int arena = -1;  // Leaf of an array made during binding: its place in the arena
    Dims dims;       // Leaf and Apply
};

// The element-wise program of one array-valued subtree.
class Program {
  public:
    Program(const std::vector<BNode>& nodes, int root) : nodes_(nodes) {
        const Operand out = emit(root);
        (void)out;
        dims_ = nodes[static_cast<size_t>(root)].dims;
        cplx_ = nodes[static_cast<size_t>(root)].cplx;
    }

    // The result in `storage` when it has the result's size (its contents may be read by the
    // program: every element is read before it is written), else in a new array.
    Value run(Grid storage = Grid()) const {
        if (storage.rows() != dims_.rows || storage.cols() != dims_.cols)
            storage.resize(dims_.rows, dims_.cols);
        Grid oim;
        if (cplx_) oim.resize(dims_.rows, dims_.cols);
        run_into(storage.data(), oim.data());
        return Value(dims_.shape, std::move(storage), std::move(oim));
    }

    Index size() const { return dims_.rows * dims_.cols; }

    // Writes the result into buffers of size() elements (out_im only for a complex result).
    void run_into(double* out_re, double* out_im) const {
        const Index n = size();
        // Every element is computed alone, so blocks of them can run on the pool's threads
        // and give the same numbers as one thread.
        const Index block = parallel_block(n);
        if (block < n) {
            numeric::parallel_for(size_t((n + block - 1) / block), [&](size_t b) {
                const Index from = Index(b) * block;
                run_range(from, std::min(n, from + block), out_re, out_im);
            });
        } else {
            run_range(0, n, out_re, out_im);
        }
    }

    // Points per item of a parallel evaluation of n points (whole chunks), or n when the work
    // is done on the calling thread.
    Index parallel_block(Index n) const {
        const double work = double(n) * cost_;
        if (work < PARALLEL_WORK || numeric::parallel_workers() == 0 || numeric::in_parallel_loop())
            return n;
        const auto chunks = static_cast<Index>(std::ceil(ITEM_WORK / (cost_ * double(CHUNK))));
        return std::min(n, std::max<Index>(1, chunks) * CHUNK);
    }

    void run_range(Index begin, Index end, double* out_re, double* out_im) const {
        Eigen::ArrayXd regs(static_cast<Index>(std::max(nregs_, 1)) * 2 * CHUNK);
        auto reg_re = [&](int r) { return regs.data() + static_cast<Index>(r) * 2 * CHUNK; };
        auto reg_im = [&](int r) { return reg_re(r) + CHUNK; };
        for (Index off = begin; off < end; off += CHUNK) {
            const Index len = std::min(CHUNK, end - off);
            for (size_t i = 0; i < code_.size(); ++i) {
                const Instr& ins = code_[i];
                Arg args[4];
                for (int k = 0; k < ins.nargs; ++k) {
                    const Operand& o = ins.a[k];
                    switch (o.kind) {
                        case Operand::Reg:
                            args[k] = {reg_re(o.reg), o.cplx ? reg_im(o.reg) : nullptr, 1};
                            break;
                        case Operand::Leaf:
                            args[k] = {o.re + off, o.im ? o.im + off : nullptr, 1};
                            break;
                        case Operand::Const:
                            args[k] = {&o.cre, o.cplx ? &o.cim : nullptr, 0};
                            break;
                    }
                }
                const bool last = i + 1 == code_.size();
                double* dre = last ? out_re + off : reg_re(ins.dst);
                double* dim = nullptr;
                if (ins.out_cplx) dim = last ? out_im + off : reg_im(ins.dst);
                if (ins.complex_path)
                    exec_complex(ins.op, dre, dim, args, len);
                else
                    exec_real(ins.op, dre, args, len);
            }
        }
    }

  private:
    struct Operand {
        enum Kind : uint8_t { Reg, Leaf, Const } kind;
        bool cplx = false;
        int reg = -1;
        const double* re = nullptr;
        const double* im = nullptr;
        double cre = 0.0, cim = 0.0;
    };
    struct Instr {
        Op op;
        bool complex_path;
        bool out_cplx;
        int nargs;
        Operand a[4];
        int dst;
    };

    Operand emit(int b) {
        const BNode& n = nodes_[static_cast<size_t>(b)];
        if (n.kind == BNode::Kind::Const) {
            Operand o{Operand::Const, n.cplx};
            o.cre = n.value.real();
            o.cim = n.value.imag();
            return o;
        }
        if (n.kind == BNode::Kind::Leaf) {
            Operand o{Operand::Leaf, n.im != nullptr};
            o.re = n.re;
            o.im = n.im;
            return o;
        }
        Instr ins{n.op, op_makes_complex(n.op), n.cplx, n.nargs, {}, -1};
        for (int k = 0; k < n.nargs; ++k) {
            ins.a[k] = emit(n.args[static_cast<size_t>(k)]);
            if (ins.a[k].cplx) ins.complex_path = true;
        }
        cost_ += op_cost(ins.op, ins.complex_path);
        // Operands are read before the result is written, element by element, so the result may
        // take the register of an operand.
        for (int k = 0; k < n.nargs; ++k)
            if (ins.a[k].kind == Operand::Reg) free_.push_back(ins.a[k].reg);
        if (!free_.empty()) {
            ins.dst = free_.back();
            free_.pop_back();
        } else {
            ins.dst = nregs_++;
        }
        code_.push_back(ins);
        Operand o{Operand::Reg, n.cplx};
        o.reg = ins.dst;
        return o;
    }

    const std::vector<BNode>& nodes_;
    std::vector<Instr> code_;
    std::vector<int> free_;
    int nregs_ = 0;
    double cost_ = 0;  // estimated work per point (op_cost)
    Dims dims_;
    bool cplx_ = false;
};

}  // namespace vx::parser::detail

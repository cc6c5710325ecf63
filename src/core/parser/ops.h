#pragma once
// Element-wise operations of the evaluator and the kernels that run them over chunks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <Eigen/Core>

namespace vx::parser {

enum class Op : uint16_t {
    // one argument
    Copy,
    Neg,
    Sin,
    Cos,
    Tan,
    Arcsin,
    Arccos,
    Arctan,
    Sinh,
    Cosh,
    Tanh,
    Arcsinh,
    Arccosh,
    Arctanh,
    Exp,
    Exp2,
    Expm1,
    Log,
    Log2,
    Log10,
    Log1p,
    Sqrt,
    Cbrt,
    Square,
    Abs,
    Sign,
    Floor,
    Ceil,
    Trunc,
    Rint,
    Deg2rad,
    Rad2deg,
    Reciprocal,
    Sinc,
    IsNan,
    IsInf,
    IsFinite,
    LogicalNot,
    ZerosLike,
    OnesLike,
    Real,
    Imag,
    Conj,
    Angle,
    // two arguments
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    Arctan2,
    Hypot,
    Maximum,
    Minimum,
    Fmax,
    Fmin,
    Mod,
    Fmod,
    Copysign,
    Heaviside,
    Greater,
    GreaterEqual,
    Less,
    LessEqual,
    Equal,
    NotEqual,
    LogicalAnd,
    LogicalOr,
    LogicalXor,
    RoundDecimals,
    FullLike,
    Legendre,
    Bessel,
    // three and four arguments
    Where,
    Clip,
    SphHarm,
};

int op_arity(Op op);
// Whether the operation has a complex form; real-valued results of complex input (abs, real,
// imag, angle) are told by op_complex_to_real.
bool op_accepts_complex(Op op);
bool op_complex_to_real(Op op);
// sph_harm: complex values from real arguments.
inline bool op_makes_complex(Op op) {
    return op == Op::SphHarm;
}

// The work of one operation per point, in units of about 0.1 ns on one core of a machine with
// AVX-512 (measured over chunks of the register program): what decides whether an evaluation
// is spread over threads and in what items, never its result.
double op_cost(Op op, bool complex_path);

// An operand over a chunk: stride 1 for an array, 0 for a single number. im is null when real.
struct Arg {
    const double* re;
    const double* im;
    std::ptrdiff_t stride;
};

// out[i] = op(args[0][i], ...), i < n, all real. Throws vx::Error for orders too large.
void exec_real(Op op, double* out, const Arg* args, Eigen::Index n);
// The complex form: out_im is null when op_complex_to_real(op).
void exec_complex(Op op, double* out_re, double* out_im, const Arg* args, Eigen::Index n);

// Fast vectorisable kernels, also used directly by tests against the C library.
void vec_sin(double* out, const double* x, Eigen::Index n);
void vec_cos(double* out, const double* x, Eigen::Index n);
void vec_exp(double* out, const double* x, Eigen::Index n);
// The largest and smallest of n >= 1 values as a scan from the first that keeps the earlier of
// equal values gives them (so the first of +0 and -0), or NaN for both when any is NaN.
void vec_extremes(const double* p, Eigen::Index n, double& hi, double& lo);

}  // namespace vx::parser

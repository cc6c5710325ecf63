// The fixed namespace of the formula language.
#include "core/parser/namespace.h"

#include <limits>
#include <numbers>

namespace vx::parser {
namespace {

// Resolves the names of a formula against four compile-time tables: functions and constants, once
// for bare names and once for members of np. The np_member flag picks the pair of tables, and a
// name missing from that pair is not looked up in the other. Functions come back as a table entry
// with argument bounds and operation, constants as a plain number, and the name list is built from
// the same tables. Nothing here changes at run time, so the calls need no particular order.
struct ConstantDef {
    std::string_view name;
    double value;
};

// Physical constants: CODATA 2018, SI units.
constexpr ConstantDef TOP_CONSTANTS[] = {
    {"pi", std::numbers::pi},     {"e", std::numbers::e},        {"hbar", 1.054571817e-34},
    {"h_planck", 6.62607015e-34}, {"eps_0", 8.8541878128e-12},   {"mu_0", 1.25663706212e-06},
    {"c_light", 299792458.0},     {"e_charge", 1.602176634e-19}, {"m_e", 9.1093837015e-31},
};

// pi and e stand in both constant tables, so a change to one must be repeated in the other. inf,
// nan and euler_gamma are reachable only through np.
constexpr ConstantDef NP_CONSTANTS[] = {
    {"pi", std::numbers::pi},
    {"e", std::numbers::e},
    {"inf", std::numeric_limits<double>::infinity()},
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"euler_gamma", std::numbers::egamma},
};

// The two numbers are the least and greatest argument count, so sph_harm takes exactly four. Rows
// that leave out the last field get Special::None. legendre, bessel and sph_harm have no np
// counterpart.
constexpr FunctionDef TOP_FUNCTIONS[] = {
    {"sin", 1, 1, Op::Sin},       {"cos", 1, 1, Op::Cos},          {"tan", 1, 1, Op::Tan},
    {"arcsin", 1, 1, Op::Arcsin}, {"arccos", 1, 1, Op::Arccos},    {"arctan", 1, 1, Op::Arctan},
    {"sinh", 1, 1, Op::Sinh},     {"cosh", 1, 1, Op::Cosh},        {"tanh", 1, 1, Op::Tanh},
    {"exp", 1, 1, Op::Exp},       {"sqrt", 1, 1, Op::Sqrt},        {"log", 1, 1, Op::Log},
    {"log10", 1, 1, Op::Log10},   {"abs", 1, 1, Op::Abs},          {"legendre", 2, 2, Op::Legendre},
    {"bessel", 2, 2, Op::Bessel}, {"sph_harm", 4, 4, Op::SphHarm},
};

// Aliases are separate rows sharing an operation: abs, absolute and fabs all give Op::Abs. Where a
// Special is set, the operation alone does not tell what the function does: sum and median both
// carry Op::Copy and differ only in their Special. A range such as 1 to 3 for arange marks
// optional arguments.
constexpr FunctionDef NP_FUNCTIONS[] = {
    {"sin", 1, 1, Op::Sin},
    {"cos", 1, 1, Op::Cos},
    {"tan", 1, 1, Op::Tan},
    {"arcsin", 1, 1, Op::Arcsin},
    {"arccos", 1, 1, Op::Arccos},
    {"arctan", 1, 1, Op::Arctan},
    {"sinh", 1, 1, Op::Sinh},
    {"cosh", 1, 1, Op::Cosh},
    {"tanh", 1, 1, Op::Tanh},
    {"arcsinh", 1, 1, Op::Arcsinh},
    {"arccosh", 1, 1, Op::Arccosh},
    {"arctanh", 1, 1, Op::Arctanh},
    {"exp", 1, 1, Op::Exp},
    {"exp2", 1, 1, Op::Exp2},
    {"expm1", 1, 1, Op::Expm1},
    {"log", 1, 1, Op::Log},
    {"log2", 1, 1, Op::Log2},
    {"log10", 1, 1, Op::Log10},
    {"log1p", 1, 1, Op::Log1p},
    {"sqrt", 1, 1, Op::Sqrt},
    {"cbrt", 1, 1, Op::Cbrt},
    {"square", 1, 1, Op::Square},
    {"abs", 1, 1, Op::Abs},
    {"absolute", 1, 1, Op::Abs},
    {"fabs", 1, 1, Op::Abs},
    {"sign", 1, 1, Op::Sign},
    {"floor", 1, 1, Op::Floor},
    {"ceil", 1, 1, Op::Ceil},
    {"trunc", 1, 1, Op::Trunc},
    {"fix", 1, 1, Op::Trunc},
    {"rint", 1, 1, Op::Rint},
    {"round", 1, 2, Op::Rint, Special::Round},
    {"around", 1, 2, Op::Rint, Special::Round},
    {"deg2rad", 1, 1, Op::Deg2rad},
    {"radians", 1, 1, Op::Deg2rad},
    {"rad2deg", 1, 1, Op::Rad2deg},
    {"degrees", 1, 1, Op::Rad2deg},
    {"reciprocal", 1, 1, Op::Reciprocal},
    {"negative", 1, 1, Op::Neg},
    {"positive", 1, 1, Op::Copy},
    {"sinc", 1, 1, Op::Sinc},
    {"isnan", 1, 1, Op::IsNan},
    {"isinf", 1, 1, Op::IsInf},
    {"isfinite", 1, 1, Op::IsFinite},
    {"logical_not", 1, 1, Op::LogicalNot},
    {"zeros_like", 1, 1, Op::ZerosLike},
    {"ones_like", 1, 1, Op::OnesLike},
    {"full_like", 2, 2, Op::FullLike},
    {"real", 1, 1, Op::Real},
    {"imag", 1, 1, Op::Imag},
    {"conj", 1, 1, Op::Conj},
    {"conjugate", 1, 1, Op::Conj},
    {"angle", 1, 1, Op::Angle},
    {"add", 2, 2, Op::Add},
    {"subtract", 2, 2, Op::Sub},
    {"multiply", 2, 2, Op::Mul},
    {"divide", 2, 2, Op::Div},
    {"true_divide", 2, 2, Op::Div},
    {"power", 2, 2, Op::Pow},
    {"arctan2", 2, 2, Op::Arctan2},
    {"hypot", 2, 2, Op::Hypot},
    {"maximum", 2, 2, Op::Maximum},
    {"minimum", 2, 2, Op::Minimum},
    {"fmax", 2, 2, Op::Fmax},
    {"fmin", 2, 2, Op::Fmin},
    {"mod", 2, 2, Op::Mod},
    {"remainder", 2, 2, Op::Mod},
    {"fmod", 2, 2, Op::Fmod},
    {"copysign", 2, 2, Op::Copysign},
    {"heaviside", 2, 2, Op::Heaviside},
    {"greater", 2, 2, Op::Greater},
    {"greater_equal", 2, 2, Op::GreaterEqual},
    {"less", 2, 2, Op::Less},
    {"less_equal", 2, 2, Op::LessEqual},
    {"equal", 2, 2, Op::Equal},
    {"not_equal", 2, 2, Op::NotEqual},
    {"logical_and", 2, 2, Op::LogicalAnd},
    {"logical_or", 2, 2, Op::LogicalOr},
    {"logical_xor", 2, 2, Op::LogicalXor},
    {"where", 3, 3, Op::Where},
    {"clip", 3, 3, Op::Clip},
    {"linspace", 2, 3, Op::Copy, Special::Linspace},
    {"arange", 1, 3, Op::Copy, Special::Arange},
    {"sum", 1, 1, Op::Copy, Special::Sum},
    {"prod", 1, 1, Op::Copy, Special::Prod},
    {"mean", 1, 1, Op::Copy, Special::Mean},
    {"std", 1, 1, Op::Copy, Special::Std},
    {"var", 1, 1, Op::Copy, Special::Var},
    {"max", 1, 1, Op::Copy, Special::Max},
    {"amax", 1, 1, Op::Copy, Special::Max},
    {"min", 1, 1, Op::Copy, Special::Min},
    {"amin", 1, 1, Op::Copy, Special::Min},
    {"ptp", 1, 1, Op::Copy, Special::Ptp},
    {"median", 1, 1, Op::Copy, Special::Median},
};

}  // namespace

// Scans for an exact, case-sensitive match. The pointer refers to a static table entry, so it
// stays valid for the whole run and must not be freed. Argument counts are left to the caller to
// check against the entry.
const FunctionDef* find_function(std::string_view name, bool np_member) {
    if (np_member) {
        for (const auto& f : NP_FUNCTIONS)
            if (f.name == name) return &f;
    } else {
        for (const auto& f : TOP_FUNCTIONS)
            if (f.name == name) return &f;
    }
    // Constants end up here too: "pi" gives null, and only find_constant knows it.
    return nullptr;
}

// The optional keeps a missing name apart from a constant that is itself NaN: "nan" with np_member
// true gives a value, with false it gives nullopt.
std::optional<double> find_constant(std::string_view name, bool np_member) {
    if (np_member) {
        for (const auto& c : NP_CONSTANTS)
            if (c.name == name) return c.value;
    } else {
        for (const auto& c : TOP_CONSTANTS)
            if (c.name == name) return c.value;
    }
    return std::nullopt;
}

// Names come in table order, unsorted, functions before constants. The bare list has 17 functions,
// 9 constants and np, 27 in all.
std::vector<std::string> names(bool np_member) {
    std::vector<std::string> out;
    // Generic because the tables differ in element type and length; it relies only on each entry
    // having a name.
    auto add = [&](const auto& table) {
        for (const auto& d : table) out.emplace_back(d.name);
    };
    if (np_member) {
        add(NP_FUNCTIONS);
        add(NP_CONSTANTS);
    } else {
        add(TOP_FUNCTIONS);
        add(TOP_CONSTANTS);
        // np is in no table, being neither function nor constant, so it is added by hand.
        out.emplace_back(NP_NAME);
    }
    return out;
}

}  // namespace vx::parser

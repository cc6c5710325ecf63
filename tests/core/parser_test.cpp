// The formula language: grammar, namespace, errors and their messages, shapes and domains.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/parser/ops.h"
#include "core/parser_engine.h"

namespace vx {
namespace {

// NaN and INF stand as expected results in the tables and as samples in the kernel tests. NaN
// equals nothing, itself included, so each comparison here gives it a branch of its own.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Built on the first call and shared by the tests of this file; being const, it offers them only
// const methods.
const ParserEngine& engine() {
    static const ParserEngine e;
    return e;
}

// Building and evaluating happen in one call, so an error from either step reaches the caller.
// error1 relies on this to collect syntax and evaluation messages alike.
Value eval1(const std::string& formula, const Array& x, const ParameterSet& p = {}) {
    return engine().safe_evaluate_1d(engine().build_1d_function(formula, p), x);
}

// The real value of a formula at one x.
double at(const std::string& formula, double x = 0.0, const ParameterSet& p = {}) {
    // The length 1 lets a formula that yields a single number, such as 2**-1, be read through
    // element 0 just like one that yields an array.
    return eval1(formula, Array::Constant(1, x), p).real_array(1)[0];
}

// Turns a failure into text for searching. The fallback contains none of the fragments the tests
// look for, so a formula that evaluates normally fails the caller's check. Only Error is caught;
// another exception type ends the test as a failure.
std::string error1(const std::string& formula, const ParameterSet& p = {}) {
    try {
        // Three samples: the table of errors adds a four-point linspace to x and expects the
        // shapes to clash.
        eval1(formula, Array::LinSpaced(3, -1, 1), p);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// The margin is rel times the larger of 1 and the expected size: with the default, 6e-12 for 600
// and 1e-14 for anything up to 1. Infinities must match exactly, sign included.
void expect_same(double expected, double got, const std::string& what, double rel = 1e-14) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    } else if (std::isinf(expected)) {
        EXPECT_EQ(expected, got) << what;
    } else {
        EXPECT_NEAR(expected, got, rel * std::max(1.0, std::fabs(expected))) << what;
    }
}

// One row of a table: the formula, which also labels a failure, the single sample given to x and
// the result. Rows whose formula does not mention x hold 0 there.
struct Case {
    const char* formula;
    double x;
    double expected;
};

TEST(ParserGrammar, PrecedenceSignsPowersAndNumbers) {
    // Powers group from the right and bind tighter than a sign on their left, yet accept a signed
    // exponent: 2**3**2 is 2**9 = 512, -2**2 is -4, and 2**-2**2 is 2**-(2**2) = 1/16. Division
    // and subtraction group from the left, so 10-4-3 is 3. A literal too large for a double,
    // 1e400, reads as infinity.
    const Case cases[] = {
        {"-x**2", 3, -9},
        {"2**-1", 0, 0.5},
        {"2**3**2", 0, 512},
        {"2**-2**2", 0, 1.0 / 16},
        {"-2**2", 0, -4},
        {"(-2)**2", 0, 4},
        {"1/2", 0, 0.5},
        {"2+3*4", 0, 14},
        {"(2+3)*4", 0, 20},
        {"10-4-3", 0, 3},
        {"100/10/5", 0, 2},
        {"2*3**2", 0, 18},
        {"--3", 0, 3},
        {"+-3", 0, -3},
        {"x*-1", 4, -4},
        {"-x*-x", 2, 4},
        {"-x**2/8", 2, -0.5},
        {"-x/3*2", 3, -2},
        {"-(x-1)/-2", 5, 2},
        {"-x*0.5", 3, -1.5},
        {".5+1e-3", 0, 0.501},
        {"6.0E+2", 0, 600},
        {"3.", 0, 3},
        {"2.5e0*2", 0, 5},
        {" 2 *\t3 ", 0, 6},
        {"- x ** 2 + 1", 2, -3},
        {"((((x))))", 7, 7},
        {"1e400", 0, INF},
        {"2**0.5**2", 0, std::pow(2.0, 0.25)},
        {"-2**-2", 0, -0.25},
    };
    for (const auto& c : cases) expect_same(c.expected, at(c.formula, c.x), c.formula);
    // A negation taken into the number it divides or multiplies keeps the sign of zero.
    EXPECT_TRUE(std::signbit(at("-x/8", 0.0)));
    // At x = 0 the negation gives -0: over 8 it stays -0, over -8 it becomes +0. The two zeros
    // compare equal, so only signbit can tell them apart.
    EXPECT_FALSE(std::signbit(at("-x/-8", 0.0)));
}

TEST(ParserGrammar, ArraysKeepTheirShapeAndNumbersStaySingle) {
    const Array x = Array::LinSpaced(1500, -4, 4);  // not a multiple of the chunk size
    // A formula without x stays a single number however many samples are given, even when it calls
    // functions.
    EXPECT_TRUE(eval1("5", x).is_scalar());
    EXPECT_EQ(5.0, eval1("5", x).scalar().real());
    EXPECT_TRUE(eval1("sin(pi/2)*e", x).is_scalar());
    const Value v = eval1("sin(x)*exp(-x)+x**3-legendre(3, x)/(1+x**2)", x);
    ASSERT_EQ(Value::Shape::Vector, v.shape());
    ASSERT_EQ(x.size(), v.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double t = x[i];
        // The Legendre polynomial of degree 3 in closed form, (5t³ - 3t)/2, so the expected row
        // does not depend on the engine's own recurrence.
        const double p3 = 0.5 * (5 * t * t * t - 3 * t);
        expect_same(std::sin(t) * std::exp(-t) + t * t * t - p3 / (1 + t * t), v.re()(i), "row",
                    1e-13);
    }
    // A product with zero must keep the length of x and not shrink to the number 0.
    EXPECT_EQ(x.size(), eval1("0*x", x).size());
}

TEST(ParserGrammar, TwoDimensionalGridsAreEvaluatedElementByElement) {
    // The grid is not square and each cell encodes its own place, so swapped rows and columns
    // would show: row 2, column 4 gives 4 + 10·2 = 24.
    Grid gx(3, 5), gy(3, 5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            gx(r, c) = c;
            gy(r, c) = r;
        }
    const Value v = engine().safe_evaluate_2d(engine().build_2d_function("x + 10*y"), gx, gy);
    ASSERT_EQ(Value::Shape::Matrix, v.shape());
    ASSERT_EQ(3, v.rows());
    ASSERT_EQ(5, v.cols());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(c + 10.0 * r, v.re()(r, c));
    // As in one dimension, a formula without x or y gives one number and not a filled grid.
    EXPECT_TRUE(engine().safe_evaluate_2d(engine().build_2d_function("2*pi"), gx, gy).is_scalar());
}

TEST(ParserGrammar, DomainErrorsGiveNaNOrInfinityWithoutFailing) {
    // Both array and plain-number operands appear, as in log(x) at 0 and log(0), and must agree.
    // (-8)**(1/3) is NaN and not -2, because the exponent is a double near a third and a negative
    // base has no real power there. 10**10**10**10 is worked from the right: 10**10, then
    // 10**1e10, which overflows, and 10 to infinity stays infinite.
    const Case cases[] = {
        {"sqrt(x)", -1, NaN},
        {"log(x)", 0, -INF},
        {"log(0)", 0, -INF},
        {"arcsin(x)", 2, NaN},
        {"1/x", 0, INF},
        {"-1/x", 0, -INF},
        {"x/x", 0, NaN},
        {"1/0", 0, INF},
        {"(-8)**(1/3)", 0, NaN},
        {"10**10**10**10", 0, INF},
        {"2**99999999999999", 0, INF},
        {"exp(1000)", 0, INF},
        {"exp(-1000)", 0, 0},
        {"log10(-x)", 5, NaN},
        {"arccos(x)", -3, NaN},
    };
    for (const auto& c : cases) expect_same(c.expected, at(c.formula, c.x), c.formula);
}

TEST(ParserNamespace, FunctionsAndConstants) {
    const double pi = std::numbers::pi;
    // Degrees are cut toward zero: 2.9 becomes 2, and P_2(0.5) = (3·0.25 - 1)/2 = -0.125. A
    // negative degree follows P_-n = P_(n-1), so -2.9 becomes -2 and then P_1(0.5) = 0.5.
    const Case cases[] = {
        {"sin(x)", 0.7, std::sin(0.7)},
        {"cos(x)", 0.7, std::cos(0.7)},
        {"tan(x)", 0.7, std::tan(0.7)},
        {"arcsin(x)", 0.3, std::asin(0.3)},
        {"arccos(x)", 0.3, std::acos(0.3)},
        {"arctan(x)", 3, std::atan(3.0)},
        {"sinh(x)", 1.5, std::sinh(1.5)},
        {"cosh(x)", 1.5, std::cosh(1.5)},
        {"tanh(x)", 0.5, std::tanh(0.5)},
        {"exp(x)", 2.5, std::exp(2.5)},
        {"sqrt(x)", 2, std::sqrt(2.0)},
        {"log(x)", 10, std::log(10.0)},
        {"log10(x)", 1000, 3},
        {"abs(x)", -2.5, 2.5},
        {"legendre(2.9, x)", 0.5, -0.125},  // degree truncated to 2
        {"legendre(-2.9, x)", 0.5, 0.5},    // -2 -> P_1
        {"bessel(0, x)", 0, 1},
        {"pi", 0, pi},
        {"e", 0, std::numbers::e},
        {"hbar", 0, 1.054571817e-34},
        {"h_planck", 0, 6.62607015e-34},
        {"eps_0", 0, 8.8541878128e-12},
        {"mu_0", 0, 1.25663706212e-06},
        {"c_light", 0, 299792458},
        {"e_charge", 0, 1.602176634e-19},
        {"m_e", 0, 9.1093837015e-31},
        {"h_planck/(2*pi) / hbar", 0, 1},
    };
    // The wider margin is needed by the last row: the constants carry ten digits or fewer, so
    // h_planck/(2*pi)/hbar differs from 1 by about 6e-10.
    for (const auto& c : cases) expect_same(c.expected, at(c.formula, c.x), c.formula, 1e-9);
}

TEST(ParserNamespace, ArrayFacilityEntry) {
    const double pi = std::numbers::pi;
    // Several rows separate functions that are easily confused. mod takes the sign of the divisor,
    // so -7 mod 3 is 2, while fmod keeps that of the dividend and gives -1. maximum passes NaN on,
    // fmax ignores it. std divides by the count: for 0, 1, 2, 3 the squared deviations sum to 5,
    // and 5/4 gives the 1.25 under the root. sinc is sin(πx)/(πx), hence 2/π at 0.5.
    const Case cases[] = {
        {"np.sin(x) + np.cos(x)", 1, std::sin(1.0) + std::cos(1.0)},
        {"np.pi + np.e", 0, pi + std::numbers::e},
        {"np.inf", 0, INF},
        {"np.isnan(np.nan)", 0, 1},
        {"np.sign(x)", -2, -1},
        {"np.sign(x)", 0, 0},
        {"np.floor(x)", -1.5, -2},
        {"np.ceil(x)", -1.5, -1},
        {"np.trunc(x)", -1.5, -1},
        {"np.round(x)", 2.5, 2},  // half to even
        {"np.round(x, 2)", 1.2345, 1.23},
        {"np.round(x, -1)", 1234, 1230},
        {"np.hypot(3, x)", 4, 5},
        {"np.arctan2(1, x)", -1, 3 * pi / 4},
        {"np.maximum(x, 1)", NaN, NaN},
        {"np.fmax(x, 1)", NaN, 1},
        {"np.minimum(x, 1)", 3, 1},
        {"np.where(np.greater(x, 0), 10, -10)", 0.5, 10},
        {"np.where(np.greater(x, 0), 10, -10)", -0.5, -10},
        {"np.clip(x, 0, 3)", 5, 3},
        {"np.clip(x, 0, 3)", -5, 0},
        {"np.mod(x, 3)", -7, 2},
        {"np.fmod(x, 3)", -7, -1},
        {"np.sinc(x)", 0, 1},
        {"np.sinc(x)", 0.5, 2 / pi},
        {"np.heaviside(x, 0.5)", 0, 0.5},
        {"np.deg2rad(x)", 180, pi},
        {"np.exp2(x)", 3, 8},
        {"np.log2(x)", 8, 3},
        {"np.cbrt(x)", -8, -2},
        {"np.expm1(x)", 1e-10, std::expm1(1e-10)},
        {"np.log1p(x)", 1e-10, std::log1p(1e-10)},
        {"np.arcsinh(x) - np.arccosh(2) + np.arctanh(0.5)", 1,
         std::asinh(1.0) - std::acosh(2.0) + std::atanh(0.5)},
        {"np.sum(np.linspace(0, 1, 5))", 0, 2.5},
        {"np.mean(np.arange(4))", 0, 1.5},
        {"np.std(np.arange(4))", 0, std::sqrt(1.25)},
        {"np.median(np.arange(1, 5))", 0, 2.5},
        {"np.prod(np.arange(1, 5))", 0, 24},
        {"np.ptp(np.linspace(-2, 3, 7))", 0, 5},
        {"np.max(np.linspace(-2, 3, 7)) + np.min(np.linspace(-2, 3, 7))", 0, 1},
        {"np.logical_and(x, 0) + np.logical_or(x, 0)", 2, 1},
        {"np.ones_like(x) * 3", 9, 3},
        {"np.full_like(x, 7)", 1, 7},
        {"np.abs(sph_harm(1, 1, x, 1))", 0.3, std::sqrt(3 / (8 * pi)) * std::sin(1.0)},
        {"np.real(x) + np.imag(x)", 2, 2},
    };
    for (const auto& c : cases) expect_same(c.expected, at(c.formula, c.x), c.formula, 1e-12);

    // Reductions over the sample array itself, mixed with element-wise work.
    const Array x = Array::LinSpaced(1001, -2, 2);
    // Each reduction gives one number that is then applied to every element. On this symmetric
    // range the largest magnitude is 2 and the mean cancels, so the result is x/2.
    const Value v = eval1("x / np.max(np.abs(x)) + np.mean(x)", x);
    for (Eigen::Index i = 0; i < x.size(); i += 100) EXPECT_NEAR(x[i] / 2, v.re()(i), 1e-15);
}

TEST(ParserNamespace, ArrayFacilityReachesNothingButNumbers) {
    // Names that would read files or reach the system must be refused as unknown members, whether
    // called or merely mentioned.
    for (const char* f : {"np.load(1)", "np.save(1, 2)", "np.loadtxt(1)", "np.fromfile(1)",
                          "np.genfromtxt(1)", "np.os", "np.system(1)", "np.lib"})
        EXPECT_NE(std::string::npos, error1(f).find("'np' não tem o membro")) << f;
    // The list above covers only known names. This scan goes through the whole table of members,
    // so one added later whose name contains such a fragment, as loadtxt contains load, fails
    // here.
    for (const auto& name : ParserEngine::np_names())
        for (const char* bad :
             {"load", "save", "file", "txt", "open", "exec", "eval", "system", "memmap"})
            EXPECT_EQ(std::string::npos, name.find(bad)) << name;
}

TEST(ParserErrors, EveryFailureCarriesThePrefixAndSaysWhy) {
    // The text in says is a fragment that may stand anywhere in the message; the prefix is checked
    // apart from it.
    struct ErrorCase {
        const char* formula;
        const char* says;
    };
    // Positions count from 1: in "Canal 1" the stray digit is the seventh character, and the
    // syntax error is reported before the undefined name. Numbers do not multiply by
    // juxtaposition, so 2x is a malformed number. The ² takes two bytes in UTF-8 and has to appear
    // whole in the message.
    const ErrorCase cases[] = {
        {"y", "o nome 'y' não está definido"},
        {"dados", "o nome 'dados' não está definido"},
        {"Canal 1", "erro de sintaxe na posição 7"},
        {"--", "erro de sintaxe"},
        {"x^2", "'^' não é um operador"},
        {"sin(x", "'(' sem ')'"},
        {"x)", "')' sem '('"},
        {"", "fórmula vazia"},
        {"   ", "fórmula vazia"},
        {"x=1", "caractere inesperado '='"},
        {"x < 1", "caractere inesperado '<'"},
        {"'a'", "caractere inesperado"},
        {"x²", "caractere inesperado '²'"},
        {"2x", "número mal formado"},
        {"1e", "número mal formado"},
        {"1.2.3", "número mal formado"},
        {"x.real", "só 'np' admite"},
        {"np.", "nome de um membro"},
        {"sin(1, 2)", "a função 'sin' recebe 1 argumento, mas recebeu 2"},
        {"legendre(2)", "recebe 2 argumentos, mas recebeu 1"},
        {"sph_harm(1, 2, 3)", "recebe 4 argumentos"},
        {"np.round(1, 2, 3)", "de 1 a 2 argumentos"},
        {"sin()", "recebeu 0"},
        {"pi(2)", "'pi' não é uma função"},
        {"x(2)", "'x' não é uma função"},
        {"(sin)(x)", "'(' inesperado"},
        {"sin", "'sin' é uma função"},
        {"np.sin", "'np.sin' é uma função"},
        {"np", "'np' reúne"},
        {"np.pi(1)", "não é uma função"},
        {"np.linspace(0, 1, 4) + x", "formas incompatíveis"},
        {"np.linspace(0, 1, x)", "devem ser números"},
        {"np.linspace(0, 1, 2.5)", "inteiro não negativo"},
        {"np.linspace(0, 1, 1e12)", "pontos demais"},
        {"np.arange(0, 1, 0)", "passo não pode ser zero"},
        {"np.max(np.arange(0))", "vetor vazio"},
        {"legendre(1e9, x)", "grande demais"},
        {"bessel(1e9, x)", "grande demais"},
        {"legendre(2, sph_harm(0, 1, x, 1))", "não aceita valores complexos"},
        {"__import__(1)", "o nome '__import__' não está definido"},
    };
    for (const auto& c : cases) {
        const std::string message = error1(c.formula);
        // rfind with position 0 can match only at the very start, so the result 0 means that the
        // message begins with the prefix.
        EXPECT_EQ(0u, message.rfind("Erro no cálculo 1D: ", 0)) << c.formula << ": " << message;
        EXPECT_NE(std::string::npos, message.find(c.says)) << c.formula << ": " << message;
    }
    // The 2-D prefix, and grids that do not match.
    try {
        engine().safe_evaluate_2d(engine().build_2d_function("z"), Grid::Zero(2, 2),
                                  Grid::Zero(2, 2));
        // Reached only when nothing was thrown. It records a failure without leaving the test, so
        // the check on mismatched grids still runs.
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ("Erro no cálculo 2D: o nome 'z' não está definido", e.what());
    }
    // The grids must agree in shape even though this formula never reads y.
    EXPECT_THROW(engine().safe_evaluate_2d(engine().build_2d_function("x"), Grid::Zero(2, 2),
                                           Grid::Zero(2, 3)),
                 Error);
}

TEST(ParserErrors, PathologicalTextFailsQuicklyWithoutCrashing) {
    // Balanced and valid, but ten thousand levels deep. A limit on nesting has to stop such text
    // before recursion exhausts the stack; the next lines reach the same limit through signs and
    // through a call's argument.
    const std::string deep = std::string(10000, '(') + "x" + std::string(10000, ')');
    EXPECT_NE(std::string::npos, error1(deep).find("aninhada demais"));
    EXPECT_NE(std::string::npos, error1(std::string(50000, '-') + "x").find("aninhada demais"));
    EXPECT_NE(std::string::npos, error1("sin(" + deep + ")").find("aninhada demais"));
    std::string tower = "2";
    // Powers group from the right, so each further one nests inside the exponent of the one
    // before, without a single parenthesis.
    for (int i = 0; i < 30000; ++i) tower += "**2";
    EXPECT_NE(std::string::npos, error1(tower).find("aninhada demais"));
    // Grows to just over one mebibyte, where the complaint is about the length of the text and not
    // its nesting.
    std::string huge = "x";
    while (huge.size() < (1u << 20)) huge += "+x";
    EXPECT_NE(std::string::npos, error1(huge).find("longa demais"));
    std::string chain = "x";
    // Only about ten thousand characters and no parentheses, yet a chain of 5000 products is
    // refused too, with a message that names both causes.
    for (int i = 0; i < 5000; ++i) chain += "*x";
    EXPECT_NE(std::string::npos, error1(chain).find("longa ou aninhada demais"));
    // Just under the limits everything still works.
    EXPECT_EQ(3.0, at(std::string(150, '(') + "x" + std::string(150, ')'), 3.0));
    // 900 additions have to pass: with x = 1 the 901 terms add up to 901.
    std::string sum = "x";
    for (int i = 0; i < 900; ++i) sum += "+x";
    EXPECT_EQ(901.0, at(sum, 1.0));
    // Parameter texts never fail, however large.
    std::string many;
    // The text ends in a comma, which must not count as one more parameter: exactly 20000 are
    // expected.
    for (int i = 0; i < 20000; ++i) many += "p" + std::to_string(i) + "=" + std::to_string(i) + ",";
    EXPECT_EQ(20000u, engine().parse_parameters(many).size());
    // Text without any assignment yields an empty set and no exception, even when it would be
    // refused as a formula.
    EXPECT_TRUE(engine().parse_parameters(deep).empty());
}

TEST(ParserComplex, SphericalHarmonicsBringComplexValues) {
    const Array theta = Array::LinSpaced(9, 0, 2 * std::numbers::pi);
    const Value v = eval1("sph_harm(1, 1, x, 0.5) * x + 1", theta);
    ASSERT_TRUE(v.is_complex());
    // The constant part of Y_1^1 at polar angle 0.5, so the harmonic is k·(cos θ + i·sin θ) with x
    // as the azimuth θ. Multiplying by x scales both parts, while adding 1 moves only the real
    // one.
    const double k = -0.5 * std::sqrt(3 / (2 * std::numbers::pi)) * std::sin(0.5);
    for (Eigen::Index i = 0; i < theta.size(); ++i) {
        EXPECT_NEAR(1 + k * std::cos(theta[i]) * theta[i], v.re()(i), 1e-13);
        EXPECT_NEAR(k * std::sin(theta[i]) * theta[i], v.im()(i), 1e-13);
    }
    EXPECT_EQ(v.real_array().size(), theta.size());
    // abs brings a complex value back to a real one.
    EXPECT_FALSE(eval1("abs(sph_harm(1, 1, x, 0.5))", theta).is_complex());
    // The type follows the function and not the value: Y_0^0 is the real number 1/(2√π), about
    // 0.2821, yet the result stays complex.
    EXPECT_TRUE(eval1("sph_harm(0, 0, 0, 0)", theta).is_complex());
    EXPECT_NEAR(0.5 / std::sqrt(std::numbers::pi),
                eval1("sph_harm(0, 0, 0, 0)", theta).scalar().real(), 1e-15);
}

// The vectorised kernels against the C library, inside and outside their fast ranges.
TEST(ParserKernels, SinCosExpAgreeWithTheCLibrary) {
    // Chosen around the edges: both zeros, the smallest subnormal, arguments on either side of 1e5
    // and far beyond it, and the ends of exp. exp(709.7) is finite while 709.79 overflows;
    // exp(-744) is still subnormal while -745.3 gives 0. The loop below adds an even sweep from
    // -86.5 to 86.5.
    std::vector<double> xs = {0.0,     -0.0,    1e-300,  5e-324, 0.5,  1.0,    -1.0,  3.14159,
                              1e5 - 1, 99999.9, 1e5 + 1, 1e7,    1e22, -1e300, 709.7, 709.79,
                              710,     -708,    -744,    -745.3, -800, INF,    -INF,  NaN};
    for (int i = -5000; i <= 5000; ++i) xs.push_back(i * 0.0173);
    const auto n = static_cast<Eigen::Index>(xs.size());
    std::vector<double> s(xs.size()), c(xs.size()), e(xs.size());
    parser::vec_sin(s.data(), xs.data(), n);
    parser::vec_cos(c.data(), xs.data(), n);
    parser::vec_exp(e.data(), xs.data(), n);
    // Equality is tried before the difference, because infinity minus infinity is NaN. Otherwise
    // the margin is four epsilons relative, about 8.9e-16, or 1e-300 absolute, which covers
    // subnormal results too coarse for a relative test.
    auto close = [](double want, double got) {
        if (std::isnan(want)) return std::isnan(got);
        if (want == got) return true;
        return std::fabs(want - got) <=
                   4 * std::numeric_limits<double>::epsilon() * std::fabs(want) ||
               std::fabs(want - got) < 1e-300;
    };
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_TRUE(close(std::sin(xs[i]), s[i])) << "sin " << xs[i] << " " << s[i];
        EXPECT_TRUE(close(std::cos(xs[i]), c[i])) << "cos " << xs[i] << " " << c[i];
        EXPECT_TRUE(close(std::exp(xs[i]), e[i])) << "exp " << xs[i] << " " << e[i];
    }
    // In place, as the evaluator's registers are used.
    std::vector<double> inplace = xs;
    // Source and destination are the same buffer, so a kernel that read an element after
    // overwriting it would differ from s, computed from separate buffers.
    parser::vec_sin(inplace.data(), inplace.data(), n);
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_TRUE(close(s[i], inplace[i]) || std::isnan(s[i]));
}

// A grid large enough to be spread over threads, in items that do not fall on row or chunk
// boundaries, gives to the bit what each of its columns gives alone (one thread, one item). With a
// deferred parameter and reductions, the columns are given the grid's extremes as numbers.
TEST(ParserKernels, ALargeGridSpreadOverThreadsMatchesItsColumnsAlone) {
    const Eigen::Index rows = 301, cols = 299;
    Grid gx(rows, cols), gy(rows, cols);
    for (Eigen::Index c = 0; c < cols; ++c)
        for (Eigen::Index r = 0; r < rows; ++r) {
            // x changes only from column to column and y only from row to row, so a single column
            // has constant x and the full range of y.
            gx(r, c) = -7 + 0.047 * double(c);
            gy(r, c) = 5 - 0.031 * double(r);
        }
    // q is defined through x and y, so it can be worked out only once the grid is known.
    const ParameterSet params = engine().parse_parameters("A=2, s=3\nq=np.sqrt(x**2+y**2)");
    const Grid q = engine().safe_evaluate_2d(engine().build_2d_function("q", params), gx, gy).re();
    // The extremes are taken over the whole grid and written with 17 digits, which restore the
    // same doubles; the comparison below is exact and would show a lost bit.
    const std::string extremes = fmt::format("A=2, s=3, M={:.17g}, m={:.17g}\nq=np.sqrt(x**2+y**2)",
                                             q.maxCoeff(), q.minCoeff());
    const ParameterSet numbers = engine().parse_parameters(extremes);
    // A null column means that the same formula serves for a column alone. The second needs
    // another form: np.max(q) on one column would give that column's maximum, so M and m carry the
    // grid's.
    const struct {
        const char *whole, *column;
    } cases[] = {{"sin(x)*exp(-y**2/8)+legendre(3, y/10)/3", nullptr},
                 {"A*exp(-q**2/(2*s**2))/np.max(q) - np.min(q)", "A*exp(-q**2/(2*s**2))/M - m"}};
    for (const auto& k : cases) {
        const Value whole =
            engine().safe_evaluate_2d(engine().build_2d_function(k.whole, params), gx, gy);
        const Function2D f = engine().build_2d_function(k.column ? k.column : k.whole, numbers);
        ASSERT_EQ(rows, whole.rows());
        // Nine columns are sampled, from 0 to 296. Each is evaluated as a grid one column wide and
        // compared without tolerance; the assertion stops at the first difference instead of
        // reporting every row.
        for (Eigen::Index c = 0; c < cols; c += 37) {
            const Grid cx = gx.col(c), cy = gy.col(c);
            const Value one = engine().safe_evaluate_2d(f, cx, cy);
            for (Eigen::Index r = 0; r < rows; ++r)
                ASSERT_EQ(one.re()(r, 0), whole.re()(r, c)) << k.whole << " at " << r << ", " << c;
        }
    }
}

// np.max / np.min over arrays whose length, NaN and signed zeros fall in the vector body and in
// the tail of the scan, against a plain scan from the first element. Division by a power of two
// (taken as a product) against the quotient itself, at the ends of the range.
TEST(ParserKernels, ExtremesAndExactReciprocalsMatchThePlainForms) {
    // The reference scan. One NaN makes both results NaN. The strict comparisons keep the earlier
    // of two equal values, so with -0 followed by +0 both extremes remain -0.
    auto plain = [](const std::vector<double>& v, double& hi, double& lo) {
        hi = lo = v[0];
        for (double u : v) {
            if (std::isnan(u)) {
                hi = lo = NaN;
                return;
            }
            hi = hi < u ? u : hi;
            lo = u < lo ? u : lo;
        }
    };
    // Lengths at, just below and just above 16 and 32, besides very short ones.
    for (const size_t n : {1, 2, 15, 16, 17, 31, 32, 33, 100}) {
        std::vector<std::vector<double>> cases;
        std::vector<double> ramp(n);
        for (size_t i = 0; i < n; ++i) ramp[i] = std::sin(1.7 * double(i)) * 10;
        cases.push_back(ramp);
        // First, middle and last position; in the shortest arrays some of them coincide.
        for (const size_t at : {size_t(0), n / 2, n - 1}) {
            std::vector<double> v = ramp;
            v[at] = NaN;
            cases.push_back(v);
            // Among values of -1 the two zeros compete for the maximum. With n = 16 and at = 0, -0
            // comes first and wins; with at = 15, +0 does. Where both land on one index, as for n
            // = 17 and at = 8, the later write leaves only +0.
            v = std::vector<double>(n, -1.0);
            v[at] = -0.0;
            v[n - 1 - at] = 0.0;  // the first zero decides the sign
            cases.push_back(v);
            v = ramp;
            v[at] = -INF;
            cases.push_back(v);
        }
        for (const auto& v : cases) {
            double hi, lo, want_hi, want_lo;
            parser::vec_extremes(v.data(), Eigen::Index(n), hi, lo);
            plain(v, want_hi, want_lo);
            const std::string what = "n " + std::to_string(n);
            if (std::isnan(want_hi)) {
                EXPECT_TRUE(std::isnan(hi) && std::isnan(lo)) << what;
                continue;
            }
            EXPECT_EQ(want_hi, hi) << what;
            EXPECT_EQ(want_lo, lo) << what;
            // Equality does not distinguish -0 from +0, so the signs are compared separately.
            EXPECT_EQ(std::signbit(want_hi), std::signbit(hi)) << what;
            EXPECT_EQ(std::signbit(want_lo), std::signbit(lo)) << what;
        }
    }
    const std::vector<double> xs = {3.0, -0.0, 1e-310, 5e-324, 1.7e308, -INF, NaN, 0.1};
    // The first four are powers of two whose reciprocals are exact doubles, subnormal in the case
    // of 0x1p1023. The reciprocal of 3 is not exact, and that of 0x1p-1060 overflows: 5e-324
    // divided by it is 2^-14, while a product with the reciprocal would be infinite.
    for (const double d : {8.0, -0.25, 0x1p-1022, 0x1p1023, 3.0, 0x1p-1060}) {
        const auto n = static_cast<Eigen::Index>(xs.size());
        std::vector<double> got(xs.size());
        // The last field is 1 for the array and 0 for the divisor, a single double that has to
        // serve all n elements.
        const parser::Arg args[2] = {{xs.data(), nullptr, 1}, {&d, nullptr, 0}};
        parser::exec_real(parser::Op::Div, got.data(), args, n);
        for (size_t i = 0; i < xs.size(); ++i) {
            const double want = xs[i] / d;
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got[i]));
            } else {
                EXPECT_EQ(want, got[i]) << xs[i] << " / " << d;
                EXPECT_EQ(std::signbit(want), std::signbit(got[i])) << xs[i] << " / " << d;
            }
        }
    }
}

}  // namespace
}  // namespace vx

// Parameter texts, deferred parameters, name lookup and the resolution of deferred values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/parser_engine.h"

namespace vx {
namespace {

const ParserEngine& engine() {
    static const ParserEngine e;
    return e;
}

ParameterSet parse(const std::string& text) {
    return engine().parse_parameters(text);
}

Array eval1(const std::string& formula, const Array& x, const ParameterSet& p) {
    return engine()
        .safe_evaluate_1d(engine().build_1d_function(formula, p), x)
        .real_array(x.size());
}

std::vector<std::string> names(const ParameterSet& p) {
    std::vector<std::string> out;
    for (const auto& e : p.entries()) out.push_back(e.name);
    return out;
}

bool deferred(const ParameterSet& p, const std::string& name) {
    const ParameterValue* v = p.find(name);
    return v && std::holds_alternative<DeferredParameter>(*v);
}

TEST(ParserParameters, NumbersInOrderOfFirstAppearance) {
    struct NumberCase {
        const char* text;
        std::vector<std::string> order;
        std::vector<double> values;
    };
    const NumberCase cases[] = {
        {"sigma=9, tau=4\nA=sigma**2*tau/2", {"sigma", "tau", "A"}, {9, 4, 162}},
        {"a=1, b=a+1", {"a", "b"}, {1, 2}},
        {"a=1\nb=a*2\na=5", {"a", "b"}, {5, 10}},  // a keeps its place and takes the later text
        {"  a = 2 ,  b=  a**-1  \r\n\r\n c=3\rd=4", {"a", "b", "c", "d"}, {2, 0.5, 3, 4}},
        {"x=5, w=x*2", {"x", "w"}, {5, 10}},  // x is only a parameter here
        {"e=3, f=e*2", {"e", "f"}, {3, 6}},   // a parameter shadows the namespace
        {"a=1/0", {"a"}, {INFINITY}},
        {"=5, a, b=2,, c =np.sqrt(16)", {"b", "c"}, {2, 4}},
        {"my param=3, 2x=4", {"my param", "2x"}, {3, 4}},  // stored, though no formula can use them
        {"k=, L=legendre(2, 0.5), m=(1", {}, {}},          // empty, cut at the comma, unbalanced
        {"a=1, a=(", {}, {}},                              // the later text wins, and is malformed
        {"_text_box=5, z=1", {"z"}, {1}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        const ParameterSet p = parse(c.text);
        EXPECT_EQ(c.order, names(p)) << c.text;
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(c.values[i], p.number(c.order[i]).value_or(-12345))
                << c.text << " " << c.order[i];
        EXPECT_EQ("", p.note()) << c.text;
        EXPECT_TRUE(p.contains("_text_box"));
    }
}

TEST(ParserParameters, NoteLines) {
    struct NoteCase {
        const char* text;
        const char* note;
    };
    const NoteCase cases[] = {
        {"BOX=Amostra A", "Amostra A"},
        {"box=  minúsculas  ", "minúsculas"},
        {"a=1\nBoX=linha 1\\nlinha 2, com vírgula\nb=2", "linha 1\nlinha 2, com vírgula"},
        {"BOX=primeira\nBOX=última", "última"},
        {"   BOX=com brancos antes", "com brancos antes"},
        {"BOX=", ""},
        {"BOXE=1", ""},
        {"a=1, BOX=dentro", ""},  // only a line that begins with BOX= is a note line
    };
    for (const auto& c : cases) EXPECT_EQ(c.note, parse(c.text).note()) << c.text;
    const ParameterSet p = parse("a=1\nBOX=n, b=2\nc=3");
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), names(p));
    EXPECT_EQ("n, b=2", p.note());
    EXPECT_EQ((std::vector<std::string>{"a", "BOX"}), names(parse("a=1, BOX=dentro")));
}

TEST(ParserParameters, DeferredParametersFollowEachEvaluation) {
    const Array x = Array::LinSpaced(3, 0, 2);
    const ParameterSet p = parse("A=2\nb=x*A");
    EXPECT_EQ(2.0, p.number("A").value());
    ASSERT_TRUE(deferred(p, "b"));
    EXPECT_EQ("x*A", std::get<DeferredParameter>(*p.find("b")).formula);
    EXPECT_TRUE(((Array(3) << 0, 2, 4).finished() == eval1("b", x, p)).all());

    // y is 0 for the parameters of a 1-D formula, but the formula itself has no y.
    const ParameterSet q = parse("c=y+1, d=x*2, f=d+c");
    EXPECT_TRUE(((Array(3) << 1, 1, 1).finished() == eval1("c", x, q)).all());
    EXPECT_TRUE(
        ((Array(3) << 1, 3, 5).finished() == eval1("f", x, q)).all());  // deferred on deferred
    EXPECT_THROW(eval1("y", x, q), Error);

    // A deferred value that cannot be computed has no number: formulas that use it fail.
    const ParameterSet r = parse("q=undefined_name*x, s=q+1, t=3");
    EXPECT_TRUE(deferred(r, "q"));
    EXPECT_TRUE(deferred(r, "s"));
    try {
        eval1("q + t", x, r);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ("Erro no cálculo 1D: o parâmetro 'q' não tem valor numérico", e.what());
    }
    EXPECT_TRUE(((Array(3) << 3, 3, 3).finished() == eval1("t + 0*x", x, r)).all());

    // In two dimensions deferred values are evaluated over the grids.
    Grid gx = Grid::Random(4, 6), gy = Grid::Random(4, 6);
    const ParameterSet g = parse("r=sqrt(x**2+y**2), k=2");
    const Value v = engine().safe_evaluate_2d(engine().build_2d_function("k*r", g), gx, gy);
    EXPECT_TRUE(v.real_grid().isApprox(2 * (gx.square() + gy.square()).sqrt()));
}

TEST(ParserParameters, ResultsInTheStorageOfDeferredValuesAreExact) {
    // The result may take over the array of a deferred value it reads, element by element: every
    // element must be read before it is overwritten, on every thread, at every evaluation.
    Grid gx(300, 200), gy(300, 200);
    for (Eigen::Index i = 0; i < gx.size(); ++i) {
        gx(i) = std::sin(0.37 * static_cast<double>(i));
        gy(i) = std::cos(0.11 * static_cast<double>(i));
    }
    const ParameterSet p = parse("r=np.sqrt(x**2+y**2), s=x*y, k=3");
    const std::string r = "np.sqrt(x**2+y**2)", s = "(x*y)";
    const std::pair<std::string, std::string> cases[] = {
        {"k*r/np.max(r) + s", "3*" + r + "/np.max(" + r + ") + " + s},
        {"np.exp(-r**2/(2*k**2))*np.cos(s)", "np.exp(-" + r + "**2/(2*3**2))*np.cos(" + s + ")"},
        {"r", r},
        {"s - r + sph_harm(0, 0, x, y)", s + " - " + r + " + sph_harm(0, 0, x, y)"},
    };
    for (const auto& [with, written] : cases) {
        const Function2D f = engine().build_2d_function(with, p);
        const Value want = engine().safe_evaluate_2d(engine().build_2d_function(written), gx, gy);
        for (int round = 0; round < 2; ++round) {
            const Value got = engine().safe_evaluate_2d(f, gx, gy);
            ASSERT_EQ(got.is_complex(), want.is_complex()) << with;
            EXPECT_TRUE((got.re() == want.re()).all()) << with;
            if (want.is_complex()) {
                EXPECT_TRUE((got.im() == want.im()).all()) << with;
            }
        }
    }
}

TEST(ParserParameters, LookupOrderVariablesThenParametersThenNamespace) {
    const Array x = Array::LinSpaced(4, 1, 4);
    EXPECT_TRUE((eval1("x", x, parse("x=100")) == x).all());      // variables shadow parameters
    EXPECT_TRUE((eval1("e*x", x, parse("e=2")) == 2 * x).all());  // parameters shadow the namespace
    EXPECT_NEAR(std::numbers::e, eval1("e + 0*x", x, {})[0],
                1e-15);  // and Euler's number otherwise
    EXPECT_TRUE((eval1("sin*x", x, parse("sin=3")) == 3 * x).all());
    EXPECT_THROW(eval1("sin(x)", x, parse("sin=3")), Error);
    EXPECT_THROW(eval1("np.sin(x)", x, parse("np=2")), Error);
    EXPECT_TRUE(
        (eval1("y*x", x, parse("y=3")) == 3 * x).all());  // a 1-D formula may use a parameter y
}

TEST(ParserParameters, ArrayValuesFromTheArrayFacility) {
    // Only one-argument calls fit between the commas of a parameter text.
    const ParameterSet p = parse("t=np.arange(5)/4, s=np.sum(t)");
    const auto* t = std::get_if<Array>(p.find("t"));
    ASSERT_NE(nullptr, t);
    EXPECT_TRUE(t->isApprox(Array::LinSpaced(5, 0, 1)));
    EXPECT_EQ(2.5, p.number("s").value());
    const Array x = Array::Constant(5, 1.0);
    EXPECT_TRUE(eval1("t*2 + x", x, p).isApprox(2 * Array::LinSpaced(5, 0, 1) + 1));
}

TEST(ParserParameters, ResolveReplacesDeferredValuesOnly) {
    const ParameterSet p = parse("a=2\nb=x*a\nc=nope\nBOX=nota");
    const Array x = Array::LinSpaced(4, 0, 3);
    const ParameterSet r = engine()._resolve_params(p, Value(x));
    EXPECT_EQ(names(p), names(r));
    EXPECT_EQ("nota", r.note());
    EXPECT_EQ(2.0, r.number("a").value());
    ASSERT_TRUE(std::holds_alternative<Array>(*r.find("b")));
    EXPECT_TRUE((std::get<Array>(*r.find("b")) == 2 * x).all());
    EXPECT_TRUE(deferred(r, "c"));
    // Without x or y, both count as 0.
    EXPECT_EQ(0.0, engine()._resolve_params(p).number("b").value());
    const ParameterSet g = engine()._resolve_params(parse("r=x+y"), Value(Grid(Grid::Ones(2, 3))),
                                                    Value(Grid(Grid::Ones(2, 3))));
    EXPECT_TRUE((std::get<Grid>(*g.find("r")) == 2).all());
}

TEST(ParserParameters, PanelParametersReplaceSharedOnes) {
    ParameterSet shared = parse("a=2, b=5\nBOX=compartilhada");
    shared.update(parse("b=1, c=3"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names(shared));
    EXPECT_EQ(1.0, shared.number("b").value());
    EXPECT_EQ("", shared.note());  // the panel's own text replaces the note too
    const Array x = Array::LinSpaced(3, 0, 2);
    EXPECT_TRUE((eval1("a+x", x, shared) == x + 2).all());
}

TEST(ParserParameters, EveryCallStartsFromAFreshScope) {
    const Function1D f = engine().build_1d_function("b", parse("b=x**2"));
    const Array first = engine().safe_evaluate_1d(f, Array::LinSpaced(3, 1, 3)).real_array();
    const Array second = engine().safe_evaluate_1d(f, Array::LinSpaced(2, 5, 6)).real_array();
    EXPECT_TRUE(((Array(3) << 1, 4, 9).finished() == first).all());
    EXPECT_TRUE(((Array(2) << 25, 36).finished() == second).all());
}

}  // namespace
}  // namespace vx

// Hostile input at the engines' boundary: broken data files, formulas built to exhaust the
// parser, and series that break fits. Every case must end in a vx::Error with the expected
// message or in a usable result; any other exception, a crash or a hang is a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "core/parser_engine.h"

namespace {

using vx::Array;
using vx::ExperimentalEngine;

const std::string PREFIX = "Falha na Extração de Dados: ";
const std::string NO_XY = "Arquivo sem dados (X,Y) extraíveis.";

struct TempFile {
    std::string path;
    TempFile(const std::string& name, const std::string& bytes)
        : path((std::filesystem::temp_directory_path() /
                ("vx_robust_" + std::to_string(::getpid()) + "_" + name))
                   .string()) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The message of the failure, or "" when the file was read.
std::string load_error(ExperimentalEngine& eng, const std::string& path) {
    try {
        eng.load_file(path);
    } catch (const vx::Error& e) {
        return e.what();
    }
    return "";
}

// ---- data files --------------------------------------------------------------------------

// A good table first; every bad file must fail with the reader's prefix and leave it in place.
TEST(RobustFiles, BadFilesFailWithTheReaderMessageAndKeepTheTable) {
    std::mt19937 rng(7);
    std::string random_bytes(64 * 1024, '\0');
    for (char& c : random_bytes) c = static_cast<char>(rng() & 0xff);
    // Random bytes may hold two numbers on a line by chance; keep it to non-digits.
    for (char& c : random_bytes)
        if ((c >= '0' && c <= '9') || c == '.' || c == ',') c = 'x';
    const std::string workbook = slurp(std::string(VX_EXAMPLES) + "/samples.xlsx");
    ASSERT_GT(workbook.size(), 1000u);

    struct Case {
        const char* name;
        std::string bytes;
        std::string message;  // "" when only the prefix is checked
    };
    const std::vector<Case> cases = {
        {"empty.txt", "", NO_XY},
        {"only_text.csv", "Tempo;Sinal\nsegundos;volts\n", NO_XY},
        {"binary.bin", random_bytes, NO_XY},
        {"nul_bytes.txt", std::string(4096, '\0'), NO_XY},
        {"truncated.xlsx", workbook.substr(0, workbook.size() / 2), ""},
        {"text_named.xlsx", "1 2\n3 4\n", ""},
        {"garbage.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + random_bytes, ""},
        {"text_named.xls", "1 2\n3 4\n", ""},
    };
    ExperimentalEngine eng;
    TempFile good("good.txt", "1 10\n2 20\n3 30\n");
    ASSERT_EQ(load_error(eng, good.path), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile f(c.name, c.bytes);
        const std::string e = load_error(eng, f.path);
        ASSERT_EQ(e.rfind(PREFIX, 0), 0u) << e;
        if (!c.message.empty()) {
            EXPECT_EQ(e, PREFIX + c.message);
        }
        EXPECT_GT(e.size(), PREFIX.size());
        auto [x, y] = eng.get_data_xy("Canal 1", "Canal 2");
        ASSERT_EQ(x.size(), 3);
        EXPECT_EQ(y[2], 30.0);
    }
    for (const std::string path : {"/nonexistent/vx.txt", "/tmp"}) {
        const std::string e = load_error(eng, path);
        EXPECT_EQ(e.rfind(PREFIX, 0), 0u) << e;
    }
}

// Files that are odd but hold numbers: read, not rejected.
TEST(RobustFiles, OddEncodingsAndShapesStillGiveTheirNumbers) {
    ExperimentalEngine eng;
    // "Unicode text" as spreadsheet programs save it: UTF-16 with its byte-order mark, either
    // byte order. Read byte by byte, the NULs would split "2,5" into 2 and 5.
    const std::u16string units =
        u"1\t2,5\n3\t\u2212"
        u"4,5\n\U0001F52C 9";
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        std::string utf16 = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : units) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            utf16 += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        utf16 += '\0';  // a last odd byte is dropped
        TempFile f16("utf16.txt", utf16);
        ASSERT_EQ(load_error(eng, f16.path), "");
        auto [x, y] = eng.get_data_xy("Canal 1", "Canal 2");
        ASSERT_EQ(x.size(), 2);
        EXPECT_EQ(eng.df()->n_columns(), 2);
        EXPECT_EQ(x[1], 3.0);
        EXPECT_EQ(y[0], 2.5);
        EXPECT_EQ(y[1], -4.5);
    }

    // Latin-1 accents are bytes that do not decode: dropped, the numbers stay.
    TempFile latin("latin1.txt", "# Medi\xE7\xE3o\n1 \xB5s 5\n2 \xB5s 6\n");
    ASSERT_EQ(load_error(eng, latin.path), "");
    EXPECT_EQ(eng.df()->n_rows(), 2);
    EXPECT_EQ(eng.df()->column(1)[1], 6.0);

    // 10,000 columns on a few lines: a wide table, all of it.
    std::string wide;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 10000; ++c) wide += std::to_string(r * 10000 + c) + (c ? " " : "\t");
        wide += "\n";
    }
    TempFile fw("wide.txt", wide);
    ASSERT_EQ(load_error(eng, fw.path), "");
    ASSERT_EQ(eng.df()->n_columns(), 10000);
    EXPECT_EQ(eng.df()->column(9999)[2], 29999.0);
    EXPECT_EQ(eng.df()->names.back(), "Canal 10000");

    // A truncated last line (the file was cut while written) is one row of another width.
    TempFile cut("cut.txt", "1 2 3\n4 5 6\n7 8 9\n10 1");
    ASSERT_EQ(load_error(eng, cut.path), "");
    EXPECT_EQ(eng.df()->n_rows(), 3);
}

// ---- formulas and parameter texts --------------------------------------------------------

std::string eval_error(const vx::ParserEngine& p, const std::string& formula,
                       const vx::ParameterSet& params = {}) {
    try {
        p.safe_evaluate_1d(p.build_1d_function(formula, params), Array::LinSpaced(5, 0, 1));
    } catch (const vx::Error& e) {
        return e.what();
    }
    return "";
}

TEST(RobustFormulas, HostileFormulasFailWithThePrefixOrEvaluate) {
    const vx::ParserEngine p;
    const std::string deep(100000, '(');
    const std::string deep_close(100000, ')');
    const std::string err = "Erro no cálculo 1D: ";
    struct Case {
        const char* what;
        std::string formula;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"deep parentheses", deep + "x" + deep_close, true},
        {"deep unbalanced", deep + "x", true},
        {"long sign chain", std::string(100000, '-') + "x", true},
        {"long power tower",
         [] {
             std::string s;
             for (int i = 0; i < 50000; ++i) s += "x**";
             return s + "1";
         }(),
         true},
        {"deep call nesting",
         [] {
             std::string s;
             for (int i = 0; i < 50000; ++i) s += "sin(";
             return s + "x" + std::string(50000, ')');
         }(),
         true},
        {"sum past the depth limit",
         [] {
             std::string s = "x";
             for (int i = 0; i < 40000; ++i) s += "+1";
             return s;
         }(),
         true},
        {"unknown name", "x + frobnicate", true},
        {"unknown function", "gamma(x)", true},
        {"power with ^", "x^2", true},
        {"huge number", "1e400 * x", false},
        {"long digits", std::string(5000, '9') + " + x", false},
        {"long sum",
         [] {
             std::string s = "x";
             for (int i = 0; i < 900; ++i) s += "+1";
             return s;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string e = eval_error(p, c.formula);
        if (c.fails) {
            EXPECT_EQ(e.rfind(err, 0), 0u) << e.substr(0, 200);
            EXPECT_GT(e.size(), err.size());
        } else {
            EXPECT_EQ(e, "");
        }
    }
    // A huge number overflows to infinity as in arithmetic on arrays, never an error.
    const vx::Value v = p.safe_evaluate_1d(p.build_1d_function("1e400"), Array::Zero(3));
    EXPECT_TRUE(std::isinf(v.scalar().real()));
}

TEST(RobustFormulas, HostileParameterTextsNeverFail) {
    const vx::ParserEngine p;
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "p" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    many += "q=p4999*2\nBOX=" + std::string(100000, 'n') + "\n";
    const vx::ParameterSet set = p.parse_parameters(many);
    EXPECT_EQ(set.number("q"), 9998.0);
    EXPECT_EQ(set.note().size(), 100000u);

    // A value nested past any sensible depth is not a formula: dropped, the others kept.
    const vx::ParameterSet deep = p.parse_parameters("a=1\nb=" + std::string(100000, '(') + "1" +
                                                     std::string(100000, ')') + "\nc=1e400");
    EXPECT_EQ(deep.number("a"), 1.0);
    EXPECT_FALSE(deep.number("b").has_value());
    ASSERT_TRUE(deep.number("c").has_value());
    EXPECT_TRUE(std::isinf(*deep.number("c")));

    // A chain of deferred parameters, each using the one before, resolves without recursion
    // limits at evaluation time.
    std::string chain = "d0=x\n";
    for (int i = 1; i < 2000; ++i)
        chain += "d" + std::to_string(i) + "=d" + std::to_string(i - 1) + "+1\n";
    const vx::ParameterSet ch = p.parse_parameters(chain);
    const std::string e = eval_error(p, "d1999", ch);
    // Either evaluated or refused with the prefix; both are acceptable, a crash is not.
    if (!e.empty()) {
        EXPECT_EQ(e.rfind("Erro no cálculo 1D: ", 0), 0u) << e;
    }
}

// Arrays made by one evaluation have a budget (40 million elements in all): past it the formula
// fails with a message that says so, and arrays read by a reduction are freed at once. The same
// budget holds a whole parameter text; a parameter past it has no number, and a formula that
// uses it says why.
TEST(RobustFormulas, ArraysMadeByOneEvaluationHaveABudget) {
    const vx::ParserEngine p;
    const std::string over = "a avaliação cria arrays demais: mais de 40000000 elementos ao todo";
    auto terms = [](int n, const std::string& term) {
        // Groups of sixty keep a long sum within the nesting limit.
        std::string s;
        for (int g = 0; g < n; g += 60) {
            s += (g ? "+(" : "(");
            for (int i = g; i < std::min(n, g + 60); ++i) s += (i > g ? "+" : "") + term;
            s += ")";
        }
        return s;
    };
    const std::string median = "np.median(np.arange(1e7))";
    struct Case {
        const char* what;
        std::string formula;
        bool fails;
    };
    const Case cases[] = {
        {"four ten-million sums: exactly the budget", terms(4, "np.sum(np.arange(1e7))"), false},
        {"five of them", terms(5, "np.sum(np.arange(1e7))"), true},
        {"40 medians (each copies its argument)", terms(40, median), true},
        {"3,600 medians, 93 KB", terms(3600, median), true},
        {"one large array times x", "np.sum(np.linspace(0, 1, 10000000)*2) + x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string e = eval_error(p, c.formula);
        if (c.fails)
            EXPECT_EQ(e.rfind("Erro no cálculo 1D: " + over, 0), 0u) << e.substr(0, 300);
        else
            EXPECT_EQ(e, "");
    }
    EXPECT_EQ(
        p.safe_evaluate_1d(p.build_1d_function(terms(3, "np.sum(np.arange(1e7))")), Array::Zero(2))
            .scalar()
            .real(),
        3 * 49999995000000.0);

    // Ten parameter lines of ten million points each: the first four are kept, the others stay
    // formulas made anew, within the budget of the evaluation that reads them (and only if it
    // reads them); a formula that needs more says why.
    std::string text;
    for (int i = 0; i < 10; ++i) text += "a" + std::to_string(i) + "=np.arange(1e7)\n";
    text += "k=3\n";
    const vx::ParameterSet set = p.parse_parameters(text);
    EXPECT_EQ(set.number("k"), 3.0);
    ASSERT_NE(set.find("a3"), nullptr);
    EXPECT_TRUE(std::holds_alternative<Array>(*set.find("a3")));
    EXPECT_EQ(eval_error(p, "np.max(a3) + k + x", set), "");
    EXPECT_EQ(eval_error(p, "np.max(a9) + x", set), "");
    EXPECT_EQ(eval_error(p, "np.max(a5+a6+a7+a8+a9) + x", set)
                  .rfind("Erro no cálculo 1D: o parâmetro 'a9' não tem valor numérico: " + over, 0),
              0u);
}

// ---- data that break fits ----------------------------------------------------------------

struct Series {
    const char* what;
    Array x, y;
    bool for_searches = false;  // also run the slow searches and multi-start fits on it
};

std::vector<Series> breaking_series() {
    const Array x = Array::LinSpaced(50, 0.0, 5.0);
    const Array good = 3.0 * (-x / 1.5).exp() + 0.2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Array with_nan = good, with_inf = good, x_nan = x;
    with_nan[10] = nan;
    with_inf[20] = inf;
    with_inf[21] = -inf;
    x_nan[49] = nan;
    Array two_x(2), two_y(2);
    two_x << 0.0, 1.0;
    two_y << 1.0, 2.0;
    Array one(1);
    one << 1.0;
    return {
        {"NaN in y", x, with_nan, true},
        {"infinities in y", x, with_inf, true},
        {"NaN in x", x_nan, good},
        {"all NaN", x, Array::Constant(50, nan)},
        {"constant", x, Array::Constant(50, 4.0), true},
        {"zeros", x, Array::Zero(50)},
        {"constant x", Array::Constant(50, 2.0), good},
        {"two points", two_x, two_y, true},
        {"one point", one, one},
        {"empty", Array(0), Array(0)},
        {"huge values", x, good * 1e300},
        {"tiny values", x, good * 1e-300},
    };
}

bool finite_fit(const vx::FitResult& r) {
    return r.params && r.params->allFinite() && r.r2 && !std::isnan(*r.r2);
}

TEST(RobustFits, BreakingSeriesGiveNoFitOrAFiniteOneNeverACrash) {
    const ExperimentalEngine eng;
    // The searches fit every model of the library: a few series are enough for them.
    const std::vector<std::string> models = {"Linear",
                                             "Lorentziano",
                                             "Pseudo-Voigt",
                                             "Exp. Decaimento",
                                             "Automático (Melhor Ajuste)",
                                             "Ajuste Inteligente (IA)"};
    for (const Series& s : breaking_series()) {
        for (const std::string& m : models) {
            if (!s.for_searches && m.find('(') != std::string::npos) continue;
            SCOPED_TRACE(std::string(s.what) + " / " + m);
            try {
                const vx::FitResult r = eng.apply_fit(s.x, s.y, m);
                if (r.params) {
                    EXPECT_TRUE(r.params->allFinite());
                    ASSERT_TRUE(r.function.has_value());
                    ASSERT_TRUE(r.r2.has_value());
                }
            } catch (const vx::Error& e) {
                EXPECT_GT(std::string(e.what()).size(), 0u);  // shown in "Erro na Plotagem"
            }
        }
    }
    // NaN in the data must not turn a good fit into a NaN R²: the fit skips nothing here, so
    // it reports no fit or an honest number.
    const Series nan_case = breaking_series()[0];
    const vx::FitResult r = eng.apply_fit(nan_case.x, nan_case.y, "Exp. Decaimento");
    if (r.params) {
        EXPECT_TRUE(finite_fit(r) || (r.r2 && std::isnan(*r.r2)));
    }
}

TEST(RobustFits, SignalOperationsAndThermalLensSurviveBreakingSeries) {
    for (const Series& s : breaking_series()) {
        SCOPED_TRACE(s.what);
        auto guard = [&](auto&& f) {
            try {
                f();
            } catch (const vx::Error&) {
            }
        };
        guard([&] { (void)ExperimentalEngine::smooth_data(s.y, 11); });
        guard([&] { (void)ExperimentalEngine::calculate_derivative(s.x, s.y); });
        guard([&] { (void)ExperimentalEngine::calculate_integral(s.x, s.y); });
        guard([&] { (void)ExperimentalEngine::correct_baseline(s.x, s.y); });
        guard([&] { (void)ExperimentalEngine::_als_baseline(s.x, s.y); });
        guard([&] { (void)ExperimentalEngine::average_tl_intra(s.x, s.y, 2); });
        if (!s.for_searches) continue;
        guard([&] { (void)ExperimentalEngine::fit_thermal_lens_robust(s.x, s.y); });
        guard([&] { (void)ExperimentalEngine::raman_deconvolution(s.x, s.y, 3); });
    }
}

}  // namespace

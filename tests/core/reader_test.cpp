// The data table and the file reader: text lines, workbooks, failures, the current table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "core/error.h"
#include "core/experimental_engine.h"
#include "core/io/sheet_reader.h"
#include "core/io/text_reader.h"

namespace {

using vx::DataTable;
using vx::ExperimentalEngine;
using Rows = std::vector<std::vector<double>>;

const std::string DATA = std::string(VX_TEST_DATA) + "/reader/";
const std::string PREFIX = "Falha na Extração de Dados: ";
const std::string NO_XY = "Arquivo sem dados (X,Y) extraíveis.";
const std::string NO_NUMBERS = "Nenhum dado numérico encontrado.";

Rows rows_of(const DataTable& t) {
    Rows out(static_cast<size_t>(t.n_rows()));
    for (int r = 0; r < t.n_rows(); ++r)
        for (int c = 0; c < t.n_columns(); ++c) out[r].push_back(t.columns[c][r]);
    return out;
}

std::string error_of(const std::string& path) {
    try {
        ExperimentalEngine::read_data_file(path);
    } catch (const vx::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// A scratch file removed at the end of the test.
struct TempFile {
    std::string path;
    TempFile(const std::string& name, const std::string& bytes)
        : path((std::filesystem::temp_directory_path() /
                ("vx_reader_" + std::to_string(::getpid()) + "_" + name))
                   .string()) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// ---- text lines ----------------------------------------------------------------------------

struct LineCase {
    const char* what;
    std::string text;
    Rows rows;
};

class TextLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TextLines, GiveTheExpectedRows) {
    const LineCase& c = GetParam();
    DataTable t = vx::io::parse_text(c.text);
    EXPECT_EQ(rows_of(t), c.rows) << c.what;
    ASSERT_EQ(t.names.size(), t.columns.size());
    for (size_t i = 0; i < t.names.size(); ++i)
        EXPECT_EQ(t.names[i], "Canal " + std::to_string(i + 1));
}

const double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Reader, TextLines,
    ::testing::Values(
        LineCase{"decimal comma, semicolon", "1,5;2,5", {{1.5, 2.5}}},
        LineCase{"decimal comma, tab", "1,5\t2,5", {{1.5, 2.5}}},
        LineCase{"comma between digits joins", "0.1,0.5\n7 8", {{7, 8}}},
        LineCase{"comma then blank separates", "0.1, 0.5", {{0.1, 0.5}}},
        LineCase{"semicolon separates", "0.1;0.5", {{0.1, 0.5}}},
        LineCase{"every comma between digits", "1,2,3 4", {{1.2, 4}}},
        LineCase{"units glued to numbers", "12V 3.5mA", {{12, 3.5}}},
        LineCase{"first number of a token", "3-4 7", {{3, 7}}},
        LineCase{"exponents", "1e-3 2.5E+04", {{0.001, 25000}}},
        LineCase{"incomplete exponent", "1e 2e+ 3E-x", {{1, 2, 3}}},
        LineCase{"signs and bare points", "-.5 +2 1. --5 +-6", {{-0.5, 2, 1, -5, -6}}},
        LineCase{"digits inside words", "T1 T2\nTempo Sinal\n3 4", {{1, 2}, {3, 4}}},
        LineCase{"comments", "#1 2\n   # 1 2\n\t#3 4\n5 6\n;#7 8", {{5, 6}, {7, 8}}},
        LineCase{
            "LF, CR LF and CR", "1 2\r\n3 4\r5 6\n\n7 8\r\n", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
        LineCase{"blank runs and trailing separators", "  1 \t\t 2 ;, \n", {{1, 2}}},
        LineCase{"overflow is infinite", "1e999 -1e999", {{INF, -INF}}},
        LineCase{"undecodable bytes dropped",
                 "1\xff"
                 "2 3\n\xe2\x82 4 5",
                 {{12, 3}, {4, 5}}},
        LineCase{"valid non-ASCII is a letter",
                 "1\xc3\xa9"
                 "2 7",
                 {{1, 7}}},
        LineCase{"Unicode blanks separate",
                 "1\xc2\xa0"
                 "2\n3\xe3\x80\x80"
                 "4",
                 {{1, 2}, {3, 4}}},
        // The typographic minus is a sign: read as positive it would flip the data silently.
        LineCase{"typographic minus",
                 "\xe2\x88\x92"
                 "1.5 2\xe2\x88\x92"
                 "3 1e\xe2\x88\x92"
                 "3",
                 {{-1.5, 2, 0.001}}},
        // A leading byte-order mark must not turn a first comment line into data.
        LineCase{"byte-order mark before a comment", "\xef\xbb\xbf# Amostra 1 2024\n1 2", {{1, 2}}},
        LineCase{"byte-order mark before data",
                 "\xef\xbb\xbf"
                 "1 2",
                 {{1, 2}}},
        LineCase{"modal width wins",
                 "1 2\n1 2\n1 2\n4 5 6\n1 2\n7 8 9",
                 {{1, 2}, {1, 2}, {1, 2}, {1, 2}}},
        LineCase{
            "tie goes to the first width", "1 2 3\n4 5\n6 7 8\n9 10", {{1, 2, 3}, {6, 7, 8}}}));

TEST(Reader, TenRowsOfTwoBeatFourRowsOfThree) {
    std::string text;
    for (int i = 0; i < 14; ++i)
        text += i % 3 == 2 && i < 12 ? "1 2 3\n" : std::to_string(i) + " 0\n";
    DataTable t = vx::io::parse_text(text);
    EXPECT_EQ(t.n_columns(), 2);
    EXPECT_EQ(t.n_rows(), 10);
}

TEST(Reader, LinesWithoutTwoNumbersGiveNoTable) {
    for (std::string text :
         {"", "\n\n  \r\n", "1\n2\n3\n", "Tempo Sinal\n# 1 2\n", "\xef\xbb\xbf"}) {
        try {
            vx::io::parse_text(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const vx::Error& e) {
            EXPECT_EQ(std::string(e.what()), NO_XY);
        }
    }
}

TEST(Reader, OverWideLineIsNoRow) {
    std::string wide;
    for (size_t i = 0; i <= vx::io::MAX_TEXT_COLUMNS; ++i) wide += "1 ";
    DataTable t = vx::io::parse_text(wide + "\n3 4\n" + wide + "\n5 6\n" + wide);
    EXPECT_EQ(rows_of(t), (Rows{{3, 4}, {5, 6}}));
}

TEST(Reader, ParsesExactlyAndWithoutTheLocale) {
    // Shortest round-trip texts come back as the same doubles, whatever the C locale says.
    std::setlocale(LC_ALL, "pt_BR.UTF-8");
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    DataTable t = vx::io::parse_text(
        "0.30000000000000004 2.2250738585072014e-308\n"
        "1.7976931348623157e308 5e-324\n");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(t.columns[0][0], 0.1 + 0.2);
    EXPECT_EQ(t.columns[1][0], std::numeric_limits<double>::min());
    EXPECT_EQ(t.columns[0][1], std::numeric_limits<double>::max());
    EXPECT_EQ(t.columns[1][1], std::numeric_limits<double>::denorm_min());
}

TEST(Reader, ConvertsEveryDecimalAsFastFloatDoes) {
    // The short-decimal fast path must round exactly like the correctly rounded conversion.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-30, 30), digits(1, 17);
    std::string text;
    std::vector<std::string> tokens;
    for (int i = 0; i < 20000; ++i) {
        double v = mant(rng) * std::pow(10.0, ex(rng));
        int d = digits(rng);
        std::string t = i % 3 == 0   ? fmt::format("{:.{}e}", v, d)
                        : i % 3 == 1 ? fmt::format("{:.{}f}", v, std::min(d, 25))
                                     : fmt::format("{:.{}g}", v, d);
        tokens.push_back(t);
        text += t + (i % 2 ? "\n" : "\t");
    }
    DataTable t = vx::io::parse_text(text);
    ASSERT_EQ(t.n_rows(), 10000);
    for (int i = 0; i < 20000; ++i) {
        double expected;
        const std::string& tok = tokens[i];
        fast_float::from_chars(tok.data(), tok.data() + tok.size(), expected);
        ASSERT_EQ(t.columns[i % 2][i / 2], expected) << tok;
    }
}

TEST(Reader, ThreadedStretchesGiveTheSameTable) {
    // Line ends of every kind, comments, widths that change and a modal tie decided by the
    // first occurrence, cut at many places.
    std::string text = "\xef\xbb\xbf# cabeçalho 1 2\r\n";
    for (int i = 0; i < 3000; ++i) {
        const char* ends[] = {"\n", "\r\n", "\r"};
        text +=
            i % 7 == 0 ? fmt::format("{} {} {}", i, i + 1, i + 2) : fmt::format("{},5;{}e-3", i, i);
        text += ends[i % 3];
        if (i % 11 == 0) text += "  # 9 9\n\n";
    }
    DataTable one = vx::io::parse_text(text, 1);
    for (unsigned parts : {2u, 3u, 7u, 64u}) {
        DataTable many = vx::io::parse_text(text, parts);
        EXPECT_EQ(rows_of(many), rows_of(one)) << parts;
    }
    EXPECT_EQ(one.n_columns(), 2);
    std::string tie;
    for (int i = 0; i < 400; ++i) tie += i < 200 ? "1 2 3\n" : "4 5\n";
    EXPECT_EQ(vx::io::parse_text(tie, 5).n_columns(), 3);
}

// ---- files ---------------------------------------------------------------------------------

TEST(Reader, TextFixtures) {
    struct Case {
        const char* file;
        Rows rows;
    } cases[] = {
        {"decimal_comma.csv", {{0, 1.25}, {0.5, 1.5}, {1.0, -2.75e-3}}},
        {"bom_comment.txt", {{0.5, 10}, {1.5, 20}, {2.5, 30}}},
        {"line_endings_utf8.txt", {{1, 2}, {3, 4}, {5, 6}, {78, 9}, {-1.5, 2}}},
        {"mixed_widths.dat", {{2, 20}, {3, 30}, {5, 50}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows_of(ExperimentalEngine::read_data_file(DATA + c.file)), c.rows) << c.file;
}

TEST(Reader, Workbooks) {
    struct Case {
        const char* file;
        Rows rows;
    } cases[] = {
        // header, "2.750,5", a date, a hole and a boolean drop their rows; "1,5" is 1.5
        {"openpyxl.xlsx",
         {{0, 1.25, 10}, {0.1, 0.3, 11}, {1.5, 2.5e-7, 12}, {-1e300, 123456789.1234568, 16}}},
        {"pandas.xlsx", {{0, 1, 0.5}, {1, 2, -0.25}, {2, 3, 1e-12}, {3, 4, 7}}},
        {"one_column.xlsx", {{3.5}, {1.5}, {2.5}}},
        // the double stored in the file comes back bit for bit
        {"legacy.xls", {{0, 1.25}, {0.1, 0.30000000000000004}, {1.5, 2.5e-7}, {42, -7.5}}},
        // relative targets, chart sheet first, rich text, cells without references, an empty
        // styled column, custom and built-in date formats, an error cell, formula results
        {"relative.xlsx", {{400.5, 1.5e-3}, {0.75, 2.25}, {401, 12.5}, {801, 0.003}}},
        // written by LibreOffice Calc: header, a sample name and a hole drop their rows
        {"libreoffice.xlsx",
         {{0, 1.25, 10}, {0.1, 0.3, 11}, {1.5, 2.5e-7, 12}, {1e300, 123456.5, 16}}},
        {"libreoffice.xls",
         {{0, 1.25, 10}, {0.1, 0.3, 11}, {1.5, 2.5e-7, 12}, {1e300, 123456.5, 16}}},
    };
    for (const auto& c : cases) {
        DataTable t = ExperimentalEngine::read_data_file(DATA + c.file);
        EXPECT_EQ(rows_of(t), c.rows) << c.file;
        EXPECT_EQ(t.names.front(), "Canal 1");
    }
}

TEST(Reader, ExamplesOpen) {
    const std::string ex = std::string(VX_EXAMPLES) + "/";
    struct Case {
        const char* file;
        int rows, cols;
    } cases[] = {
        {"tl_chopper.txt", 20480, 2}, {"raman_spectrum.csv", 901, 2}, {"samples.xlsx", 8, 3}};
    for (const auto& c : cases) {
        DataTable t = ExperimentalEngine::read_data_file(ex + c.file);
        EXPECT_EQ(t.n_rows(), c.rows) << c.file;
        EXPECT_EQ(t.n_columns(), c.cols) << c.file;
    }
}

TEST(Reader, CellTextRule) {
    double v;
    EXPECT_TRUE(vx::io::parse_cell_text(" 1,5 ", v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(vx::io::parse_cell_text("+2e3", v));
    EXPECT_EQ(v, 2000);
    for (const char* bad : {"2.750,5", "1,5 mA", "", " ", "+-1", "nan", "0x10", "1 2"})
        EXPECT_FALSE(vx::io::parse_cell_text(bad, v)) << bad;
}

TEST(Reader, FailuresCarryOneMessage) {
    const std::string missing = DATA + "no_such_file.txt";
    EXPECT_EQ(error_of(missing), PREFIX + "Arquivo não encontrado: '" + missing + "'");
    EXPECT_EQ(error_of(DATA + "no_such_file.xls").rfind(PREFIX + "Arquivo não encontrado", 0), 0u);
    EXPECT_EQ(error_of(DATA + "no_such_file.XLSX").rfind(PREFIX + "Arquivo não encontrado", 0),
              0u);
    EXPECT_EQ(error_of(DATA), PREFIX + "É uma pasta, não um arquivo: '" + DATA + "'");
    EXPECT_EQ(error_of(DATA + "one_per_line.txt"), PREFIX + NO_XY);
    EXPECT_EQ(error_of(DATA + "names.xlsx"), PREFIX + NO_NUMBERS);

    TempFile empty("empty.txt", "");
    EXPECT_EQ(error_of(empty.path), PREFIX + NO_XY);
    TempFile empty_book("empty.xlsx", "");
    TempFile text_as_xls("text.xls", "1 2\n3 4\n");
    std::ifstream book(DATA + "pandas.xlsx", std::ios::binary);
    TempFile book_as_xls("book.xls", std::string(std::istreambuf_iterator<char>(book), {}));
    // damaged_sst.xls makes the .xls library read outside its buffers; it must come back as
    // an error, not take the process down.
    for (const std::string& path :
         {DATA + "not_a_workbook.xlsx", DATA + "truncated.xls", DATA + "damaged_sst.xls",
          empty_book.path, text_as_xls.path, book_as_xls.path}) {
        std::string e = error_of(path);
        EXPECT_EQ(e.rfind(PREFIX, 0), 0u) << path << ": " << e;
        EXPECT_GT(e.size(), PREFIX.size() + 5) << path;
    }
}

TEST(Reader, HostileTextNeverCrashes) {
    // Random bytes: whatever numbers they hold, the result is a proper table or the error.
    std::string e = error_of(DATA + "binary.bin");
    if (e != "(no error)") EXPECT_EQ(e.rfind(PREFIX, 0), 0u) << e;

    // One token of 8 million digits, and 50 MB of separated numbers on one line.
    TempFile digits("digits.txt", std::string(8u << 20, '7'));
    EXPECT_EQ(error_of(digits.path), PREFIX + NO_XY);
    std::string numbers;
    numbers.reserve(50u << 20);
    while (numbers.size() < (50u << 20)) numbers += "1,5;";
    TempFile line("line.txt", numbers);
    EXPECT_EQ(error_of(line.path), PREFIX + NO_XY);
}

// ---- the current table ---------------------------------------------------------------------

TEST(Reader, LoadFileInstallsAndFailuresKeepTheTable) {
    ExperimentalEngine engine;
    EXPECT_FALSE(engine.df().has_value());
    EXPECT_THROW(engine.get_data_xy("Canal 1", "Canal 2"), vx::Error);

    TempFile a("a.dat", "3 30\n1 10\n2 20\n");
    EXPECT_EQ(engine.load_file(a.path), (std::vector<std::string>{"Canal 1", "Canal 2"}));
    auto [x, y] = engine.get_data_xy("Canal 1", "Canal 2");
    EXPECT_EQ(std::vector<double>(x.begin(), x.end()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(std::vector<double>(y.begin(), y.end()), (std::vector<double>{10, 20, 30}));

    // A failed load and a side read leave the current table alone.
    EXPECT_THROW(engine.load_file(DATA + "one_per_line.txt"), vx::Error);
    EXPECT_THROW(engine.load_file(DATA + "missing.xlsx"), vx::Error);
    DataTable side = ExperimentalEngine::read_data_file(DATA + "mixed_widths.dat");
    EXPECT_EQ(ExperimentalEngine::column_at(side, 1)[0], 20);
    auto [x2, y2] = engine.get_data_xy("Canal 2", "Canal 2");
    EXPECT_EQ(x2[0], 10);
    EXPECT_EQ(y2[2], 30);

    for (auto [cx, cy] :
         {std::pair{"Canal 3", "Canal 1"}, {"Canal 1", "canal 2"}, {"", "Canal 1"}}) {
        try {
            engine.get_data_xy(cx, cy);
            ADD_FAILURE() << cx << " " << cy;
        } catch (const vx::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Colunas inválidas ou arquivo não carregado.");
        }
    }
    EXPECT_THROW(ExperimentalEngine::column_at(side, 2), vx::Error);
    EXPECT_THROW(ExperimentalEngine::column_at(side, -1), vx::Error);

    // A later load replaces the table whole.
    EXPECT_EQ(engine.load_file(DATA + "one_column.xlsx"), (std::vector<std::string>{"Canal 1"}));
    EXPECT_THROW(engine.get_data_xy("Canal 1", "Canal 2"), vx::Error);
}

TEST(Reader, SeriesSortedByXWithYCarried) {
    ExperimentalEngine engine;
    TempFile f("sort.txt", "5 50 0\n-1 -10 1\n3 30 2\n3 31 3\nx 0 4\n0 0 5\n");
    engine.load_file(f.path);
    auto [x, y] = engine.get_data_xy("Canal 1", "Canal 3");
    EXPECT_EQ(std::vector<double>(x.begin(), x.end()), (std::vector<double>{-1, 0, 3, 3, 5}));
    EXPECT_EQ(std::vector<double>(y.begin(), y.end()), (std::vector<double>{1, 5, 2, 3, 0}));
    // the table itself keeps file order
    EXPECT_EQ(ExperimentalEngine::column_at(*engine.df(), 0)[0], 5);
}

}  // namespace

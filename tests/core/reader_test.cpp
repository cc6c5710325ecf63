// The data table and the file reader: text lines, workbooks, failures, the current table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "core/io/sheet_reader.h"
#include "core/io/text_internal.h"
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
        // Point decimals beside a comma between digits: the commas separate fields (read as
        // a decimal comma, "0.1,0.5" would be the single number 0.1 and its row lost).
        LineCase{"point decimals make commas separators", "0.1,0.5\n7 8", {{0.1, 0.5}, {7, 8}}},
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
    for (std::string text : {"", "\n\n  \r\n", "5\n", "Tempo Sinal\n# 1 2\n", "\xef\xbb\xbf"}) {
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

TEST(Reader, RowsOfEveryDensityKeepTheirValuesAndTheHeader) {
    // Rows of every length, blocks broken by comments and blank lines (each break moves the
    // rows off the slots their line numbers give them), the header read back from the text.
    std::string text = "Tempo\tSinal\n";
    Rows expected;
    for (int i = 0; i < 400; ++i) {
        const bool dense = (i / 40) % 2 == 1;
        const std::string a = dense ? std::to_string(i % 10) : fmt::format("{}.000001", i);
        const std::string b = dense ? "7" : fmt::format("-{}.25e-1", i);
        text += a + (dense ? " " : "\t") + b + (i % 60 == 0 ? "\n# nota 1 2\n\n" : "\n");
        expected.push_back({std::strtod(a.c_str(), nullptr), std::strtod(b.c_str(), nullptr)});
    }
    for (unsigned parts : {1u, 2u, 5u, 16u}) {
        DataTable t = vx::io::parse_text(text, parts);
        EXPECT_EQ(rows_of(t), expected) << parts;
        EXPECT_EQ(t.headers, (std::vector<std::string>{"Tempo", "Sinal"})) << parts;
    }
}

TEST(Reader, CancelledReadThrowsCancelled) {
    vx::Progress progress;
    progress.cancel();
    TempFile file("cancel.txt", "1 2\n3 4\n");
    EXPECT_THROW(vx::io::parse_text("1 2\n3 4\n", 0, &progress), vx::Cancelled);
    EXPECT_THROW(ExperimentalEngine::read_data_file(file.path, &progress), vx::Cancelled);
    EXPECT_EQ(ExperimentalEngine::read_data_file(file.path).n_rows(), 2);
}

TEST(Reader, LargeFilesReadInPiecesGiveTheSameTable) {
    // Past the size read on several threads: a header, CR LF and LF lines, a settings footer,
    // pieces cut anywhere. The table, its header names and the summary equal one plain pass.
    std::string text = "Tempo (s)\tSinal (V)\r\n";
    text.reserve(size_t{24} << 20);
    for (int i = 0; text.size() < (size_t{20} << 20); ++i)
        text += fmt::format("{}.{:03d}\t{}{}", i / 1000, i % 1000, (i * 7919LL) % 100003 - 50000,
                            i % 3 ? "\n" : "\r\n");
    text += "Configuração\nGanho 10 dB\nFiltro 3 30\n";
    TempFile big("big.txt", text);
    DataTable from_file = ExperimentalEngine::read_data_file(big.path);
    DataTable one = vx::io::parse_text(text, 1);
    EXPECT_EQ(rows_of(from_file), rows_of(one));
    EXPECT_EQ(from_file.headers, (std::vector<std::string>{"Tempo (s)", "Sinal (V)"}));
    EXPECT_EQ(vx::io::read_summary(from_file), vx::io::read_summary(one));
    EXPECT_EQ(from_file.report.outside_block, 1u);  // "Filtro 3 30"
    EXPECT_EQ(from_file.columns[1][1], 7919 - 50000);
}

// Where the first lines mislead the guess of the table's width and first row, the rows are
// copied into place: the table is the one the lines give, cut in any number of stretches.
TEST(Reader, MisleadingFirstLinesGiveTheSameTable) {
    auto rows = [](int from, int n, int width) {
        std::string t;
        for (int i = from; i < from + n; ++i) {
            for (int j = 0; j < width; ++j) t += fmt::format("{}{}.5", j ? "\t" : "", i * 10 + j);
            t += "\n";
        }
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
        int first, n_rows, width;  // the table: rows first, first + 1, … of rows()
    } cases[] = {
        {"a settings block of another width first",
         "Ajustes\n" + rows(0, 12, 3) + "Dados\n" + rows(100, 40, 2), 100, 40, 2},
        {"a shorter block of the same width first",
         rows(0, 9, 2) + "Fim do bloco\n" + rows(50, 30, 2), 50, 30, 2},
        {"rows of the width before a run of another",
         rows(0, 3, 2) + rows(10, 9, 3) + rows(3, 30, 2), 0, 33, 2},
        {"one value per line after a table header",
         "x y\n" + rows(0, 9, 2) + "n\n" + rows(20, 40, 1), 20, 40, 1},
    };
    for (const Case& c : cases) {
        Rows expected;
        for (int i = c.first; i < c.first + c.n_rows; ++i) {
            expected.emplace_back();
            if (c.width == 1) expected.back().push_back(i - c.first);
            for (int j = 0; j < c.width; ++j) expected.back().push_back(i * 10 + j + 0.5);
        }
        // the third case: rows 0..2 then 3..32 are one table
        for (unsigned parts : {1u, 2u, 7u})
            EXPECT_EQ(rows_of(vx::io::parse_text(c.text, parts)), expected)
                << c.what << " " << parts;
    }
}

// A file read in pieces (each stretch in its own small buffer) gives the table, header names
// and summary of the same bytes parsed whole, wherever the pieces cut: inside CR LF pairs,
// inside lines longer than what is read past a piece, inside a header line.
TEST(Reader, FileReadInPiecesGivesTheTableOfItsBytes) {
    std::string text =
        "# Amostra 7, 25 \xc2\xb0"
        "C\r\nTempo (\xc2\xb5s);Sinal (V)\r\n";
    for (int i = 0; i < 3000; ++i) {
        text += fmt::format("{},{:03d};{}", i / 7, i % 1000, (i * 37) % 1001 - 500);
        text += i % 5 == 0 ? "\r\n" : i % 5 == 1 ? "\r" : "\n";
        if (i == 1500) text += std::string(9000, ' ') + "# " + std::string(9000, '9') + "\n\n";
    }
    text += "Fim;1;2;3\n";
    TempFile file("pieces.txt", text);
    const DataTable whole = vx::io::parse_text(text, 1);
    ASSERT_EQ(whole.n_rows(), 3000);
    for (size_t piece : {size_t{3}, size_t{7}, size_t{100}, size_t{5000}, size_t{1} << 20}) {
        SCOPED_TRACE(piece);
        std::optional<DataTable> t = vx::io::text::_read_in_pieces(file.path, piece, nullptr);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(rows_of(*t), rows_of(whole));
        EXPECT_EQ(t->headers, (std::vector<std::string>{"Tempo (\xc2\xb5s)", "Sinal (V)"}));
        EXPECT_EQ(vx::io::read_summary(*t), vx::io::read_summary(whole));
    }
    // Bytes that decode to something else (a no-break space far down) are left to the reader
    // of whole files, which decodes them first; so is a UTF-16 file.
    TempFile spaced("spaced.txt", text +
                                      "1,5\xc2\xa0"
                                      "2\n");
    EXPECT_FALSE(vx::io::text::_read_in_pieces(spaced.path, 64, nullptr).has_value());
    EXPECT_EQ(rows_of(ExperimentalEngine::read_data_file(spaced.path)).size(), 3001u);
}

// A header line holding a long number with a decimal comma keeps its text as the file has it.
TEST(Reader, HeaderNamesKeepTheFilesText) {
    DataTable t = vx::io::parse_text("Tempo;Ganho 1,23456789012345678901\n1;2\n3;4\n");
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Tempo", "Ganho 1,23456789012345678901"}));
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

// Exports of real instruments: the separator and the decimal mark decided per file, header
// and footer blocks left out, the header's names offered, and the user told what happened.
TEST(Reader, InstrumentExports) {
    struct Case {
        const char* file;
        size_t n_rows;
        Rows some_rows;  // the first rows, then the last one
        std::vector<std::string> headers;
        std::string summary;
    } cases[] = {
        // "220,265.7064209,": read with decimal commas, every data row was lost and the method
        // log's dates plotted instead
        {"fluorimeter_trailing_comma.csv",
         12,
         {{220, 265.7064209}, {221, 268.7564209}, {231, 293.7564209}},
         {"Wavelength (nm)", "Intensity (a.u.)"},
         "12 linhas lidas; 3 linhas de texto ignoradas; 6 linhas de cabeçalho ou rodapé "
         "ignoradas; separador: vírgula, decimal: ponto"},
        // only the rows with a negative absorbance used to survive
        {"absorbance.csv",
         6,
         {{800.0117798, 0.0007435115986},
          {799.0095215, -0.0001537247},
          {795.0004883, 0.0016554912}},
         {"Wavelength", "Abs"},
         "6 linhas lidas; 2 linhas de texto ignoradas; separador: vírgula, decimal: ponto"},
        // settings after the data: "Center wavenumber 999.96 cm-1" right after the last row,
        // "Binning 1 1" and "ROI 20 80" further down, are no points of the spectrum
        {"raman_settings_footer.txt",
         10,
         {{500, 1200}, {600, 1237.5}, {1400, 1537.5}},
         {"Raman Shift (cm-1)", "Intensity (counts)"},
         "10 linhas lidas; 5 linhas de texto ignoradas; 3 linhas de cabeçalho ou rodapé "
         "ignoradas; separador: tabulação, decimal: ponto"},
        {"semicolon_decimal_comma.csv",
         4,
         {{0, 1.25, -2.5e-3}, {0.125, 1.375, -1.25e-3}, {0.375, -0.625, 100}},
         {"Tempo (s)", "Sinal (V)", "Referência (V)"},
         "4 linhas lidas; 1 linha de texto ignorada; separador: ponto e vírgula, decimal: "
         "vírgula"},
        // a title row, a row of names and a row of units
        {"title_units.txt",
         4,
         {{400, 0.125}, {401, 0.131}, {403, 0.152}},
         {"Comprimento de onda (nm)", "Absorbancia (u.a.)"},
         "4 linhas lidas; 3 linhas de texto ignoradas; separador: tabulação, decimal: ponto"},
        // blank lines do not make a second block a footer: both scans stay, as before
        {"two_blocks.dat",
         6,
         {{0, 1}, {1, 1.5}, {2, 2.4}},
         {},
         "6 linhas lidas; 1 linha de texto ignorada; separador: espaço, decimal: ponto"},
        // one value per line: the sample index is X
        {"one_column.txt",
         5,
         {{0, 120}, {1, 98}, {4, 50}},
         {"índice da amostra", "Counts"},
         "5 linhas lidas (uma coluna: X é o índice da amostra); 1 linha de texto ignorada"},
        {"one_per_line.txt",
         4,
         {{0, 1}, {1, 2}, {3, 4}},
         {"índice da amostra", ""},
         "4 linhas lidas (uma coluna: X é o índice da amostra)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DataTable t = ExperimentalEngine::read_data_file(DATA + c.file);
        Rows rows = rows_of(t);
        ASSERT_EQ(rows.size(), c.n_rows);
        Rows some(rows.begin(), rows.begin() + long(c.some_rows.size() - 1));
        some.push_back(rows.back());
        EXPECT_EQ(some, c.some_rows);
        EXPECT_EQ(t.headers, c.headers);
        EXPECT_EQ(vx::io::read_summary(t), c.summary);
        for (size_t i = 0; i < t.names.size(); ++i)
            EXPECT_EQ(t.names[i], "Canal " + std::to_string(i + 1));  // what projects store
    }
}

// The separator and decimal decision on small texts, and the blocks a file is cut into.
TEST(Reader, DecisionsAndBlocks) {
    struct Case {
        const char* what;
        std::string text;
        Rows rows;
    } cases[] = {
        {"commas separate point decimals", "1.5,2.5\n3.25,-4\n", {{1.5, 2.5}, {3.25, -4}}},
        {"a thousands point is not guessed", "0,5;1,5\n1.234,5;2\n", {{0.5, 1.5}, {1.234, 2}}},
        {"decimal commas between blanks", "1,5 2,5\n3,5 4,5\n", {{1.5, 2.5}, {3.5, 4.5}}},
        {"no clue keeps the decimal comma", "1,2,3 4\n", {{1.2, 4}}},
        {"one clue line is outvoted",
         "1,5;2,5\n3,5;4,5\n0.5,1.5 9\n",
         {{1.5, 2.5}, {3.5, 4.5}, {0.5, 9}}},
        {"a title row with two numbers is a header",
         "Amostra 3 corrida 2\nx y\n1 2\n3 4\n5 6\n",
         {{1, 2}, {3, 4}, {5, 6}}},
        {"a text line splits off a smaller block",
         "1 2\n3 4\n5 6\nFim\n7 8\n",
         {{1, 2}, {3, 4}, {5, 6}}},
        {"blocks of equal size both stay",
         "A\n1 2\n3 4\nB\n5 6\n7 8\n",
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
        {"a lone value does not split a block", "1 2\n3\n5 6\n7 8\n", {{1, 2}, {5, 6}, {7, 8}}},
        {"a flagged row inside a block stays", "1 2\n3 4 ok\n5 6\n", {{1, 2}, {3, 4}, {5, 6}}},
        {"one column beats a stray pair",
         "Amostra 3, passo 10\n1e-3\n2e-3\n4e-3\n",
         {{0, 1e-3}, {1, 2e-3}, {2, 4e-3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows_of(vx::io::parse_text(c.text)), c.rows) << c.what;
        for (unsigned parts : {2u, 5u})
            EXPECT_EQ(rows_of(vx::io::parse_text(c.text, parts)), c.rows) << c.what << parts;
    }
}

// Texts decided from all their lines are read in one pass, which gathers the separator and
// decimal clues while it parses and lays its slots out at the first plain row. Its table,
// header names and summary are those of the read that decides first and then parses.
TEST(Reader, OnePassReadsAsDecidingFirst) {
    // Lines are repeated: the last 17 bytes of a text are always read the long way.
    auto times = [](const std::string& lines, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += lines;
        return t;
    };
    std::string rows_tab, rows_csv, wide;
    for (int i = 0; i < 300; ++i) {
        rows_tab += fmt::format("{:.6g}\t{:.6g}\n", 200 + i * 1.0008, 80 + (i * 37) % 101 * 0.01);
        rows_csv += fmt::format("{}.25,{}.5\n", i, -i);
    }
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 70; ++j) wide += fmt::format("{}{}", j ? " " : "", i * 100 + j);
        wide += "\n";
    }
    struct Case {
        const char* what;
        std::string text;
        char separator, decimal;
    } cases[] = {
        {"tabs and points under a header", "Tempo\tSinal\n" + rows_tab, '\t', '.'},
        {"commas between point decimals", rows_csv, ',', '.'},
        {"a header of commas over tab rows", "a,b\n" + rows_tab, '\t', '.'},
        {"decimal commas and semicolons", times("0,5;1,5\n1.234,5;2\n2,5;3\n", 10), ';', ','},
        {"decimal commas beside point rows", times("1,5\t2\n3,5\t4\n5.5\t6\n", 10), '\t', ','},
        {"trailing tabs are trimmed", times("1 2\t\n3 4\t\n5 6\t \n", 10), ' ', 0},
        {"a trailing semicolon keeps the blanks before it", times("1\t2 \t;\n3;4 \t\n", 10), ';',
         0},
        {"leading blanks, CR ends and CR CR LF", times("  1.5\t2\r 3.5\t4\r\r\n5.5\t6\r", 10), '\t',
         '.'},
        {"a settings row before the table", "Laser 532 nm 100 mW\n1 2 3\n" + rows_tab + "Fim 1 2\n",
         '\t', '.'},
        {"the first plain row is of another width", "1 2 3\n4 5 6\n" + rows_tab, '\t', '.'},
        {"one value per line", "n\n" + times("1.5\n2.5\n3.5\n", 10), 0, '.'},
        {"rows of more than 64 values", "canais\n" + wide, ' ', 0},
        {"exponents, signs and long numbers",
         times("1e-3\t+2E+5\n-.5\t12345678901234567890\n7\t1.5e400\n-2\t+3.25\n", 5), '\t', '.'},
        {"comments and blank lines inside the block",
         times("# a, b\n1.5 2\n\n# 3,5 4\n3.5 4\n   \n5.5 6\n", 5), ' ', '.'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DataTable one = vx::io::parse_text(c.text);
        const DataTable deciding_first = vx::io::parse_text(c.text, 1);
        EXPECT_EQ(rows_of(one), rows_of(deciding_first));
        EXPECT_EQ(one.headers, deciding_first.headers);
        EXPECT_EQ(vx::io::read_summary(one), vx::io::read_summary(deciding_first));
        EXPECT_EQ(one.report.separator, c.separator);
        EXPECT_EQ(one.report.decimal, c.decimal);
    }
}

// Small files are read into a buffer the thread keeps, and their rows into slots it keeps: a
// file read after a longer one, or after one that had to be decoded, holds nothing of it.
TEST(Reader, SmallFilesReadOneAfterAnother) {
    std::string longer = "x\ty\n", utf16 = "\xff\xfe";
    for (int i = 0; i < 2000; ++i) longer += fmt::format("{}\t{}.5\n", i, 2 * i);
    for (char ch : std::string("1;2\n3;4\n")) utf16 += std::string{ch, '\0'};
    TempFile a("longer.txt", longer), b("shorter.txt", "7 8\n9 10"), c("utf16.txt", utf16);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ExperimentalEngine::read_data_file(a.path).n_rows(), 2000);
        EXPECT_EQ(rows_of(ExperimentalEngine::read_data_file(b.path)), (Rows{{7, 8}, {9, 10}}));
        EXPECT_EQ(rows_of(ExperimentalEngine::read_data_file(c.path)), (Rows{{1, 2}, {3, 4}}));
    }
    const DataTable t = ExperimentalEngine::read_data_file(a.path);
    EXPECT_EQ(t.columns[1][1999], 3998.5);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"x", "y"}));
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

// Delimited lines stored as text cells (an export opened where the list separator differs,
// then saved as a workbook) read with the workbook's own separator and decimal mark.
TEST(Reader, WorkbookTextCellsOfDelimitedLines) {
    struct Case {
        const char* file;
        Rows rows;
        std::vector<std::string> headers;
        std::string summary;
    } cases[] = {
        {"pasted_csv_lines.xlsx",
         {{220, 265.7064209}, {221, 268.7564209}, {222, -1.5}, {223, 271.25}},
         {"Wavelength (nm)", "Intensity (a.u.)"},
         "4 linhas lidas; 4 linhas incompletas ou com texto ignoradas; separador: vírgula, "
         "decimal: ponto"},
        {"pasted_semicolon_lines.xlsx",
         {{0.5, 1.25, 7}, {1, -2.5e-3, 8}, {1.5, 3, 9}},
         {"Tempo", "Sinal", "Ref"},
         "3 linhas lidas; 1 linha incompleta ou com texto ignorada; separador: ponto e vírgula, "
         "decimal: vírgula"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DataTable t = ExperimentalEngine::read_data_file(DATA + c.file);
        EXPECT_EQ(rows_of(t), c.rows);
        EXPECT_EQ(t.headers, c.headers);
        EXPECT_EQ(vx::io::read_summary(t), c.summary);
    }
    // Workbooks of plain cells say nothing of separators.
    EXPECT_EQ(vx::io::read_summary(ExperimentalEngine::read_data_file(DATA + "pandas.xlsx")),
              "4 linhas lidas; 1 linha incompleta ou com texto ignorada");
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
    EXPECT_EQ(error_of(DATA + "no_such_file.XLSX").rfind(PREFIX + "Arquivo não encontrado", 0), 0u);
    EXPECT_EQ(error_of(DATA), PREFIX + "É uma pasta, não um arquivo: '" + DATA + "'");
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
    if (e != "(no error)") {
        EXPECT_EQ(e.rfind(PREFIX, 0), 0u) << e;
    }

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
    EXPECT_THROW(engine.load_file(DATA + "names.xlsx"), vx::Error);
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

// The written forms of result rows: every cell under its column, rows in their order, the same
// text whether it is set on all threads or on one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/rows.h"
#include "numeric/parallel.h"

namespace {

using vx::cli::Row;

// Rows as a run over many files gives them: most alike, some failed (other columns, texts that
// need quotes), some with their columns in another order, one with a column of its own; more
// rows than one block of the writers holds.
std::vector<Row> mixed_rows() {
    std::vector<Row> rows;
    for (int k = 0; k < 200; ++k) {
        Row r;
        r.set("arquivo", "f" + std::to_string(k) + ".txt");
        if (k % 7 == 3) {
            r.set("status", std::string("erro"))
                .set("mensagem", "linha " + std::to_string(k) + ": \"x\", y\nz");
        } else if (k % 11 == 5) {
            r.set("b", 0.1 * k)
                .set("a", static_cast<long long>(k))
                .set("status", std::string("ok"));
        } else {
            r.set("a", static_cast<long long>(k))
                .set("b", k == 20 ? std::numeric_limits<double>::quiet_NaN() : 1.0 / (k + 1))
                .set("status", std::string("ok"));
        }
        if (k == 150) r.set("extra", std::string("só aqui"));
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string serial(const std::vector<Row>& rows, bool json) {
    std::string text;
    // Inside an item of a loop, the writers' own loop runs on this thread alone.
    vx::numeric::parallel_for(
        1, [&](size_t) { text = json ? vx::cli::json_lines_text(rows) : vx::cli::csv_text(rows); });
    return text;
}

TEST(CliRows, CsvKeepsEveryCellUnderItsColumnAndTheRowsInOrder) {
    const std::vector<Row> rows = mixed_rows();
    const std::string text = vx::cli::csv_text(rows);
    EXPECT_EQ(text, serial(rows, false));
    EXPECT_EQ(text.substr(0, text.find('\n')), "arquivo,a,b,status,mensagem,extra");

    const std::vector<Row> back = vx::cli::read_csv(text);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        size_t written = 0;
        for (const auto& [key, value] : rows[k].cells()) {
            const std::string want = vx::cli::csv_field(value);
            const vx::cli::Value* got = back[k].get(key);
            if (want.empty()) {
                EXPECT_EQ(got, nullptr) << "row " << k << " " << key;
                continue;
            }
            ++written;
            ASSERT_NE(got, nullptr) << "row " << k << " " << key;
            // Texts come back unquoted; numbers as written.
            const std::string plain =
                std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : want;
            EXPECT_EQ(vx::cli::text_of(*got), plain) << "row " << k << " " << key;
        }
        EXPECT_EQ(back[k].cells().size(), written) << "row " << k;
    }
}

TEST(CliRows, JsonLinesGiveOneObjectPerRowWithItsColumnsInOrder) {
    const std::vector<Row> rows = mixed_rows();
    const std::string text = vx::cli::json_lines_text(rows);
    EXPECT_EQ(text, serial(rows, true));
    std::istringstream in(text);
    size_t k = 0;
    for (std::string line; std::getline(in, line); ++k) {
        ASSERT_LT(k, rows.size());
        const auto j = nlohmann::ordered_json::parse(line);
        ASSERT_EQ(j.size(), rows[k].cells().size()) << line;
        size_t c = 0;
        for (const auto& [key, value] : j.items()) {
            const auto& [want_key, want] = rows[k].cells()[c++];
            EXPECT_EQ(key, want_key);
            if (const double* d = std::get_if<double>(&want)) {
                if (std::isnan(*d))
                    EXPECT_TRUE(value.is_null()) << line;
                else
                    EXPECT_EQ(value.get<double>(), *d) << line;
            } else if (const long long* i = std::get_if<long long>(&want)) {
                EXPECT_EQ(value.get<long long>(), *i);
            } else {
                EXPECT_EQ(value.get<std::string>(), std::get<std::string>(want));
            }
        }
    }
    EXPECT_EQ(k, rows.size());
}

}  // namespace

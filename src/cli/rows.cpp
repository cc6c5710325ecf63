/*
 * Holds result rows as ordered name and value cells, writes them as CSV or JSON lines, and reads
 * CSV back. Both writers hand a per-row formatter to in_blocks(), which fills separate blocks of
 * text in parallel and joins them in row order. csv_text() must first settle the whole header on
 * the calling thread, because every row is laid out against it. read_csv() undoes the quoting but
 * not the types: its cells are all texts.
 */
#include "cli/rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "base/error.h"
#include "numeric/parallel.h"

namespace vx::cli {

// An existing key gets the new value in its old place, so overwriting never moves a column.
Row& Row::set(const std::string& key, Value v) {
    for (auto& [k, old] : cells_)
        if (k == key) {
            old = std::move(v);
            return *this;
        }
    cells_.emplace_back(key, std::move(v));
    return *this;
}

// The pointer leads into the row's own storage: a later set() that adds a cell may leave it
// dangling.
const Value* Row::get(const std::string& key) const {
    for (const auto& [k, v] : cells_)
        if (k == key) return &v;
    return nullptr;
}

namespace {

bool needs_quotes(const std::string& s, char separator) {
    for (char c : s)
        if (c == '"' || c == '\r' || c == '\n' || c == separator) return true;
    return false;
}

void append_csv_field(std::string& out, const Value& v, char separator) {
    if (const double* d = std::get_if<double>(&v)) {
        // NaN and infinities write nothing, which gives an empty field that read_csv() later
        // leaves out of its row.
        if (std::isfinite(*d)) fmt::format_to(std::back_inserter(out), "{}", *d);
        return;
    }
    if (const long long* i = std::get_if<long long>(&v)) {
        fmt::format_to(std::back_inserter(out), "{}", *i);
        return;
    }
    const std::string& s = std::get<std::string>(v);
    if (!needs_quotes(s, separator)) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// format(text, row) appends one row's text; blocks of rows are set on the pool's threads and
// joined in row order after `head`.
template <class Format>
std::string in_blocks(const std::vector<Row>& rows, std::string head, Format format) {
    constexpr size_t kRows = 32;
    // Rounds up so that a partial block counts: 70 rows make 3 blocks, the last holding rows 64 to
    // 69.
    const size_t blocks = (rows.size() + kRows - 1) / kRows;
    std::vector<std::string> text(blocks);
    // Each block appends only to its own string, so no lock is needed; a formatter must only read
    // what it shares with other blocks.
    numeric::parallel_for(blocks, [&](size_t b) {
        const size_t end = std::min(rows.size(), (b + 1) * kRows);
        for (size_t i = b * kRows; i < end; ++i) format(text[b], rows[i]);
    });
    size_t size = head.size();
    for (const std::string& t : text) size += t.size();
    head.reserve(size);
    for (const std::string& t : text) head += t;
    return head;
}

}  // namespace

std::string csv_field(const Value& v, char separator) {
    std::string s;
    append_csv_field(s, v, separator);
    return s;
}

std::string text_of(const Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) return *s;
    return csv_field(v);
}

std::string csv_text(const std::vector<Row>& rows, char separator) {
    // The union of the columns in the order they first appear; rows of one command mostly
    // share their columns, and a row with the same columns as the one before adds none.
    std::vector<std::string> header;
    std::set<std::string> seen;
    const Row* last = nullptr;
    for (const Row& r : rows) {
        // Only names and their order are compared, not values. Skipping a row leaves last where it
        // is, which is enough because the skipped row has the same columns.
        if (last && std::equal(r.cells().begin(), r.cells().end(), last->cells().begin(),
                               last->cells().end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }))
            continue;
        for (const auto& [k, v] : r.cells())
            if (seen.insert(k).second) header.push_back(k);
        last = &r;
    }
    std::string head;
    for (size_t i = 0; i < header.size(); ++i) {
        if (i) head += separator;
        append_csv_field(head, header[i], separator);
    }
    head += '\n';
    return in_blocks(rows, std::move(head), [&](std::string& out, const Row& r) {
        const auto& cells = r.cells();
        for (size_t i = 0; i < header.size(); ++i) {
            if (i) out += separator;
            // Cells mostly come in the header's order.
            const Value* v = i < cells.size() && cells[i].first == header[i] ? &cells[i].second
                                                                             : r.get(header[i]);
            // A column this row lacks still gets its separator, so later fields stay under their
            // headers.
            if (v) append_csv_field(out, *v, separator);
        }
        out += '\n';
    });
}

std::string json_lines_text(const std::vector<Row>& rows) {
    return in_blocks(rows, std::string(), [](std::string& out, const Row& r) {
        // The ordered object keeps the keys in cell order; non-finite numbers become null, as JSON
        // has no form for them.
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (const auto& [k, v] : r.cells()) {
            if (const double* d = std::get_if<double>(&v))
                j[k] = std::isfinite(*d) ? nlohmann::ordered_json(*d) : nlohmann::ordered_json();
            else if (const long long* i = std::get_if<long long>(&v))
                j[k] = *i;
            else
                j[k] = std::get<std::string>(v);
        }
        // Without indentation each object stays on one line, and line breaks inside texts are
        // escaped. Invalid UTF-8 is replaced, where the default handler would throw and lose the
        // whole output.
        out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += '\n';
    });
}

std::vector<Row> read_csv(const std::string& text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // any records that the current line held something, even just a separator or a pair of quotes,
    // so that blank lines can be told from records with empty fields.
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one: "a""b" reads as a"b. This test must
            // come before the closing quote's.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == separator) {
            record.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                record.push_back(std::move(field));
                records.push_back(std::move(record));
            }
            // Both were possibly moved from, so they are cleared before they are used again.
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted) throw Error("CSV com aspas sem fechamento.");
    // A last line without a line break is still a record.
    if (any || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    std::vector<Row> rows;
    if (records.empty()) return rows;
    const std::vector<std::string>& header = records.front();
    for (size_t r = 1; r < records.size(); ++r) {
        Row row;
        // Fields beyond the header are dropped, and a short record simply lacks its last columns.
        for (size_t k = 0; k < records[r].size() && k < header.size(); ++k)
            if (!records[r][k].empty()) row.set(header[k], records[r][k]);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace vx::cli

#include "core/io/sheet_table.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "base/error.h"
#include "core/io/sheet_reader.h"
#include "core/io/text_reader.h"

namespace vx::io {
namespace {

// What a workbook's texts may add to its cells: a crafted one with millions of long strings
// must not turn into gigabytes of kept text.
constexpr size_t MAX_POOL = size_t{64} << 20;

bool _blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view _trim(std::string_view t) {
    while (!t.empty() && _blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && _blank(t.back())) t.remove_suffix(1);
    return t;
}

// A kept text is its length (4 bytes) then its bytes; a reference is its offset plus one.
std::string_view _text_of(const SheetCell& c, std::string_view pool) {
    if (c.text == 0 || size_t{c.text} - 1 + 4 > pool.size()) return {};
    uint32_t n;
    std::memcpy(&n, pool.data() + c.text - 1, 4);
    const size_t at = size_t{c.text} - 1 + 4;
    return n <= pool.size() - at ? pool.substr(at, n) : std::string_view{};
}

// A lone number with a decimal comma ("1,5"): in a cell, a vote for decimal commas.
bool _lone_decimal_comma(std::string_view t) {
    size_t commas = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ';' || c == '.' || _blank(c)) return false;
        if (c == ',') {
            if (i == 0 || i + 1 == t.size() || t[i - 1] < '0' || t[i - 1] > '9' || t[i + 1] < '0' ||
                t[i + 1] > '9')
                return false;
            ++commas;
        }
    }
    return commas == 1;
}

// The values of a cell stored as text: its fields, split at semicolons and tabs, and at
// commas when they separate fields; every field must be a number. A trailing separator gives
// no field.
bool _cell_values(std::string_view text, const TextMarks& marks, std::vector<double>& out) {
    auto is_sep = [&](char c) {
        return c == ';' || c == '\t' || (!marks.comma_decimal && c == ',');
    };
    text = _trim(text);
    if (!text.empty() && is_sep(text.back())) text.remove_suffix(1);
    const size_t start = out.size();
    size_t a = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_sep(text[i])) continue;
        double v;
        if (!parse_cell_text(text.substr(a, i - a), v)) {
            out.resize(start);
            return false;
        }
        out.push_back(v);
        a = i + 1;
    }
    return true;
}

// The names a row of text cells gives, split as its cells' marks split them.
std::vector<std::string> _names(const SheetCell* first, const SheetCell* last,
                                std::string_view pool, const TextMarks& marks) {
    std::vector<std::string> names;
    for (const SheetCell* c = first; c < last; ++c) {
        const std::string_view t = _trim(_text_of(*c, pool));
        if (c->numeric || t.empty()) return {};
        const bool split = t.find_first_of(";\t") != std::string_view::npos ||
                           (!marks.comma_decimal && t.find(',') != std::string_view::npos);
        char sep;
        std::vector<std::string> f =
            split ? header_fields(t, sep) : std::vector<std::string>{std::string(t)};
        names.insert(names.end(), f.begin(), f.end());
    }
    return names;
}

}  // namespace

bool needs_text(bool numeric, std::string_view text) {
    return !numeric || text.find_first_of(",;\t") != std::string_view::npos;
}

uint32_t keep_text(std::string_view text, std::string& pool) {
    if (text.empty() || pool.size() + 4 + text.size() > MAX_POOL) return 0;
    const auto ref = static_cast<uint32_t>(pool.size() + 1);
    const auto n = static_cast<uint32_t>(text.size());
    pool.append(reinterpret_cast<const char*>(&n), 4);
    pool.append(text);
    return ref;
}

DataTable table_from_cells(std::vector<SheetCell>&& cells, std::string_view pool) {
    auto before = [](const SheetCell& a, const SheetCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    // Worksheets list their cells in order; only a sheet that does not pays for the sort (whose
    // buffer is as large as the cells). Everything below works in place, so a workbook costs
    // its cells and the table, nothing more.
    if (!std::is_sorted(cells.begin(), cells.end(),
                        [&](const SheetCell& a, const SheetCell& b) { return before(a, b); }))
        std::stable_sort(cells.begin(), cells.end(), before);
    // Keep the last cell of each position (stable sort: the later one in the file).
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row &&
            cells[i + 1].col == cells[i].col)
            continue;
        cells[kept++] = cells[i];
    }
    cells.resize(kept);

    std::vector<bool> col_used;
    for (const auto& c : cells) {
        if (c.col >= col_used.size()) col_used.resize(size_t(c.col) + 1, false);
        col_used[c.col] = true;
    }
    const size_t n_cols = size_t(std::count(col_used.begin(), col_used.end(), true));

    // The separator and decimal mark the text cells agree on.
    MarkClues clues;
    for (const SheetCell& c : cells) {
        const std::string_view t = _trim(_text_of(c, pool));
        if (t.empty()) continue;
        clues.add(t);
        if (_lone_decimal_comma(t)) ++clues.comma_dec;
    }
    const TextMarks marks = clues.decide();

    // A row is complete when every used column holds a number (or numbers, in a text); rows
    // are checked one by one, so a sparse sheet never costs rows × columns. The values of each
    // complete row, with its width; the first pass counts the widths, the second fills.
    std::vector<double> values;
    auto each_complete_row = [&](auto&& row_fn) {
        for (size_t i = 0; i < cells.size();) {
            size_t j = i;
            bool complete = true;
            values.clear();
            while (j < cells.size() && cells[j].row == cells[i].row) {
                const SheetCell& c = cells[j];
                const std::string_view t = _text_of(c, pool);
                if (!t.empty())
                    complete = complete && _cell_values(t, marks, values);
                else if (c.numeric)
                    values.push_back(c.value);
                else
                    complete = false;
                ++j;
            }
            row_fn(i, complete && j - i == n_cols);
            i = j;
        }
    };
    // Modal width; a tie goes to the width met first. Without text cells of several numbers
    // every complete row has one value per used column.
    std::map<size_t, std::pair<size_t, size_t>> tally;  // width -> (rows, first row)
    size_t n_complete = 0, n_incomplete = 0;
    each_complete_row([&](size_t, bool complete) {
        if (!complete) {
            ++n_incomplete;
            return;
        }
        tally.try_emplace(values.size(), 0, n_complete++).first->second.first++;
    });
    if (n_complete == 0) throw Error("Nenhum dado numérico encontrado.");
    size_t width = 0, best = 0, first = 0;
    for (auto& [w, cf] : tally) {
        if (cf.first > best || (cf.first == best && cf.second < first)) {
            width = w;
            best = cf.first;
            first = cf.second;
        }
    }

    DataTable table;
    table.columns.assign(width, Array(static_cast<Eigen::Index>(best)));
    Eigen::Index r = 0;
    size_t first_cell = cells.size();
    each_complete_row([&](size_t at, bool complete) {
        if (!complete || values.size() != width) return;
        if (r == 0) first_cell = at;
        for (size_t k = 0; k < width; ++k) table.columns[k][r] = values[k];
        ++r;
    });
    table.report.text_lines = n_incomplete;
    table.report.other_width = n_complete - best;
    // Said only when text cells carried a decimal mark or fields of their own: the plain
    // cells of a workbook have neither.
    if (!marks.comma_decimal) {
        table.report.separator = marks.separator;
        table.report.decimal = marks.decimal;
    } else if (clues.comma_dec > 0) {
        table.report.decimal = ',';
        if (clues.tab + clues.semicolon > 0)
            table.report.separator = clues.tab > clues.semicolon ? '\t' : ';';
    }

    // Header names: the row just above the first kept row, when it holds only text.
    if (first_cell > 0 && first_cell < cells.size()) {
        size_t h = first_cell - 1;
        while (h > 0 && cells[h - 1].row == cells[first_cell - 1].row) --h;
        std::vector<std::string> names =
            _names(cells.data() + h, cells.data() + first_cell, pool, marks);
        if (names.size() == width) table.headers = std::move(names);
    }
    name_columns(table);
    return table;
}

}  // namespace vx::io

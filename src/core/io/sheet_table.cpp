#include "core/io/sheet_table.h"

#include <algorithm>
#include <limits>
#include <map>

#include "core/error.h"
#include "core/io/sheet_reader.h"
#include "core/io/text_reader.h"

namespace vx::io {
namespace {

bool _blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view _trim(std::string_view t) {
    while (!t.empty() && _blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && _blank(t.back())) t.remove_suffix(1);
    return t;
}

std::string_view _text_of(const SheetCell& c, std::string_view pool) {
    if (c.text_size == 0 || size_t{c.text_at} + c.text_size > pool.size()) return {};
    return pool.substr(c.text_at, c.text_size);
}

// A lone number with a decimal comma ("1,5"): in a cell, a vote for decimal commas.
bool _lone_decimal_comma(std::string_view t) {
    size_t commas = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ';' || c == '.' || _blank(c)) return false;
        if (c == ',') {
            if (i == 0 || i + 1 == t.size() || t[i - 1] < '0' || t[i - 1] > '9' ||
                t[i + 1] < '0' || t[i + 1] > '9')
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
    auto is_sep = [&](char c) { return c == ';' || c == '\t' || (!marks.comma_decimal && c == ','); };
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

}  // namespace

bool keep_cell_text(SheetCell& cell, std::string_view text, std::string& pool) {
    if (cell.numeric && text.find_first_of(",;\t") == std::string_view::npos) return true;
    if (text.empty() || text.size() > std::numeric_limits<uint32_t>::max() - pool.size())
        return false;
    cell.text_at = static_cast<uint32_t>(pool.size());
    cell.text_size = static_cast<uint32_t>(text.size());
    pool.append(text);
    return true;
}

DataTable table_from_cells(std::vector<SheetCell>&& cells, std::string_view pool) {
    std::stable_sort(cells.begin(), cells.end(), [](const SheetCell& a, const SheetCell& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    // Keep the last cell of each position (stable sort: the later one in the file).
    std::vector<SheetCell> unique;
    unique.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells[i + 1].row == cells[i].row &&
            cells[i + 1].col == cells[i].col)
            continue;
        unique.push_back(cells[i]);
    }
    cells.clear();
    cells.shrink_to_fit();

    // The separator and decimal mark the text cells agree on.
    MarkClues clues;
    for (const SheetCell& c : unique) {
        std::string_view t = _trim(_text_of(c, pool));
        if (t.empty()) continue;
        clues.add(t);
        if (_lone_decimal_comma(t)) ++clues.comma_dec;
    }
    const TextMarks marks = clues.decide();

    std::vector<uint32_t> used_cols;
    for (const auto& c : unique) used_cols.push_back(c.col);
    std::sort(used_cols.begin(), used_cols.end());
    used_cols.erase(std::unique(used_cols.begin(), used_cols.end()), used_cols.end());
    const size_t n_cols = used_cols.size();

    // A row is complete when every used column holds a number (or numbers, in text); rows are
    // checked one by one, so a sparse sheet never costs rows × columns.
    struct Row {
        size_t first, width, cell;  // values in `flat`, index of its first cell in `unique`
    };
    std::vector<double> flat;
    std::vector<Row> rows;
    size_t incomplete = 0;
    for (size_t i = 0; i < unique.size();) {
        size_t j = i;
        bool complete = true;
        const size_t first = flat.size();
        while (j < unique.size() && unique[j].row == unique[i].row) {
            const SheetCell& c = unique[j];
            std::string_view t = _text_of(c, pool);
            if (!t.empty())
                complete = complete && _cell_values(t, marks, flat);
            else if (c.numeric)
                flat.push_back(c.value);
            else
                complete = false;
            ++j;
        }
        if (complete && j - i == n_cols) {
            rows.push_back({first, flat.size() - first, i});
        } else {
            flat.resize(first);
            ++incomplete;
        }
        i = j;
    }
    if (rows.empty()) throw Error("Nenhum dado numérico encontrado.");

    // Modal width; a tie goes to the width met first. Without text cells of several numbers
    // every complete row has one value per used column.
    std::map<size_t, std::pair<size_t, size_t>> tally;  // width -> (count, first row)
    for (size_t r = 0; r < rows.size(); ++r) tally.try_emplace(rows[r].width, 0, r).first->second.first++;
    size_t width = 0, best = 0, first = 0;
    for (auto& [w, cf] : tally)
        if (cf.first > best || (cf.first == best && cf.second < first)) {
            width = w;
            best = cf.first;
            first = cf.second;
        }

    DataTable table;
    for (size_t c = 0; c < width; ++c) {
        Array col(static_cast<Eigen::Index>(best));
        Eigen::Index k = 0;
        for (const Row& r : rows)
            if (r.width == width) col[k++] = flat[r.first + c];
        table.columns.push_back(std::move(col));
    }
    table.report.text_lines = incomplete;
    table.report.other_width = rows.size() - best;
    if (clues.comma_sep + clues.comma_dec > 0) {
        table.report.separator = marks.separator;
        table.report.decimal = marks.decimal;
    }

    // Header names: the row just above the first row kept, when it holds only text.
    size_t r0 = 0;
    while (rows[r0].width != width) ++r0;
    const size_t at = rows[r0].cell;
    if (at > 0) {
        size_t h = at - 1;
        while (h > 0 && unique[h - 1].row == unique[at - 1].row) --h;
        std::vector<std::string> names;
        bool text_only = true;
        for (size_t k = h; k < at && text_only; ++k) {
            std::string_view t = _trim(_text_of(unique[k], pool));
            text_only = !unique[k].numeric && !t.empty();
            char sep;
            std::vector<std::string> f = t.find_first_of(";\t") != std::string_view::npos ||
                                                 (!marks.comma_decimal && t.find(',') != t.npos)
                                             ? header_fields(t, sep)
                                             : std::vector<std::string>{std::string(t)};
            names.insert(names.end(), f.begin(), f.end());
        }
        if (text_only && names.size() == width) table.headers = std::move(names);
    }
    name_columns(table);
    return table;
}

}  // namespace vx::io

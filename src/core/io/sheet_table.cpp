#include "core/io/sheet_table.h"

#include <algorithm>

#include "core/error.h"
#include "core/io/text_reader.h"

namespace vx::io {

DataTable table_from_cells(std::vector<SheetCell>&& cells) {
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

    // A row is complete when every used column holds a number; rows are checked one by one, so
    // a sparse sheet never costs rows × columns. First count them, then fill the columns.
    auto each_complete_row = [&](auto&& row_fn) {
        for (size_t i = 0; i < cells.size();) {
            size_t j = i;
            bool complete = true;
            while (j < cells.size() && cells[j].row == cells[i].row) {
                complete = complete && cells[j].numeric;
                ++j;
            }
            if (complete && j - i == n_cols) row_fn(i);
            i = j;
        }
    };
    Eigen::Index n_rows = 0;
    each_complete_row([&](size_t) { ++n_rows; });
    if (n_rows == 0) throw Error("Nenhum dado numérico encontrado.");

    DataTable table;
    table.columns.assign(n_cols, Array(n_rows));
    Eigen::Index r = 0;
    each_complete_row([&](size_t first) {
        for (size_t k = 0; k < n_cols; ++k) table.columns[k][r] = cells[first + k].value;
        ++r;
    });
    name_columns(table);
    return table;
}

}  // namespace vx::io

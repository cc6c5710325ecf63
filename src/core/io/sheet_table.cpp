#include "core/io/sheet_table.h"

#include <algorithm>

#include "core/error.h"
#include "core/io/text_reader.h"

namespace vx::io {

DataTable table_from_cells(std::vector<SheetCell>&& cells) {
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

    std::vector<uint32_t> used_cols;
    for (const auto& c : unique) used_cols.push_back(c.col);
    std::sort(used_cols.begin(), used_cols.end());
    used_cols.erase(std::unique(used_cols.begin(), used_cols.end()), used_cols.end());
    const size_t n_cols = used_cols.size();

    // A row is complete when every used column holds a number; rows are checked one by one, so
    // a sparse sheet never costs rows × columns.
    std::vector<double> flat;
    size_t n_rows = 0;
    for (size_t i = 0; i < unique.size();) {
        size_t j = i;
        bool complete = true;
        while (j < unique.size() && unique[j].row == unique[i].row) {
            complete = complete && unique[j].numeric;
            ++j;
        }
        if (complete && j - i == n_cols) {
            for (size_t k = i; k < j; ++k) flat.push_back(unique[k].value);
            ++n_rows;
        }
        i = j;
    }
    if (n_rows == 0) throw Error("Nenhum dado numérico encontrado.");

    DataTable table;
    for (size_t c = 0; c < n_cols; ++c) {
        Array col(static_cast<Eigen::Index>(n_rows));
        for (size_t r = 0; r < n_rows; ++r)
            col[static_cast<Eigen::Index>(r)] = flat[r * n_cols + c];
        table.columns.push_back(std::move(col));
    }
    name_columns(table);
    return table;
}

}  // namespace vx::io

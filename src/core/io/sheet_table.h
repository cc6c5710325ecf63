#pragma once
// Cells gathered from a worksheet, turned into the table of complete numeric rows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_table.h"

namespace vx::io {

struct SheetCell {
    uint32_t row, col;
    bool numeric;  // false: the cell holds something (text, a date, an error) that is no number
    double value;
    // A cell stored as text that is no number or holds a comma, semicolon or tab: where its
    // text stands in the readers' text pool (size 0: none kept). Such a text may be a whole
    // delimited line pasted into one cell, read by the workbook's own separator and decimal.
    uint32_t text_at = 0, text_size = 0;
};

// Keeps the text of a cell stored as text in `pool` when the table may need it (see
// SheetCell); false when the pool is full, and the cell then reads by the plain cell rule.
bool keep_cell_text(SheetCell& cell, std::string_view text, std::string& pool);

// Later cells at the same position replace earlier ones. Cells stored as text are read with
// the separator and decimal mark the workbook's text cells agree on, as a text file's lines
// are; a text cell holding several numbers gives the row that many values, and the rows of
// the most common width are kept.
DataTable table_from_cells(std::vector<SheetCell>&& cells, std::string_view pool = {});

}  // namespace vx::io

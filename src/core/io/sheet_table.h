#pragma once
// Cells gathered from a worksheet, turned into the table of complete numeric rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_table.h"

namespace vx::io {

struct SheetCell {
    uint32_t row, col;
    bool numeric;  // false: the cell holds something (text, a date, an error) that is no number
    // A cell stored as text whose text the table may need (see needs_text): where keep_text
    // put it in the readers' text pool; 0: none kept. Fits in the padding before `value`.
    uint32_t text;
    double value;
};

// Whether the table needs a text cell's text besides what the plain cell rule made of it: a
// text that is no number (a header, or a delimited line pasted into one cell) or that holds a
// comma, semicolon or tab (read by the workbook's own separator and decimal mark).
bool needs_text(bool numeric, std::string_view text);

// Appends `text` to `pool` and returns its reference for SheetCell::text; 0 when the pool has
// reached its cap (then the cell reads by the plain cell rule and names no column).
uint32_t keep_text(std::string_view text, std::string& pool);

// Later cells at the same position replace earlier ones. Cells stored as text are read with
// the separator and decimal mark the workbook's text cells agree on, as a text file's lines
// are; a text cell holding several numbers gives its row that many values, and the rows of
// the most common width are kept. A row of text just above the first kept row names the
// columns (DataTable::headers).
DataTable table_from_cells(std::vector<SheetCell>&& cells, std::string_view pool = {});

}  // namespace vx::io

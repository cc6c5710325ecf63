#pragma once
// Cells gathered from a worksheet, turned into the table of complete numeric rows.
#include <cstdint>
#include <vector>

#include "core/data_table.h"

namespace vx::io {

struct SheetCell {
    uint32_t row, col;
    bool numeric;  // false: the cell holds something (text, a date, an error) that is no number
    double value;
};

// Later cells at the same position replace earlier ones.
DataTable table_from_cells(std::vector<SheetCell>&& cells);

}  // namespace vx::io

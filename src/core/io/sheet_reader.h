#pragma once
// The spreadsheet reader: the first worksheet of an .xlsx (Office Open XML, read with libzip and
// pugixml) or of a legacy .xls (BIFF, read with FreeXL), as a table of numeric columns.
#include <string>
#include <string_view>

#include "core/data_table.h"

namespace vx::io {

// Every used row is a candidate and every used column (one holding at least one non-empty
// cell) is a column; a cell's text, with commas turned to points, must parse as a number, and a
// row with any missing cell is dropped. Throws vx::Error with "Nenhum dado numérico encontrado."
// when no row remains, or with the reason the workbook was rejected.
DataTable parse_xlsx(std::string_view bytes);
DataTable read_xlsx(const std::string& path);
DataTable read_xls(const std::string& path);

// The cell-text rule shared by both formats: commas become points, surrounding blanks are
// ignored, and the whole text must be one number (NaN counts as missing).
bool parse_cell_text(std::string_view text, double& value);

}  // namespace vx::io

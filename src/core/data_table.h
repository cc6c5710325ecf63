#pragma once
// A table of numeric columns named "Canal 1", "Canal 2", … by position.
#include <cstddef>
#include <string>
#include <vector>

#include "base/array.h"

namespace vx {

// What the reader decided and what it left out, so the user can be told (read_summary).
struct ReadReport {
    std::size_t text_lines = 0;     // lines of words, comments, lines without two numbers
    std::size_t other_width = 0;    // rows with another number of values than the table's
    std::size_t outside_block = 0;  // rows of the table's width in a header or footer block
    char separator = 0;             // '\t', ';', ',', ' ' between fields; 0 when not seen
    char decimal = 0;               // '.' or ','; 0 when the numbers carry no decimals
    bool index_as_x = false;        // one value per line: "Canal 1" is the sample index
    bool from_text = false;         // read by the text reader (separator and decimal apply)
};

struct DataTable {
    std::vector<std::string> names;
    std::vector<Array> columns;  // all of equal length, in file order
    // Names the file gives its columns (a header line), one per column, "" where it gives
    // none; empty when the file has no header line. Never used to find a column: projects
    // and callers know columns by `names`.
    std::vector<std::string> headers;
    ReadReport report;

    int n_columns() const { return static_cast<int>(columns.size()); }
    int n_rows() const { return columns.empty() ? 0 : static_cast<int>(columns.front().size()); }
    // 0-based position; callers check the range.
    const Array& column(int index) const { return columns.at(static_cast<size_t>(index)); }
    // Index of a column name, or -1.
    int index_of(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<int>(i);
        return -1;
    }
    // The header name of a column, or "" (index as returned by index_of).
    const std::string& header_of(int index) const {
        static const std::string none;
        return index >= 0 && static_cast<size_t>(index) < headers.size()
                   ? headers[static_cast<size_t>(index)]
                   : none;
    }
};

}  // namespace vx

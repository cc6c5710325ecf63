#pragma once
// A table of numeric columns named "Canal 1", "Canal 2", … by position.
#include <string>
#include <vector>

#include "numeric/array.h"

namespace vx {

struct DataTable {
    std::vector<std::string> names;
    std::vector<Array> columns;  // all of equal length, in file order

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
};

}  // namespace vx

#pragma once
// ExperimentalEngine: the numeric core of the experimental workspace. One class, defined across
// src/core/experimental/*.cpp by concern (reader, signal ops, models, estimates, fitting,
// thermal lens, smart search, Raman, averaging).
#include <optional>
#include <string>
#include <vector>

#include "core/data_table.h"
#include "numeric/array.h"

namespace vx {

class ExperimentalEngine {
public:
    ExperimentalEngine() = default;

    // ---- data table and reader (experimental/reader.cpp) ----
    static DataTable read_data_file(const std::string& filepath);
    std::vector<std::string> load_file(const std::string& filepath);
    std::pair<Array, Array> get_data_xy(const std::string& col_x, const std::string& col_y) const;
    const std::optional<DataTable>& df() const { return df_; }

    // ---- signal operations and baselines (experimental/signal.cpp) ----

    // ---- models, estimates, fitting (experimental/models.cpp, estimates.cpp, fitting.cpp) ----

    // ---- thermal lens, smart search, Raman, averaging ----

private:
    std::optional<DataTable> df_;
};

}  // namespace vx

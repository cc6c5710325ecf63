// libFuzzer target: the delimited-text reader on arbitrary bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "core/io/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        vx::DataTable t =
            vx::io::parse_text(std::string_view(reinterpret_cast<const char*>(data), size));
        // A table always has at least two equal-length, non-empty columns, all named.
        if (t.n_columns() < 2 || t.names.size() != t.columns.size()) std::abort();
        for (const auto& c : t.columns)
            if (c.size() != t.n_rows() || c.size() == 0) std::abort();
        for (const auto& c : t.columns)
            for (double v : c)
                if (std::isnan(v)) std::abort();  // the number pattern never yields NaN
    } catch (const vx::Error&) {
    }
    return 0;
}

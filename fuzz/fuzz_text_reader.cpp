// libFuzzer target: the delimited-text reader on arbitrary bytes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/io/text_reader.h"

namespace {

// Parses in `parts` stretches; the message of the failure or the table.
bool parse(std::string_view in, unsigned parts, vx::DataTable& t, std::string& error) {
    try {
        t = vx::io::parse_text(in, parts);
        return true;
    } catch (const vx::Error& e) {
        error = e.what();
        return false;
    }
}

bool same(const vx::DataTable& a, const vx::DataTable& b) {
    if (a.names != b.names || a.columns.size() != b.columns.size()) return false;
    if (a.headers != b.headers || vx::io::read_summary(a) != vx::io::read_summary(b)) return false;
    for (size_t j = 0; j < a.columns.size(); ++j) {
        if (a.columns[j].size() != b.columns[j].size()) return false;
        for (Eigen::Index i = 0; i < a.columns[j].size(); ++i)
            if (std::memcmp(&a.columns[j][i], &b.columns[j][i], sizeof(double)) != 0) return false;
    }
    return true;
}

}  // namespace

// The whole text in one pass, and again cut into stretches parsed on threads: both must give
// the same table (bit for bit) or the same error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    vx::DataTable one, many;
    std::string e1, e2;
    bool ok1 = parse(in, 1, one, e1);
    bool ok2 = parse(in, 1 + static_cast<unsigned>(size % 5), many, e2);
    if (ok1 != ok2 || e1 != e2) std::abort();
    if (!ok1) return 0;
    if (!same(one, many)) std::abort();
    // A table always has at least two equal-length, non-empty columns, all named.
    if (one.n_columns() < 2 || one.names.size() != one.columns.size()) std::abort();
    // Header names, when found, name every column.
    if (!one.headers.empty() && one.headers.size() != one.columns.size()) std::abort();
    for (const auto& c : one.columns)
        if (c.size() != one.n_rows() || c.size() == 0) std::abort();
    for (const auto& c : one.columns)
        for (double v : c)
            if (std::isnan(v)) std::abort();  // the number pattern never yields NaN
    return 0;
}

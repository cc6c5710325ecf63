/*
 * Loads named reference series from text files for the numeric tests and measures how far a result
 * lies from one. A missing file or a malformed number throws.
 */
#pragma once
// Reader of the reference fixtures in tests/data/signal: lines "name v1 v2 ...".
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/array.h"

namespace vx::test {

inline std::map<std::string, Array> read_signal_fixture(const std::string& file) {
    const std::string path = std::string(VX_TEST_DATA) + "/signal/" + file;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::map<std::string, Array> out;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t pos = line.find(' ');
        // A line without a space, such as a blank one, holds no values and is skipped.
        if (pos == std::string::npos) continue;
        const std::string key = line.substr(0, pos);
        std::vector<double> values;
        const char* p = line.data() + pos;
        const char* end = line.data() + line.size();
        while (p < end) {
            while (p < end && *p == ' ') ++p;
            // Trailing spaces end here; from_chars on an empty range would report an error.
            if (p >= end) break;
            double v = 0.0;
            auto [next, ec] = std::from_chars(p, end, v);
            if (ec != std::errc()) {
                // from_chars does not take "nan"/"inf" spelled by repr(); fixtures avoid them.
                throw std::runtime_error("bad number in " + path);
            }
            values.push_back(v);
            p = next;
        }
        // The Map only views values, so the assignment copies them before the vector is destroyed.
        // A repeated name keeps its last line.
        out[key] = Eigen::Map<Array>(values.data(), static_cast<Eigen::Index>(values.size()));
    }
    return out;
}

// Largest absolute difference, for messages.
inline double max_abs_diff(const Array& a, const Array& b) {
    // A size mismatch gives infinity, which fails any finite bound. Arrays of equal size need at
    // least one element for maxCoeff.
    return a.size() == b.size() ? (a - b).abs().maxCoeff() : INFINITY;
}

}  // namespace vx::test

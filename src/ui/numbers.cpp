/*
 * Reads an entry's text as a double, giving nullopt unless the whole trimmed text is one number.
 */
#include "ui/numbers.h"

#include <fast_float/fast_float.h>

#include <string>

namespace vx {

std::optional<double> parse_number(const QString& text) {
    std::string s = text.trimmed().toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') {
        // from_chars takes no leading plus, so it is skipped; "+-5" is refused here, since the
        // remaining "-5" would parse.
        ++first;
        if (first != last && *first == '-') return std::nullopt;
    }
    if (first == last) return std::nullopt;
    double v = 0;
    auto r = fast_float::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
    return v;
}

}  // namespace vx

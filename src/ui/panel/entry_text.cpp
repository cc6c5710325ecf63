/*
 * Turns typed text into an integer, a list or a map of factors, and signals bad input by an empty
 * optional or by leaving pieces out, with no error message.
 */
#include "ui/panel/entry_text.h"

#include <QStringList>
#include <charconv>

#include "ui/numbers.h"

namespace vx::entry_text {

std::optional<int> parse_integer(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+') ++first;
    // from_chars takes a minus but no plus, so one plus is skipped by hand; "++3" and "+-3" end
    // here.
    if (first == last || *first == '+' || (first != s.data() && *first == '-')) return std::nullopt;
    int v = 0;
    auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
    return v;
}

std::vector<std::string> split_list(const QString& text) {
    std::vector<std::string> out;
    for (const QString& piece : text.split(',')) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out.push_back(t.toStdString());
    }
    return out;
}

std::map<std::string, double> parse_factors(const QString& text) {
    std::map<std::string, double> out;
    QString t = text.trimmed();
    t.replace('=', ':');
    for (const QString& piece : t.split(',')) {
        const qsizetype colon = piece.indexOf(':');
        if (colon < 0) continue;
        const auto factor = parse_number(piece.mid(colon + 1));
        if (!factor) continue;
        // A repeated key keeps its last factor. A comma ends the piece, so "θ:1,5" gives θ the
        // factor 1 and drops the "5".
        out[piece.left(colon).trimmed().toStdString()] = *factor;
    }
    return out;
}

}  // namespace vx::entry_text

/*
 * Turns the text boxes of a mosaic into one PanelSpec per grid cell. build_panels drives the work:
 * it takes the lines from panel_lines and the titles from alternative_titles, pairs them with the
 * cells by index, and hands each pair to parse_panel_line. The helpers pass string_views into the
 * caller's text, and a result becomes its own std::string when it is stored. Nothing here throws
 * on malformed text, since odd input falls back to a default or stays part of the expression.
 */
#include "core/mosaic_syntax.h"

#include <algorithm>

namespace vx::mosaic {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Empty pieces are kept and there is at least one piece, even for empty text: "a||b" gives "a", ""
// and "b". parse_panel_line relies on this when it reads fields[0] unchecked.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

bool is_panel_type(std::string_view name) {
    return std::find(PANEL_TYPES.begin(), PANEL_TYPES.end(), name) != PANEL_TYPES.end();
}

bool is_3d_type(std::string_view type) {
    return type == "3D Superfície" || type == "3D Superficie";
}

bool is_polar_type(std::string_view type) {
    return type == "Polar";
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

namespace {

// A whole number clamped to 1..6; absent for any other text.
std::optional<int> grid_number(std::string_view text) {
    std::string_view t = trim(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    long long value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        // Anything past the largest grid clamps to it; stop growing long before overflow.
        if (value <= GRID_MAX) value = value * 10 + (c - '0');
    }
    // The sign is applied before clamping, so "-3" becomes 1, while "12" becomes 6.
    if (negative) value = -value;
    return int(std::clamp<long long>(value, GRID_MIN, GRID_MAX));
}

}  // namespace

int grid_size(std::string_view text) {
    return grid_number(text).value_or(GRID_DEFAULT);
}

std::pair<int, int> grid_shape(std::string_view rows, std::string_view cols) {
    const auto r = grid_number(rows), c = grid_number(cols);
    // One unreadable box discards the other as well: "4" with "abc" gives 2 × 2, not 4 × 2.
    if (!r || !c) return {GRID_DEFAULT, GRID_DEFAULT};
    return {*r, *c};
}

std::vector<std::string> panel_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view raw : split(trim(text), '\n')) {
        // The blank test comes first because front() needs a non-empty view. The "#" is looked for
        // in the untrimmed line, so an indented "#" is content.
        if (trim(raw).empty() || raw.front() == '#') continue;
        lines.emplace_back(trim(raw));
    }
    return lines;
}

std::vector<std::string> alternative_titles(std::string_view text) {
    std::vector<std::string> titles;
    const std::string_view t = trim(text);
    if (t.empty()) return titles;
    for (std::string_view raw : split(t, '\n')) titles.emplace_back(trim(raw));
    return titles;
}

PanelSpec parse_panel_line(std::string_view line, std::string_view fallback,
                           const std::optional<std::string>& alt_title) {
    PanelSpec spec;
    const size_t colon = line.find(':');
    // The prefix counts only ahead of the first bar. With no bar, find returns npos, the largest
    // size_t, so the test still holds. A prefix that is no panel type stays in the expression.
    if (colon != std::string_view::npos && colon < line.find('|')) {
        const std::string_view prefix = trim(line.substr(0, colon));
        if (is_panel_type(prefix)) {
            spec.type = std::string(prefix);
            line = line.substr(colon + 1);
        }
    }

    std::vector<std::string_view> fields = split(line, '|');
    // Fields past the third are dropped.
    if (fields.size() > 3) fields.resize(3);

    const std::string_view first = trim(fields[0]);
    for (std::string_view e : split(first, ';'))
        if (!trim(e).empty()) spec.expressions.emplace_back(trim(e));
    if (spec.expressions.empty()) spec.expressions.emplace_back(fallback);

    // A second field wins even when empty: "x||a=1" has an empty title and ignores alt_title.
    if (fields.size() >= 2)
        spec.title = std::string(trim(fields[1]));
    else if (alt_title)
        spec.title = *alt_title;
    else
        spec.title = std::string(first);

    if (fields.size() >= 3 && !trim(fields[2]).empty())
        spec.params_text = std::string(trim(fields[2]));
    return spec;
}

std::vector<PanelSpec> build_panels(std::string_view expressions_text, std::string_view titles_text,
                                    int rows, int cols, std::string_view fallback) {
    const std::vector<std::string> lines = panel_lines(expressions_text);
    const std::vector<std::string> titles = alternative_titles(titles_text);
    // Negative counts become 0 before the cast, which would otherwise turn them into huge sizes.
    const size_t n = size_t(std::max(rows, 0)) * size_t(std::max(cols, 0));
    std::vector<PanelSpec> panels;
    panels.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view line = i < lines.size() ? std::string_view(lines[i]) : fallback;
        std::optional<std::string> alt;
        if (i < titles.size()) alt = titles[i];
        panels.push_back(parse_panel_line(line, fallback, alt));
    }
    return panels;
}

bool is_mixed(const std::vector<PanelSpec>& panels) {
    return std::any_of(panels.begin(), panels.end(), [](const PanelSpec& p) {
        return is_3d_type(p.type) || is_polar_type(p.type);
    });
}

}  // namespace vx::mosaic

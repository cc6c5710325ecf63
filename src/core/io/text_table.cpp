#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/error.h"
#include "core/io/text_internal.h"
#include "core/io/text_numbers.h"

namespace vx::io {
namespace text {

// ---- the main block -------------------------------------------------------------------------
// Rows of the table's width that lines of text separate from the largest block of such rows
// are a header or a footer (a method log, a block of settings) and are left out; blank lines,
// comments and rows of other widths do not separate blocks, so a file of blank-line-separated
// data blocks keeps all of them. Blocks of equal, largest size are all kept. Wordy rows at the
// edges of a kept block of plain rows are left out too: a title or a setting that happens to
// hold as many numbers as a data row.

// Picks the table's width and marks the runs whose rows the table keeps.
Block _choose(std::vector<Run*>& runs, ReadReport& report) {
    std::map<size_t, std::pair<size_t, size_t>> tally;  // width -> (count, first run index)
    size_t values = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = *runs[i];
        if (r.kind == kValue) values += r.count;
        if (r.kind != kRow && r.kind != kWordy) continue;
        auto [it, fresh] = tally.try_emplace(r.width, 0, i);
        it->second.first += r.count;
    }
    Block b;
    size_t best = 0, first = 0;
    for (auto& [w, cf] : tally) {
        if (cf.first > best || (cf.first == best && cf.second < first)) {
            b.width = w;
            best = cf.first;
            first = cf.second;
        }
    }
    // One value per line, more of them than rows of any width: a one-column file.
    if (values >= 2 && values > best) b.width = 1;
    if (b.width == 0) throw Error("Arquivo sem dados (X,Y) extraíveis.");

    auto is_data = [&](const Run& r) {
        return b.width == 1 ? r.kind == kValue
                            : (r.kind == kRow || r.kind == kWordy) && r.width == b.width;
    };
    std::vector<size_t> group_of(runs.size()), group_rows{0};
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = *runs[i];
        if (r.kind == kText && group_rows.back() > 0) group_rows.push_back(0);
        group_of[i] = group_rows.size() - 1;
        if (is_data(r)) group_rows.back() += r.count;
    }
    const size_t largest = *std::max_element(group_rows.begin(), group_rows.end());
    size_t data_rows = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = *runs[i];
        if (is_data(r)) {
            r.keep = group_rows[group_of[i]] == largest;
            data_rows += r.count;
        } else if (r.kind == kText) {
            report.text_lines += r.count;
        } else {
            report.other_width += r.count;
        }
    }
    // Wordy rows at the edges of a kept block whose other rows are plain.
    for (size_t i = 0; i < runs.size();) {
        size_t j = i;
        while (j < runs.size() && group_of[j] == group_of[i]) ++j;
        std::vector<Run*> data;
        for (size_t k = i; k < j; ++k)
            if (runs[k]->keep) data.push_back(runs[k]);
        size_t lo = 0, hi = data.size();
        while (lo < hi && data[lo]->kind == kWordy) ++lo;
        while (hi > lo && data[hi - 1]->kind == kWordy) --hi;
        if (lo < hi)
            for (size_t k = 0; k < data.size(); ++k)
                if (k < lo || k >= hi) data[k]->keep = false;
        i = j;
    }
    for (const Run* r : runs)
        if (r->keep) b.rows += r->count;
    report.outside_block = data_rows - b.rows;
    report.index_as_x = b.width == 1;
    return b;
}

// ---- header names ---------------------------------------------------------------------------

std::string_view _trimmed(const char* a, const char* b) {
    while (a < b && (_cls(*a) & kBlank)) ++a;
    while (b > a && (_cls(b[-1]) & kBlank)) --b;
    return {a, static_cast<size_t>(b - a)};
}

}  // namespace text

using namespace text;

void name_columns(DataTable& table) {
    table.names.clear();
    table.names.reserve(table.columns.size());
    for (size_t i = 0; i < table.columns.size(); ++i)
        table.names.push_back(fmt::format("Canal {}", i + 1));
}

std::vector<std::string> header_fields(std::string_view line, char& sep) {
    sep = 0;
    for (char c : {'\t', ';', ','})
        if (line.find(c) != std::string_view::npos) {
            sep = c;
            break;
        }
    const bool wide_blanks = !sep && line.find("  ") != std::string_view::npos;
    std::vector<std::string> out;
    const char* p = line.data();
    const char* const e = p + line.size();
    const char* f = p;
    auto flush = [&](const char* at) {
        out.emplace_back(_trimmed(f, at));
        f = at;
    };
    while (p < e) {
        const bool blank = _cls(*p) & kBlank;
        if (sep ? *p == sep : (blank && (!wide_blanks || (p + 1 < e && (_cls(p[1]) & kBlank))))) {
            flush(p);
            if (!sep)
                while (p < e && (_cls(*p) & kBlank)) ++p;
            else
                ++p;
            f = p;
            continue;
        }
        ++p;
    }
    flush(e);
    if (!out.empty() && out.back().empty() && sep) out.pop_back();  // a trailing separator
    return out;
}

namespace text {

// The last lines of text in [lo, hi) of the text (at most two: names, then units), newest
// last, read from the end backwards. The bytes are fetched from the end on, more of them while
// the reading reaches back to the first byte fetched.
std::vector<std::string> _last_text_lines(size_t lo, size_t hi, const Fetch& fetch) {
    constexpr size_t LONGEST = 1024;
    for (size_t want = 4 * LONGEST;; want *= 2) {
        const size_t from = hi - std::min(want, hi - lo);
        std::string scratch;
        const std::string_view text = fetch(from, hi, scratch);
        const char* const first = text.data();
        const bool cut = from > lo;  // bytes before `first` belong to [lo, hi) too
        std::vector<std::string> lines;
        const char* e = first + text.size();
        bool more = false;  // the reading needs bytes before `first`
        while (lines.size() < 2) {
            if (e == first) {
                more = cut;
                break;
            }
            const char* b = e;
            while (b > first && !(_cls(b[-1]) & kNewline)) --b;
            std::string_view t = _trimmed(b, e);
            if (t.size() > LONGEST) break;  // longer still if it starts before `first`
            if (b == first && cut) {
                more = true;
                break;
            }
            if (!t.empty() && t.front() != '#') lines.insert(lines.begin(), std::string(t));
            e = b;
            while (e > first && (_cls(e[-1]) & kNewline)) --e;
        }
        if (!more) return lines;
    }
}

std::vector<std::string> _headers(const std::vector<Run*>& runs, size_t n_fields,
                                  const Fetch& fetch) {
    size_t first = 0;
    while (first < runs.size() && !runs[first]->keep) ++first;
    size_t t = first;
    while (t > 0 && runs[t - 1]->kind != kText) --t;
    if (t == 0) return {};
    const Run& text = *runs[t - 1];
    const size_t lo = t >= 2 && runs[t - 2]->kind == kText ? runs[t - 2]->from : text.from;
    std::vector<std::string> lines = _last_text_lines(lo, text.to, fetch);
    if (lines.empty() ||
        !_has_letter(lines.back().data(), lines.back().data() + lines.back().size()))
        return {};
    char sep = 0, sep_above = 0;
    std::vector<std::string> names = header_fields(lines.back(), sep);
    if (names.size() != n_fields) return {};
    if (lines.size() == 2) {
        // A short units row under a row of names, split alike: "Time;Signal" then "s;V", or
        // units in brackets: "Time  Signal" then "(s)  (V)".
        std::vector<std::string> above = header_fields(lines.front(), sep_above);
        const bool bracketed = std::all_of(names.begin(), names.end(), [](const std::string& u) {
            return u.empty() || u.front() == '(' || u.front() == '[';
        });
        const bool units = std::all_of(names.begin(), names.end(),
                                       [](const std::string& u) { return u.size() <= 8; }) &&
                           (bracketed || (sep && sep == sep_above));
        if (above.size() == n_fields && units) {
            for (size_t i = 0; i < n_fields; ++i) {
                std::string& u = names[i];
                if (above[i].empty() || u.empty()) {
                    u = above[i].empty() ? u : above[i];
                    continue;
                }
                u = u.front() == '(' || u.front() == '[' ? above[i] + " " + u
                                                         : above[i] + " (" + u + ")";
            }
        }
    }
    return names;
}

}  // namespace text

}  // namespace vx::io

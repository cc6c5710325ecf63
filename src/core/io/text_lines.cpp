#include <vector>

#include "core/io/text_internal.h"
#include "core/io/text_numbers.h"

namespace vx::io::text {

template <bool kComma>
void _parse_lines(char* const begin, char* const end, Chunk& chunk) {
    std::vector<double> line;
    line.reserve(64);
    size_t stored = 0;  // values in the store
    // Appends a line to the runs; values_at: where its values went (null: the store or none).
    auto add = [&](Kind kind, size_t width, const char* from, const char* to,
                   const char* values_at) {
        if (!chunk.runs.empty()) {
            Run& last = chunk.runs.back();
            if (last.kind == kind && last.width == width &&
                (kind == kText || (last.values != nullptr) == (values_at != nullptr))) {
                ++last.count;
                last.to = to;
                return;
            }
        }
        Run r{kind, width, 1, from, to};
        r.values = values_at;
        r.at = stored - (values_at ? 0 : width);
        chunk.runs.push_back(r);
    };
    char* p = chunk.from;
    char* const to = chunk.to;
    while (p < to) {
        // Leading blanks, then a comment or an empty line.
        while (p < to && (_cls(*p) & kBlank)) ++p;
        char* const start = p;
        if (p < to && *p == '#') {
            while (p < to && !(_cls(*p) & kNewline)) ++p;
            ++chunk.comments;
        } else if (p < to && !(_cls(*p) & kNewline)) {
            line.clear();
            size_t width = 0;
            bool word = false;
            while (p < to) {
                uint8_t k = _cls(*p);
                if (k & kNewline) break;
                if ((k & kSep) && _token_end<kComma>(p, begin, end)) {
                    ++p;
                    continue;
                }
                // A token starts at p: find its first number, then its end. Numbers never
                // cross a line end, so reading up to the stretch's end stays inside this line
                // (and never reads the bytes another stretch writes its values into).
                char* const token = p;
                bool found = false;
                double v = 0;
                if (width <= MAX_TEXT_COLUMNS) {
                    for (char* s = p;;) {
                        char* q;
                        if (_match_at<kComma>(s, to, v, q)) {
                            found = true;
                            p = q;
                            break;
                        }
                        if (++s >= to || _token_end<kComma>(s, begin, end)) {
                            p = s;
                            break;
                        }
                    }
                }
                while (p < to && !_token_end<kComma>(p, begin, end)) ++p;
                if (found) {
                    if (++width <= MAX_TEXT_COLUMNS) line.push_back(v);
                } else if (!word && width <= MAX_TEXT_COLUMNS) {
                    word = _has_letter(token, p);
                }
            }
            if (width > MAX_TEXT_COLUMNS) {
                ++chunk.overwide;
            } else if (width >= 2 || (width == 1 && !word)) {
                const size_t bytes = width * sizeof(double);
                char* at = nullptr;
                if (!chunk.spilled) {
                    if (!chunk.write) chunk.write = start;
                    if (static_cast<size_t>(p - chunk.write) >= bytes) {
                        at = chunk.write;
                        for (size_t j = 0; j < width; ++j)
                            std::memcpy(at + j * sizeof(double), &line[j], sizeof(double));
                        chunk.write += bytes;
                    } else {
                        chunk.spilled = true;
                    }
                }
                if (!at) {
                    for (double v : line) chunk.store.push(v);
                    stored += width;
                }
                add(width == 1 ? kValue : word ? kWordy : kRow, width, start, p, at);
            } else {
                add(kText, 0, start, p, nullptr);
                if (chunk.write) chunk.write = p;  // the header names may need this line
            }
        }
        if (p < to && *p == '\r') ++p;
        if (p < to && *p == '\n') ++p;
    }
}

template void _parse_lines<true>(char* const begin, char* const end, Chunk& chunk);
template void _parse_lines<false>(char* const begin, char* const end, Chunk& chunk);

}  // namespace vx::io::text

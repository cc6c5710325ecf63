#include <cstring>
#include <vector>

#include "core/io/text_internal.h"
#include "core/io/text_numbers.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vx::io::text {

namespace {

// A line of short numbers and separators only, read number after number: on true its values
// are out[0..width) and p is at its end; on false (a word, a long number, more than `cap`
// numbers) the caller reads the line the long way. Separators that follow a number all end
// tokens, except a comma between digits, which also sends the line the long way.
template <bool kComma>
inline bool _short_line(const char*& p, const char* to, const char* begin, const char* end,
                        double* out, size_t cap, size_t& width) {
    const char* q = p;
    for (size_t w = 0; w < cap; ++w) {
        if (!_short_number<kComma>(q, to, begin, end, out[w], q)) return false;
        for (;;) {  // a number's end lies before `to`
            const uint8_t k = _cls(*q);
            if (k & kNewline) {
                p = q;
                width = w + 1;
                return true;
            }
            if (!(k & kSep)) break;
            if (!_token_end<kComma>(q, begin, end)) return false;
            if (++q == to) {
                p = q;
                width = w + 1;
                return true;
            }
        }
    }
    return false;
}

// Any line, token by token: each token's first number counts, and a token without one may be
// a word. Up to MAX_TEXT_COLUMNS values go to `line`; `width` counts them all (past the cap a
// line is no row, and its numbers are no longer looked for).
template <bool kComma>
void _long_line(const char*& p, const char* to, const char* begin, const char* end,
                std::vector<double>& line, size_t& width, bool& word) {
    auto keep = [&](double v) {
        if (width < line.size())
            line[width] = v;
        else if (width < MAX_TEXT_COLUMNS)
            line.push_back(v);
        ++width;
    };
    while (p < to) {
        const uint8_t k = _cls(*p);
        if (k & kNewline) break;
        if ((k & kSep) && _token_end<kComma>(p, begin, end)) {
            ++p;
            continue;
        }
        // A token starts at p: find its first number, then its end. Numbers never cross a
        // line end, so reading up to the stretch's end stays inside this line.
        double v;
        if (width < MAX_TEXT_COLUMNS && _short_number<kComma>(p, to, begin, end, v, p)) {
            keep(v);
            continue;
        }
        const char* const token = p;
        bool found = false;
        if (width <= MAX_TEXT_COLUMNS) {
            for (const char* s = p;;) {
                const char* q;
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
        if (found)
            keep(v);
        else if (!word && width <= MAX_TEXT_COLUMNS)
            word = _has_letter(token, p);
    }
}

}  // namespace

template <bool kComma>
void _parse_lines(const char* begin, const char* end, Chunk& chunk, const Slots& slots) {
    std::vector<double> line(64);
    size_t stored = 0;  // values in the store
    size_t line_no = chunk.line;
    const char* const base = chunk.from;
    auto offset = [&](const char* q) { return chunk.offset + static_cast<size_t>(q - base); };
    // Appends a line to the runs; `at`: its slot, or where its values start in the store.
    auto add = [&](Kind kind, size_t width, const char* from, const char* to, bool in_slots,
                   size_t at) {
        if (!chunk.runs.empty()) {
            Run& last = chunk.runs.back();
            if (last.kind == kind && last.width == width &&
                (kind == kText ||
                 (last.in_slots == in_slots && (!in_slots || last.at + last.count == at)))) {
                ++last.count;
                last.to = offset(to);
                return;
            }
        }
        chunk.runs.push_back({kind, in_slots, false, width, 1, offset(from), offset(to), at});
    };
    const char* p = chunk.from;
    const char* const to = chunk.to;
    for (; p < to; ++line_no) {
        // Leading blanks, then a comment or an empty line.
        while (p < to && (_cls(*p) & kBlank)) ++p;
        const char* const start = p;
        if (p < to && *p == '#') {
            while (p < to && !(_cls(*p) & kNewline)) ++p;
            ++chunk.comments;
        } else if (p < to && !(_cls(*p) & kNewline)) {
            size_t width = 0;
            bool word = false;
            if (!_short_line<kComma>(p, to, begin, end, line.data(),
                                     std::min(line.size(), MAX_TEXT_COLUMNS), width)) {
                width = 0;
                p = start;
                _long_line<kComma>(p, to, begin, end, line, width, word);
            }
            if (width > MAX_TEXT_COLUMNS) {
                ++chunk.overwide;
            } else if (width >= 2 || (width == 1 && !word)) {
                const Kind kind = width == 1 ? kValue : word ? kWordy : kRow;
                // Below the first slot the difference wraps around and fails the bound.
                const size_t slot = line_no - slots.first_line;
                if (width == slots.width && slot < slots.count) {
                    if (width == 2) {
                        slots.columns[0][slot] = line[0];
                        slots.columns[1][slot] = line[1];
                    } else {
                        for (size_t j = 0; j < width; ++j) slots.columns[j][slot] = line[j];
                    }
                    Run* last = chunk.runs.empty() ? nullptr : &chunk.runs.back();
                    if (last && last->in_slots && last->kind == kind &&
                        last->at + last->count == slot) {
                        ++last->count;  // the run goes on (runs in slots have the slots' width)
                        last->to = offset(p);
                    } else {
                        add(kind, width, start, p, true, slot);
                    }
                } else {
                    for (size_t j = 0; j < width; ++j) chunk.store.push(line[j]);
                    add(kind, width, start, p, false, stored);
                    stored += width;
                }
            } else {
                add(kText, 0, start, p, false, 0);
            }
        }
        if (p < to && *p == '\r') ++p;
        if (p < to && *p == '\n') ++p;
    }
}

template void _parse_lines<true>(const char*, const char*, Chunk&, const Slots&);
template void _parse_lines<false>(const char*, const char*, Chunk&, const Slots&);

size_t _count_lines(const char* a, const char* b, const char* end) {
    size_t n = 0;
    const char* p = a;
#if defined(__SSE2__) && defined(__x86_64__)
    // Sixteen bytes a step: LF and CR counted in byte lanes (each compare gives -1), CR LF
    // pairs found by comparing the bytes one further on; lanes are summed before they can
    // overflow. Loads stay inside [a, b] (the byte at b is read only when b < end).
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    const char* const last = b - (b < end ? 0 : 1);  // the pair test reads p[16]
    while (last - p >= 16) {
        __m128i acc = zero;
        for (int i = 0; i < 255 && last - p >= 16; ++i, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i is_cr = _mm_cmpeq_epi8(v, cr);
            const __m128i pair = _mm_and_si128(is_cr, _mm_cmpeq_epi8(w, lf));
            // LF counts one, a CR one, and a CR before an LF one less.
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, lf));
            acc = _mm_sub_epi8(acc, _mm_andnot_si128(pair, is_cr));
        }
        const __m128i sums = _mm_sad_epu8(acc, zero);
        n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; p < b; ++p) {
        if (*p == '\n')
            ++n;
        else if (*p == '\r' && (p + 1 >= end || p[1] != '\n'))
            ++n;
    }
    return n;
}

}  // namespace vx::io::text

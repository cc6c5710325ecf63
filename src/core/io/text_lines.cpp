#include <cstring>
#include <type_traits>
#include <vector>

#include "core/io/text_internal.h"
#include "core/io/text_numbers.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vx::io::text {

namespace {

// What a short line shows of the clues beyond its separators' classes: decimal marks, and
// separators after its last number.
constexpr unsigned kPointMark = 256, kCommaMark = 512, kTrailing = 1024;

// A line of short numbers and separators only, read number after number: on true its values
// are out[0..width) and p is at its end; on false (a word, a long number, more than `cap`
// numbers) the caller reads the line the long way. Separators that follow a number all end
// tokens, except a comma between digits, which also sends the line the long way. With kClues,
// `seen` gathers the classes of its separators and the decimal marks of its numbers.
// kCap, when not 0, is `cap` known at compile time (the loop is then unrolled).
template <bool kComma, bool kClues, size_t kCap = 0>
inline bool _short_line(const char*& p, const char* to, const char* begin, const char* end,
                        double* out, size_t cap, size_t& width, unsigned& seen) {
    const char* q = p;
    if constexpr (kCap != 0) cap = kCap;
#pragma GCC unroll 4
    for (size_t w = 0; w < cap; ++w) {
        char mark = 0;
        if (!_short_number<kComma>(q, to, begin, end, out[w], q, kClues ? &mark : nullptr))
            return false;
        if constexpr (kClues) {
            if constexpr (kComma)
                seen |= mark == '.' ? kPointMark : mark ? kCommaMark : 0u;
            else
                seen |= mark ? kPointMark : 0u;
        }
        // The number ends before `to`, at a line end or at a separator that ends its token.
        uint8_t k = _cls(*q);
        if (k & kNewline) {
            p = q;
            width = w + 1;
            return true;
        }
        for (;;) {
            if constexpr (kClues) seen |= k;
            k = ++q == to ? uint8_t{kNewline} : _cls(*q);
            if (k & kNewline) {
                p = q;
                width = w + 1;
                if constexpr (kClues) seen |= kTrailing;
                return true;
            }
            if (!(k & kSep)) break;
            if (!_token_end<kComma>(q, begin, end)) return false;
        }
    }
    return false;
}

// The clues of the line [a, b) (leading blanks skipped), unless it holds a comma: those lines
// are counted by _comma_line_clues.
inline void _clues_of_line(const char* a, const char* b, MarkClues& c) {
    while (b > a && (_cls(b[-1]) & kBlank)) --b;
    if (a < b && !std::memchr(a, ',', static_cast<size_t>(b - a))) _line_clues(a, b, c);
}

// The clues of `lines` short lines with the same `seen`, as _line_clues finds them: each
// starts with a number; its tabs, semicolons and other blanks are those between its numbers;
// its points all stand between digits; without a comma it votes for neither reading of commas.
// Separators after the last number are partly trimmed: such a line is read by _clues_of_line.
inline void _short_line_clues(unsigned seen, MarkClues& c, size_t lines = 1) {
    if (seen & (kCommaSep | kCommaMark)) return;  // counted by _comma_line_clues
    c.tab += (seen & kTab) ? lines : 0;
    c.semicolon += (seen & kSemicolon) ? lines : 0;
    c.blank += (seen & kSpace) ? lines : 0;
    c.point += (seen & kPointMark) ? lines : 0;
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

template <bool kComma, bool kClues>
void _parse_lines(const char* begin, const char* end, Chunk& chunk, const Slots& slots,
                  const OpenSlots* open) {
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
        bool to_slots = false;  // the line is a row written to the slots
        // Leading blanks, then a comment or an empty line.
        while (p < to && (_cls(*p) & kBlank)) ++p;
        const char* const start = p;
        if (p < to && *p == '#') {
            while (p < to && !(_cls(*p) & kNewline)) ++p;
            ++chunk.comments;
        } else if (p < to && !(_cls(*p) & kNewline)) {
            size_t width = 0;
            bool word = false;
            unsigned seen = 0;
            if (_short_line<kComma, kClues>(p, to, begin, end, line.data(),
                                            std::min(line.size(), MAX_TEXT_COLUMNS), width, seen)) {
                if constexpr (kClues) {
                    if (seen & kTrailing)
                        _clues_of_line(start, p, chunk.clues);
                    else
                        _short_line_clues(seen, chunk.clues);
                }
            } else {
                width = 0;
                p = start;
                _long_line<kComma>(p, to, begin, end, line, width, word);
                if constexpr (kClues) _clues_of_line(start, p, chunk.clues);
            }
            if (width > MAX_TEXT_COLUMNS) {
                ++chunk.overwide;
            } else if (width >= 2 || (width == 1 && !word)) {
                const Kind kind = width == 1 ? kValue : word ? kWordy : kRow;
                if constexpr (kClues)
                    if (!slots.width && kind == kRow && open)
                        (*open)(width, line_no, offset(start));  // sets `slots`
                // Below the first slot the difference wraps around and fails the bound.
                const size_t slot = line_no - slots.first_line;
                if (width == slots.width && slot < slots.count) {
                    to_slots = true;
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
        // The lines after a row in the slots that are short rows of the same width and nothing
        // else (nearly every line of a data file) go on its run in a tighter loop, which does
        // for each what the steps above would do. Any other line ends it, unread.
        if (!to_slots || slots.width > line.size() ||
            chunk.runs.back().kind != (slots.width == 1 ? kValue : kRow))
            continue;
        Run& run = chunk.runs.back();
        const size_t first = line_no - slots.first_line + 1;  // the slot of the next line
        auto rows = [&](auto fixed) {  // fixed: the slots' width when known here, else 0
            const size_t w = fixed ? fixed : slots.width;
            double* const* const columns = slots.columns;
            const char* row_end = nullptr;
            unsigned run_seen = 0;  // the clues of the last `alike` rows, all the same
            size_t alike = 0, slot = first;
            for (; slot < slots.count && p < to; ++slot) {
                const char* const row = p;
                size_t width = 0;
                unsigned seen = 0;
                if (!_short_line<kComma, kClues, decltype(fixed)::value>(
                        p, to, begin, end, line.data(), w, width, seen) ||
                    width != w) {
                    p = row;
                    break;
                }
                for (size_t j = 0; j < w; ++j) columns[j][slot] = line[j];
                if constexpr (kClues) {
                    if (seen & kTrailing) {
                        _clues_of_line(row, p, chunk.clues);
                    } else if (seen != run_seen) {
                        _short_line_clues(run_seen, chunk.clues, alike);
                        run_seen = seen;
                        alike = 1;
                    } else {
                        ++alike;
                    }
                }
                row_end = p;
                if (p < to && *p == '\r') ++p;
                if (p < to && *p == '\n') ++p;
            }
            if constexpr (kClues) _short_line_clues(run_seen, chunk.clues, alike);
            if (row_end) run.to = offset(row_end);
            run.count += slot - first;
            line_no += slot - first;
        };
        if (slots.width == 2)
            rows(std::integral_constant<size_t, 2>{});
        else
            rows(std::integral_constant<size_t, 0>{});
    }
}

template void _parse_lines<true, false>(const char*, const char*, Chunk&, const Slots&,
                                        const OpenSlots*);
template void _parse_lines<false, false>(const char*, const char*, Chunk&, const Slots&,
                                         const OpenSlots*);
template void _parse_lines<true, true>(const char*, const char*, Chunk&, const Slots&,
                                       const OpenSlots*);
template void _parse_lines<false, true>(const char*, const char*, Chunk&, const Slots&,
                                        const OpenSlots*);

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

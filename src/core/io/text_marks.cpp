#include <cstring>

#include "core/io/text_internal.h"
#include "core/io/text_numbers.h"
#include "numeric/parallel.h"

namespace vx::io {
namespace text {

// ---- field separator and decimal mark -------------------------------------------------------
// Decided once per file from its data lines, before any line is split. A comma between two
// digits is ambiguous on its own: "220,265.7064209," read with decimal commas is the single
// number 220.265, which drops every row of a comma-separated export with point decimals. The
// other marks on the same lines settle it: a number run holding both a point and a comma
// between digits, or point decimals next to commas that stand alone, mean the commas separate
// fields; commas between digits on lines whose fields are split by semicolons, tabs or blanks,
// with no point decimals, mean decimal commas. Lines with semicolons or tabs never vote for
// separating commas ("1.234,5;2" is a thousands point, which is not guessed). Without a
// majority for separating commas the reader keeps its decimal-comma rule.

inline bool _starts_number(const char* p, const char* e) {
    if (*p == '+' || *p == '-') ++p;
    if (p < e && *p == '.') ++p;
    return p < e && _digit(*p);
}

// What each byte is to the clues.
enum : uint8_t { cOther, cDigit, cPoint, cComma, cTab, cSemicolon, cBlank };
struct ClueCodes {
    uint8_t c[256] = {};
    constexpr ClueCodes() {
        for (int d = '0'; d <= '9'; ++d) c[d] = cDigit;
        for (int b : {11, 12, 32, 0x1C, 0x1D, 0x1E, 0x1F}) c[b] = cBlank;
        c[int('.')] = cPoint;
        c[int(',')] = cComma;
        c[int('\t')] = cTab;
        c[int(';')] = cSemicolon;
    }
};
constexpr ClueCodes CLUE_CODES;

// One trimmed, non-empty, non-comment line, byte by byte. A run is a stretch of digits, points
// and commas; a mark is between digits when both its neighbours are digits.
void _line_clues(const char* p, const char* e, MarkClues& c) {
    if (!_starts_number(p, e)) return;  // words first: a title, a setting, not a data line
    bool tab = false, semi = false, blank = false, point = false, digits_comma = false;
    bool mixed = false, lone_comma = false;
    bool after_digit = false, run_point = false, run_comma = false;
    auto end_run = [&] {
        point = point || run_point;
        digits_comma = digits_comma || run_comma;
        mixed = mixed || (run_point && run_comma);
        run_point = run_comma = after_digit = false;
    };
    for (const char* q = p; q < e; ++q) {
        const uint8_t code = CLUE_CODES.c[static_cast<unsigned char>(*q)];
        if (code == cDigit) {
            after_digit = true;
            if constexpr (std::endian::native == std::endian::little) {
                while (e - q > 8) {  // the rest of the digits, eight at a time
                    uint64_t w;
                    std::memcpy(&w, q + 1, 8);
                    const unsigned k = _digit_run(w);
                    q += k;
                    if (k < 8) break;
                }
            }
        } else if (code == cPoint || code == cComma) {
            const bool between = after_digit && q + 1 < e && _digit(q[1]);
            if (code == cPoint)
                run_point = run_point || between;
            else if (between)
                run_comma = true;
            else
                lone_comma = true;
            after_digit = false;
        } else {
            end_run();
            tab = tab || code == cTab;
            semi = semi || code == cSemicolon;
            blank = blank || code == cBlank;
        }
    }
    end_run();
    if (!tab && !semi && (mixed || (point && lone_comma && !digits_comma)))
        ++c.comma_sep;
    else if (digits_comma && !point && (tab || semi || blank))
        ++c.comma_dec;
    c.tab += tab;
    c.semicolon += semi;
    c.comma += lone_comma || mixed;
    c.blank += blank;
    c.point += point;
    c.comma_digits += digits_comma && !mixed;
}

// Clues from whole lines: of the whole file when it is small, else of evenly spaced windows
// (data lines of one file look alike; a window costs the same at any file size).
constexpr size_t WHOLE = DECIDE_WHOLE, WINDOWS = 16, WINDOW = size_t{16} << 10, LONGEST = 4096;

// The first CR or LF in [p, lim), or lim.
const char* _line_end(const char* p, const char* lim) {
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; lim - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    while (p < lim && !(_cls(*p) & kNewline)) ++p;
    return p;
}

// The lines that start in [p, to); `lim` ends the bytes at hand, at most LONGEST past `to`,
// and `at_end` says whether it ends the text too. A line running past `lim` is not looked at.
void _scan(const char* p, const char* to, const char* lim, bool at_end, MarkClues& c) {
    while (p < to) {
        const char* e = _line_end(p, lim);
        if (e == lim && !at_end) return;  // a line too long to look at
        const char *a = p, *b = e;
        while (a < b && (_cls(*a) & kBlank)) ++a;
        while (b > a && (_cls(b[-1]) & kBlank)) --b;
        if (a < b && *a != '#') _line_clues(a, b, c);
        p = e;
        if (p < lim && *p == '\r') ++p;
        if (p < lim && *p == '\n') ++p;
    }
}

MarkClues _comma_line_clues(const char* begin, const char* end) {
    MarkClues c;
    for (const char* p = begin; p < end;) {  // p: a line start, or the end of a line
        const auto* comma =
            static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        if (!comma) break;
        const char* a = comma;
        while (a > p && !(_cls(a[-1]) & kNewline)) --a;
        const char* const e = _line_end(comma, end);
        const char* b = e;
        while (a < b && (_cls(*a) & kBlank)) ++a;
        while (b > a && (_cls(b[-1]) & kBlank)) --b;
        if (*a != '#') _line_clues(a, b, c);  // a comma is no blank: the line is not empty
        p = e;
    }
    return c;
}

// Window w of a text of n bytes: its nominal start, end, and the end of the bytes it needs.
struct Window {
    size_t from, to, lim;
};
Window _window(size_t n, size_t w) {
    const size_t from = n / WINDOWS * w, to = std::min(n, from + WINDOW);
    return {from, to, n - to > LONGEST ? to + LONGEST : n};
}

// The clues of window w, given its bytes [from, lim).
void _window_clues(const char* p, const Window& win, size_t n, size_t w, MarkClues& c) {
    const char* to = p + (win.to - win.from);
    if (w > 0) {  // from the start of the next whole line
        while (p < to && !(_cls(*p) & kNewline)) ++p;
        while (p < to && (_cls(*p) & kNewline)) ++p;
    }
    _scan(p, to, to + (win.lim - win.to), win.lim == n, c);
}

TextMarks _windows(const std::function<void(size_t w, MarkClues&)>& clues) {
    std::vector<MarkClues> each(WINDOWS);
    numeric::parallel_for(WINDOWS, [&](size_t w) { clues(w, each[w]); });
    MarkClues c;
    for (const MarkClues& e : each) c += e;
    return c.decide();
}

TextMarks _decide(const char* begin, const char* end) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n <= WHOLE) {
        MarkClues c;
        _scan(begin, end, end, true, c);
        return c.decide();
    }
    return _windows([&](size_t w, MarkClues& c) {
        const Window win = _window(n, w);
        _window_clues(begin + win.from, win, n, w, c);
    });
}

TextMarks _decide(size_t n, const Fetch& fetch) {
    if (n <= WHOLE) {
        std::string scratch;
        const std::string_view all = fetch(0, n, scratch);
        MarkClues c;
        _scan(all.data(), all.data() + all.size(), all.data() + all.size(), true, c);
        return c.decide();
    }
    return _windows([&](size_t w, MarkClues& c) {
        const Window win = _window(n, w);
        std::string scratch;
        const std::string_view bytes = fetch(win.from, win.lim, scratch);
        if (bytes.size() == win.lim - win.from) _window_clues(bytes.data(), win, n, w, c);
    });
}

}  // namespace text

using namespace text;

MarkClues& MarkClues::operator+=(const MarkClues& o) {
    comma_sep += o.comma_sep;
    comma_dec += o.comma_dec;
    tab += o.tab;
    semicolon += o.semicolon;
    comma += o.comma;
    blank += o.blank;
    point += o.point;
    comma_digits += o.comma_digits;
    return *this;
}

void MarkClues::add(std::string_view line) {
    if (!line.empty()) _line_clues(line.data(), line.data() + line.size(), *this);
}

TextMarks MarkClues::decide() const {
    TextMarks d;
    if (comma_sep > comma_dec) {
        d.comma_decimal = false;
        d.separator = ',';
        d.decimal = '.';
        return d;
    }
    size_t best = 0;
    for (auto [count, ch] : {std::pair{tab, '\t'}, std::pair{semicolon, ';'}, std::pair{comma, ','},
                             std::pair{blank, ' '}}) {
        if (count > best) {
            best = count;
            d.separator = ch;
        }
    }
    d.decimal = comma_digits > point ? ',' : point > 0 ? '.' : 0;
    return d;
}

}  // namespace vx::io

#pragma once
// What the text reader's files share: the value store, the runs of lines a stretch of text is
// read into, and the steps parse_text puts together.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_table.h"
#include "core/io/buffer.h"
#include "core/io/text_reader.h"

namespace vx::io::text {

// Advises huge pages for a large buffer (text_reader.cpp).
void _advise_huge_pages(void* p, size_t bytes);

// Encodings (text_encoding.cpp).
bool _has_non_ascii(const char* p, size_t n);
bool _has_non_ascii_parallel(const char* p, size_t n);
size_t _clean_utf8(char* s, size_t n);
// Whether _clean_utf8 leaves these bytes as they are (`at_start`: they open the text).
bool _clean_keeps(const char* p, size_t n, bool at_start);
bool _utf16_order(const char* p, size_t n, bool& little);
Buffer _utf16_to_utf8(const char* p, size_t n, bool little);

// Field separator and decimal mark of a whole text (text_marks.cpp): from all its lines when it
// is small, else from evenly spaced windows of it. `fetch(a, b)` gives the bytes [a, b) of a
// text of n bytes when they are not all at hand.
TextMarks _decide(const char* begin, const char* end);
// (`scratch` may hold them; the view is used before the next call).
using Fetch = std::function<std::string_view(size_t a, size_t b, std::string& scratch)>;
TextMarks _decide(size_t n, const Fetch& fetch);
// Texts up to this size are decided from all their lines, larger ones from windows.
inline constexpr size_t DECIDE_WHOLE = size_t{256} << 10;
// The clues of one trimmed, non-empty, non-comment line.
void _line_clues(const char* p, const char* e, MarkClues& c);
// The clues of the lines of [begin, end) that hold a comma: the only lines that vote on
// whether commas separate fields.
MarkClues _comma_line_clues(const char* begin, const char* end);

// ---- value store ----------------------------------------------------------------------------
// Values of all candidate rows, in fixed blocks: growing never copies, and blocks are released
// one by one while the columns are filled.

class ValueStore {
  public:
    // Small blocks for small texts; for large ones blocks of huge pages, which a fresh process
    // faults in 512 times less often.
    explicit ValueStore(bool large = false) : shift_(large ? 20 : 15), huge_(large) {}

    void push(double v) {
        if (cur_ == lim_) grow();
        *cur_++ = v;
    }
    double at(size_t i) const { return blocks_[i >> shift_][i & ((size_t{1} << shift_) - 1)]; }
    // Frees every block that lies wholly before index i.
    void release_before(size_t i) {
        for (size_t b = released_; b < (i >> shift_) && b < blocks_.size(); ++b) blocks_[b].reset();
        released_ = std::max(released_, i >> shift_);
    }

  private:
    void grow() {
        const size_t n = size_t{1} << shift_;
        blocks_.push_back(std::make_unique_for_overwrite<double[]>(n));
        cur_ = blocks_.back().get();
        lim_ = cur_ + n;
        if (huge_) _advise_huge_pages(cur_, n * sizeof(double));
    }
    std::vector<std::unique_ptr<double[]>> blocks_;
    double* cur_ = nullptr;
    double* lim_ = nullptr;
    size_t released_ = 0;
    unsigned shift_;
    bool huge_;
};

// ---- lines ----------------------------------------------------------------------------------

// What a non-blank, non-comment line is. Rows hold two numbers or more; a wordy row also holds
// a word (a setting such as "Center wavenumber 999.96 cm-1"); a value line holds one number
// and nothing else; a text line holds words and fewer than two numbers, or no number at all.
enum Kind : uint8_t { kRow, kWordy, kValue, kText };

struct Run {
    Kind kind;
    bool in_slots = false;  // values in the slot columns from slot `at` on, else in the store
    bool keep = false;
    size_t width;  // values per line: 0 for text
    size_t count;
    size_t from;  // where the first line starts and the last one ends, in the text
    size_t to;
    size_t at = 0;  // first slot, or index of the first value in its chunk's store
};

inline bool _has_letter(const char* a, const char* b) {
    for (; a < b; ++a) {
        const auto ch = static_cast<unsigned char>(*a);
        if (ch >= 0x80 || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) return true;
    }
    return false;
}

// Columns the rows of one width are written into as they are read, a row to the slot of its
// line number: in a file whose rows follow each other the slots are the table itself, which
// then costs no copy. The width and the line of slot 0 are guessed from the first lines of
// the text (text_reader.cpp); rows of other widths, rows before that line and rows past the
// last slot go to their chunk's store instead.
struct Slots {
    size_t width = 0;       // 0: none; 1: lines of one value; else rows of that many values
    size_t first_line = 0;  // line number of slot 0
    size_t count = 0;
    double* const* columns = nullptr;  // `width` columns of `count` values
};
// Lays the slots out when a text read in one stretch meets its first plain row: its width, its
// line number and the byte its line starts on.
using OpenSlots = std::function<void(size_t width, size_t line, size_t byte)>;

// The candidate rows of one stretch of whole lines [from, to), which starts at byte `offset`
// of the text and at line number `line` (line ends counted as the reader splits lines: CR LF,
// LF, CR).
struct Chunk {
    const char* from;
    const char* to;
    size_t offset = 0;
    size_t line = 0;
    ValueStore store;
    std::vector<Run> runs;  // kinds and widths of the lines, run-length coded
    size_t comments = 0, overwide = 0;
    MarkClues clues;  // with kClues: the clues of the lines without a comma
};

// Reads the lines of [chunk.from, chunk.to) (text_lines.cpp); [begin, end) are the bytes at hand
// around them, the whole text or more than the stretch. The text is only read. With kClues (a
// text read in one stretch) the separator and decimal clues of every line without a comma are
// gathered on the way into chunk.clues, and `open` lays out `slots` (empty until then) at the
// first plain row; `slots` is read again after that call.
template <bool kComma, bool kClues>
void _parse_lines(const char* begin, const char* end, Chunk& chunk, const Slots& slots,
                  const OpenSlots* open = nullptr);

// Line ends in [a, b) of a text ending at `end`: every LF, and every CR not followed by LF.
size_t _count_lines(const char* a, const char* b, const char* end);

// The main block and the header names (text_table.cpp).
struct Block {
    size_t width = 0;  // 1: one value per line, read with the sample index as X
    size_t rows = 0;
};
Block _choose(std::vector<Run*>& runs, ReadReport& report);
std::vector<std::string> _headers(const std::vector<Run*>& runs, size_t n_fields,
                                  const Fetch& fetch);

// A file of STREAM_FROM bytes or more is read in pieces of STREAM_PIECE bytes and never held
// whole (text_reader.cpp); nothing when it cannot be read so (a file that needs decoding, or
// that changed under the reader), which the plain reader then takes.
inline constexpr size_t STREAM_FROM = size_t{2} << 20, STREAM_PIECE = size_t{256} << 10;
std::optional<DataTable> _read_in_pieces(const std::string& path, size_t piece, Progress* progress);

}  // namespace vx::io::text

#pragma once
// What the text reader's files share: the value store, the runs of lines a stretch of text is
// read into, and the steps parse_text puts together.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/data_table.h"
#include "core/io/buffer.h"
#include "core/io/text_reader.h"

namespace vx::io::text {

// Advises huge pages for a large buffer (text_reader.cpp).
void _advise_huge_pages(void* p, size_t bytes);

// Encodings (text_encoding.cpp).
bool _has_non_ascii_parallel(const char* p, size_t n);
size_t _clean_utf8(char* s, size_t n);
bool _utf16_order(const char* p, size_t n, bool& little);
Buffer _utf16_to_utf8(const char* p, size_t n, bool little);

// Field separator and decimal mark of a whole text (text_marks.cpp).
TextMarks _decide(const char* begin, const char* end);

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
    size_t width;  // values per line: 0 for text
    size_t count;
    const char* from;  // first byte of the first line and end of the last line of the run
    const char* to;
    // Where the run's values are: from `values` on, in the text's own bytes, or from index
    // `at` of its chunk's store when `values` is null.
    const char* values = nullptr;
    size_t at = 0;
    bool keep = false;
};

inline bool _has_letter(const char* a, const char* b) {
    for (; a < b; ++a) {
        const auto ch = static_cast<unsigned char>(*a);
        if (ch >= 0x80 || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) return true;
    }
    return false;
}

// The candidate rows of one stretch of whole lines.
//
// A row's values are written over text already read: from the first row of the stretch on, or
// past the last line of text (which the header names still need), never beyond the end of the
// row just read, so every byte still to be read, the line ends and the text lines stay as they
// were. A fresh process then faults in no memory for them. Rows denser than eight bytes a value
// soon catch up with the text; from there on the stretch keeps its values in `store`.
struct Chunk {
    char* from;
    char* to;
    ValueStore store;
    std::vector<Run> runs;  // kinds and widths of the lines, run-length coded
    size_t comments = 0, overwide = 0;
    char* write = nullptr;  // next value in the text; null before the first row
    bool spilled = false;   // values go to the store from here on
};

// Reads the lines of [chunk.from, chunk.to) (text_lines.cpp).
template <bool kComma>
void _parse_lines(char* const begin, char* const end, Chunk& chunk);

// The main block and the header names (text_table.cpp).
struct Block {
    size_t width = 0;  // 1: one value per line, read with the sample index as X
    size_t rows = 0;
};
Block _choose(std::vector<Run*>& runs, ReadReport& report);
std::vector<std::string> _headers(const std::vector<Run*>& runs, size_t n_fields);
void _gather(const char* values, size_t rows, size_t width, Array* out, size_t row);

}  // namespace vx::io::text

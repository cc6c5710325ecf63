#pragma once
// The delimited-text reader: whatever numbers stand on each line, separator and decimal mark
// decided per file, only the rows of the most common width in the main block kept; a file of
// one value per line reads with the sample index as its first column.
#include <string>
#include <string_view>
#include <vector>

#include "base/progress.h"
#include "core/data_table.h"
#include "core/io/buffer.h"

namespace vx::io {

// Lines with more numbers than this are not table rows; they would make a table nobody can use
// and cost gigabytes (one 50 MB line of "1 2 3 …").
inline constexpr size_t MAX_TEXT_COLUMNS = 100000;

// Parses the bytes of a text file, consuming the buffer (a decimal comma may be made a point in
// place; the text is freed before the table's columns are finished, so the peak memory is about
// one file plus one table). Throws vx::Error with "Arquivo sem dados (X,Y) extraíveis." when no
// line holds two numbers and fewer than two lines hold one number alone.
// `parts` splits the text into that many stretches of lines parsed on their own threads (0: by
// size and cores); the table is the same for every choice. With `progress`, a cancellation is
// seen between stretches (throwing vx::Cancelled) and the megabytes parsed are reported.
DataTable parse_text(Buffer&& bytes, unsigned parts = 0, Progress* progress = nullptr);
DataTable parse_text(std::string_view bytes, unsigned parts = 0, Progress* progress = nullptr);

// The field separator and decimal mark of one file, decided from its data lines before any
// is split (text_marks.cpp tells how).
struct TextMarks {
    bool comma_decimal = true;        // the decimal-comma rule; false: every comma separates fields
    char separator = 0, decimal = 0;  // for the user: '\t', ';', ',', ' '; '.', ','; 0 unseen
};

// Votes of a file's lines; lines that start with a word do not vote.
struct MarkClues {
    size_t comma_sep = 0, comma_dec = 0;                  // lines voting for each reading
    size_t tab = 0, semicolon = 0, comma = 0, blank = 0;  // lines by the separators they show
    size_t point = 0, comma_digits = 0;                   // lines with point / comma decimals
    void add(std::string_view trimmed_line);
    MarkClues& operator+=(const MarkClues& other);
    TextMarks decide() const;
};

// The fields of a header line, split where its own marks split it: tabs, else semicolons,
// else commas, else runs of two blanks or more, else single blanks; a trailing separator
// gives no field. `sep` tells which mark split it (0: blanks).
std::vector<std::string> header_fields(std::string_view line, char& sep);

// Reads a text file and parses it: the table parse_text gives for its bytes, with read_file's
// messages for a file that cannot be read. A large file is read in pieces on several threads,
// which also learn what the parse needs of them (a cancellation is seen between pieces).
DataTable read_text(const std::string& path, Progress* progress = nullptr);

// What the reader did, for the user: rows read, lines left out and why, separator and decimal
// mark, e.g. "901 linhas lidas; 12 linhas de texto ignoradas; separador: vírgula, decimal:
// ponto".
std::string read_summary(const DataTable& table);

// Names the columns "Canal 1", "Canal 2", … in place.
void name_columns(DataTable& table);

}  // namespace vx::io

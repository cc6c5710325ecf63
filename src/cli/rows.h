#pragma once
// Result rows of the command line and their two written forms: CSV with one header that is the
// union of every row's columns (in the order they first appear), or one JSON object per line.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vx::cli {

using Value = std::variant<double, long long, std::string>;

class Row {
  public:
    Row& set(const std::string& key, Value v);
    const std::vector<std::pair<std::string, Value>>& cells() const { return cells_; }
    const Value* get(const std::string& key) const;

  private:
    std::vector<std::pair<std::string, Value>> cells_;
};

// CSV text of a value: numbers in their shortest exact form (NaN and infinities empty), texts
// quoted when they hold a separator, a quote or a line break.
std::string csv_field(const Value& v, char separator = ',');
// Plain text of a value, for messages.
std::string text_of(const Value& v);
// The written forms of all rows, in their order. Rows are set into text in blocks on the
// threads of the pool, so that a run over thousands of files does not end in a long serial
// tail; the text does not depend on the number of threads.
std::string csv_text(const std::vector<Row>& rows, char separator = ',');
std::string json_lines_text(const std::vector<Row>& rows);
// Rows of a CSV text that csv_text wrote (quoted fields, doubled quotes); every cell a text,
// empty cells left out. Throws vx::Error for a quote left open.
std::vector<Row> read_csv(const std::string& text, char separator = ',');

}  // namespace vx::cli

#pragma once
// Result rows of the command line and their two written forms: CSV with one header that is the
// union of every row's columns (in the order they first appear), or one JSON object per line.
#include <ostream>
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
void write_csv(std::ostream& out, const std::vector<Row>& rows, char separator = ',');
void write_json_lines(std::ostream& out, const std::vector<Row>& rows);
// Rows of a CSV text that write_csv wrote (quoted fields, doubled quotes); every cell a text,
// empty cells left out. Throws vx::Error for a quote left open.
std::vector<Row> read_csv(const std::string& text, char separator = ',');

}  // namespace vx::cli

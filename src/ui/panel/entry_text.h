#pragma once
// Readings of the texts typed into the thermal-lens and batch entries: whole numbers, lists of
// keys and categories, and per-key display factors. None of them uses the locale.
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx::entry_text {

// A whole number with blanks around it and an optional sign ("  2", "-1", "+3"); nothing for
// any other text ("1.0", "", "2a").
std::optional<int> parse_integer(const QString& text);

// The text cut at commas, every piece trimmed, empty pieces dropped ("θ, tc" gives θ and tc).
std::vector<std::string> split_list(const QString& text);

// Display factors "key:factor" separated by commas; "=" counts as ":" ("θ:10, tc=1e3"). A piece
// without a separator, or whose factor is not a number, is left out.
std::map<std::string, double> parse_factors(const QString& text);

}  // namespace vx::entry_text

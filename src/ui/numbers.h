#pragma once
// Numbers typed into the panel's entries, read without the locale: blanks around the number,
// a leading sign, exponents, "inf" and "nan" are accepted; anything else is not a number.
#include <QString>
#include <optional>

namespace vx {

std::optional<double> parse_number(const QString& text);

}  // namespace vx

#pragma once
// Reading a typed text as a number, locale-independent, for the batch engine's entries.
#include <string>

namespace vx::batch_detail {

// The number in `text` (blanks around it allowed). Raises vx::Error naming the text when it is
// not a number.
double to_double(const std::string& text);

}  // namespace vx::batch_detail

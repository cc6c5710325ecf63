#pragma once
// vx::Error carries a Portuguese message meant to be shown to the user as it is.
#include <stdexcept>
#include <string>

namespace vx {
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};
}  // namespace vx

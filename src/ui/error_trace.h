#pragma once
// The technical trace of an error, for the details of an error box.
#include <QString>
#include <exception>

namespace vx {

// Where, what kind (the type for an error that is not a vx::Error), and its message.
QString error_trace(const std::exception& e, const QString& where);

}  // namespace vx

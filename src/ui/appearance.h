#pragma once
// The application's look: Fusion widgets in the system's light or dark appearance, with a blue
// accent.
class QApplication;

namespace vx {

// Follows the platform's palette: a dark system window colour selects the dark appearance.
void apply_appearance(QApplication& app);

}  // namespace vx

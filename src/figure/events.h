#pragma once
// Mouse, key and pick events as the canvas delivers them to its callbacks.
#include <QPointF>

#include <memory>
#include <optional>
#include <string>

#include "figure/artist.h"

namespace vx::fig {

class Axes;

enum class MouseEventType { Press, Release, Motion, Scroll };

struct MouseEvent {
    MouseEventType type = MouseEventType::Press;
    double x = 0, y = 0;                 // display units of the figure, origin top left
    int button = 0;                      // 0 none, 1 left, 2 middle, 3 right
    bool dblclick = false;               // set on the second press of a double-click
    int modifiers = 0;                   // bit 1 shift, 2 control, 4 alt
    double step = 0;                     // scroll steps (positive away from the user)
    std::shared_ptr<Axes> inaxes;        // the axes under the pointer, or null
    std::optional<double> xdata, ydata;  // pointer in inaxes' data coordinates
    bool taken = false;                  // a press an annotation took: nothing else acts on it
    QPointF pos() const { return {x, y}; }
};

inline constexpr int MOD_SHIFT = 1, MOD_CONTROL = 2, MOD_ALT = 4;

struct KeyEvent {
    std::string key;  // "a", "enter", "escape", "ctrl+z", "delete", "left" ...
    double x = 0, y = 0;
    std::shared_ptr<Axes> inaxes;
    std::optional<double> xdata, ydata;
};

struct PickEvent {
    ArtistPtr artist;
    MouseEvent mouseevent;
};

}  // namespace vx::fig

#pragma once
// CurveDragManager: a left double-click on a pickable curve lets the pointer shift it vertically;
// the next single left press leaves it where it is. Only the drawn line changes, never the data.
#include <memory>
#include <vector>

#include "ui/annotations/canvas_tool.h"

namespace vx {

namespace fig {
class Line2D;
}  // namespace fig

class CurveDragManager : public CanvasTool {
  public:
    explicit CurveDragManager(ui::FigureCanvas* canvas);

    // The curve being moved; it expires when a redraw replaces it, which then moves nothing.
    std::weak_ptr<fig::Line2D> _line;
    std::vector<double> _y_orig;  // its y values when the move began
    double _drag_start = 0.0;     // pointer y (data units) at the double-click
    bool _active = false;

  protected:
    void on_pick(const fig::PickEvent& event) override;
    void on_motion(const fig::MouseEvent& event) override;
    void on_release(const fig::MouseEvent& event) override;
    bool on_press(const fig::MouseEvent& event) override;  // never takes the press
};

}  // namespace vx

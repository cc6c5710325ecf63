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

    // True while a curve follows the pointer.
    bool active() const { return active_; }
    // The curve being moved; null once a redraw replaced it (it then moves nothing).
    std::shared_ptr<fig::Line2D> line() const { return line_.lock(); }

  protected:
    void on_pick(const fig::PickEvent& event) override;
    void on_motion(const fig::MouseEvent& event) override;
    void on_release(const fig::MouseEvent& event) override;
    bool on_press(const fig::MouseEvent& event) override;  // never takes the press

  private:
    std::weak_ptr<fig::Line2D> line_;
    std::vector<double> y_orig_;  // its y values when the move began
    double drag_start_ = 0.0;     // pointer y (data units) at the double-click
    bool active_ = false;
};

}  // namespace vx

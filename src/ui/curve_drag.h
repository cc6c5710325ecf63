#pragma once
// CurveDragManager: a left double-click on a pickable curve lets the pointer shift it vertically;
// the next single left press leaves it where it is. Only the drawn line changes, never the data.
#include <QPointer>
#include <memory>
#include <vector>

namespace vx {

namespace fig {
class Line2D;
struct MouseEvent;
struct PickEvent;
}  // namespace fig
namespace ui {
class FigureCanvas;
}

class CurveDragManager {
  public:
    explicit CurveDragManager(ui::FigureCanvas* canvas);
    ~CurveDragManager();
    CurveDragManager(const CurveDragManager&) = delete;
    CurveDragManager& operator=(const CurveDragManager&) = delete;

    QPointer<ui::FigureCanvas> canvas;
    // The curve being moved; it expires when a redraw replaces it, which then moves nothing.
    std::weak_ptr<fig::Line2D> _line;
    std::vector<double> _y_orig;  // its y values when the move began
    double _drag_start = 0.0;     // pointer y (data units) at the double-click
    bool _active = false;

    void _on_pick(const fig::PickEvent& event);
    void _on_motion(const fig::MouseEvent& event);
    void _on_release(const fig::MouseEvent& event);
    void _on_press(const fig::MouseEvent& event);

  private:
    std::vector<int> _cids;
};

}  // namespace vx

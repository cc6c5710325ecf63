#include "ui/annotations/curve_drag.h"

#include "figure/axes.h"
#include "figure/events.h"
#include "figure/line.h"
#include "ui/canvas/figure_canvas.h"

namespace vx {

namespace {

// Pointer y in the data units of the axes that holds the line; nothing when the pointer is over
// no axes. Measuring in the line's own axes keeps the shift in its units on a mosaic of panels.
std::optional<double> pointer_y(const fig::Line2D& line, const fig::MouseEvent& e) {
    fig::Axes* ax = line.axes();
    if (!ax || !e.inaxes) return std::nullopt;
    if (auto d = ax->to_data(e.pos())) return d->y();
    return std::nullopt;
}

}  // namespace

CurveDragManager::CurveDragManager(ui::FigureCanvas* c)
    : CanvasTool(c, Pick | Motion | Release | Press) {}

void CurveDragManager::on_pick(const fig::PickEvent& event) {
    const fig::MouseEvent& me = event.mouseevent;
    if (!me.dblclick || me.button != 1) return;
    auto line = std::dynamic_pointer_cast<fig::Line2D>(event.artist);
    if (!line) return;
    const auto y = pointer_y(*line, me);
    if (!y) return;
    line_ = line;
    y_orig_ = line->ydata();
    drag_start_ = *y;
    active_ = true;
    set_cursor(Qt::SizeAllCursor);
}

void CurveDragManager::on_motion(const fig::MouseEvent& event) {
    if (!active_) return;
    auto line = line_.lock();
    if (!line || !line->axes()) return;
    const auto y = pointer_y(*line, event);
    if (!y) return;
    if (line->xdata().size() != y_orig_.size()) return;  // the curve got other data meanwhile
    const double shift = *y - drag_start_;
    std::vector<double> moved(y_orig_);
    for (double& v : moved) v += shift;
    line->set_ydata(std::move(moved));
    request_redraw();
}

void CurveDragManager::on_release(const fig::MouseEvent&) {
    // Letting go of the button does not end the move: the curve follows the pointer until the
    // next single press.
}

bool CurveDragManager::on_press(const fig::MouseEvent& event) {
    if (!active_ || event.button != 1 || event.dblclick) return false;
    active_ = false;
    line_.reset();
    restore_cursor();
    return false;
}

}  // namespace vx

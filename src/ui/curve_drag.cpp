#include "ui/curve_drag.h"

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

CurveDragManager::CurveDragManager(ui::FigureCanvas* c) : canvas(c) {
    _cids.push_back(canvas->on_pick([this](const fig::PickEvent& e) { _on_pick(e); }));
    _cids.push_back(canvas->on_motion([this](const fig::MouseEvent& e) { _on_motion(e); }));
    _cids.push_back(
        canvas->on_button_release([this](const fig::MouseEvent& e) { _on_release(e); }));
    _cids.push_back(canvas->on_button_press([this](const fig::MouseEvent& e) { _on_press(e); }));
}

CurveDragManager::~CurveDragManager() {
    if (!canvas) return;
    for (int id : _cids) canvas->disconnect_callback(id);
}

void CurveDragManager::_on_pick(const fig::PickEvent& event) {
    const fig::MouseEvent& me = event.mouseevent;
    if (!me.dblclick || me.button != 1) return;
    auto line = std::dynamic_pointer_cast<fig::Line2D>(event.artist);
    if (!line) return;
    const auto y = pointer_y(*line, me);
    if (!y) return;
    _line = line;
    _y_orig = line->ydata();
    _drag_start = *y;
    _active = true;
    if (canvas) canvas->set_cursor(Qt::SizeAllCursor);
}

void CurveDragManager::_on_motion(const fig::MouseEvent& event) {
    if (!_active) return;
    auto line = _line.lock();
    if (!line || !line->axes()) return;
    const auto y = pointer_y(*line, event);
    if (!y) return;
    if (line->xdata().size() != _y_orig.size()) return;  // the curve got other data meanwhile
    const double shift = *y - _drag_start;
    std::vector<double> moved(_y_orig);
    for (double& v : moved) v += shift;
    line->set_ydata(std::move(moved));
    if (canvas) canvas->draw_idle();
}

void CurveDragManager::_on_release(const fig::MouseEvent&) {
    // Letting go of the button does not end the move: the curve follows the pointer until the
    // next single press.
}

void CurveDragManager::_on_press(const fig::MouseEvent& event) {
    if (!_active || event.button != 1 || event.dblclick) return;
    _active = false;
    _line.reset();
    if (canvas) canvas->restore_cursor();
}

}  // namespace vx

/*
 * Connects a tool's virtual handlers to the canvas events chosen by a bit mask, and disconnects
 * them when the tool is destroyed. The canvas is watched through a QPointer, which becomes null
 * when the widget is deleted, so redraw and cursor requests after that do nothing.
 */
#include "ui/annotations/canvas_tool.h"

#include <QDialog>

#include "ui/canvas/figure_canvas.h"

namespace vx {

CanvasTool::CanvasTool(ui::FigureCanvas* canvas, unsigned events) : canvas_(canvas) {
    if (!canvas_) return;
    // The callbacks run after construction, so the virtual calls reach the derived tool's
    // overrides.
    if (events & Grab)
        cids_.push_back(canvas_->on_grab([this](const fig::MouseEvent& e) { return on_press(e); }));
    if (events & Pick)
        cids_.push_back(canvas_->on_pick([this](const fig::PickEvent& e) { on_pick(e); }));
    if (events & Motion)
        cids_.push_back(canvas_->on_motion([this](const fig::MouseEvent& e) { on_motion(e); }));
    if (events & Release)
        cids_.push_back(
            canvas_->on_button_release([this](const fig::MouseEvent& e) { on_release(e); }));
    if (events & Press)
        cids_.push_back(
            canvas_->on_button_press([this](const fig::MouseEvent& e) { on_press(e); }));
}

// The callbacks capture a bare this, so they must not stay registered beyond the tool's life.
CanvasTool::~CanvasTool() {
    if (canvas_)
        for (int id : cids_) canvas_->disconnect_callback(id);
}

ui::FigureCanvas* CanvasTool::canvas() const {
    return canvas_;
}

void CanvasTool::request_redraw() {
    if (canvas_) canvas_->draw_idle();
}

void CanvasTool::set_cursor(Qt::CursorShape shape) {
    if (canvas_) canvas_->set_cursor(shape);
}

void CanvasTool::restore_cursor() {
    if (canvas_) canvas_->restore_cursor();
}

void CanvasTool::open_editor(QDialog* editor) {
    editor->show();  // a dialog of the main window: it shows above it
    editor->activateWindow();
}

}  // namespace vx

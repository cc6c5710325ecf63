#pragma once
// CanvasTool: what the tools acting on the figure under the mouse share (the text boxes, the
// arrows, the curve dragging): the canvas they listen to, the handlers they registered there,
// let go when the tool goes, and the redraw and cursor requests they make. A tool overrides the
// handlers of the events it asked for.
#include <QPointer>
#include <Qt>
#include <vector>

class QDialog;

namespace vx {

namespace fig {
struct MouseEvent;
struct PickEvent;
}  // namespace fig
namespace ui {
class FigureCanvas;
}  // namespace ui

class CanvasTool {
  public:
    virtual ~CanvasTool();
    CanvasTool(const CanvasTool&) = delete;
    CanvasTool& operator=(const CanvasTool&) = delete;

    // Null once the canvas is gone.
    ui::FigureCanvas* canvas() const;
    // A redraw of the canvas at the next idle moment.
    void request_redraw();

  protected:
    // The events a tool listens to. Handlers are registered in the order of this list.
    enum Events : unsigned {
        Grab = 1,     // presses, before any curve or the view: on_press says whether it took one
        Pick = 2,     // presses on pickable artists: on_pick
        Motion = 4,   // on_motion
        Release = 8,  // on_release
        Press = 16,   // presses after the pick callbacks: on_press, its answer unused
    };
    CanvasTool(ui::FigureCanvas* canvas, unsigned events);

    // True when the tool takes the press (double-clicks come here too, with dblclick set).
    virtual bool on_press(const fig::MouseEvent&) { return false; }
    virtual void on_motion(const fig::MouseEvent&) {}
    virtual void on_release(const fig::MouseEvent&) {}
    virtual void on_pick(const fig::PickEvent&) {}

    void set_cursor(Qt::CursorShape shape);
    void restore_cursor();
    // Shows an editing dialog of the main window, above it, with the focus.
    static void open_editor(QDialog* editor);

  private:
    QPointer<ui::FigureCanvas> canvas_;
    std::vector<int> cids_;
};

}  // namespace vx

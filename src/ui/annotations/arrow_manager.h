#pragma once
// ArrowManager: the arrows of a plot area (arrow.h), drawn with two clicks, origin then
// destination, and kept in a list of their own so they survive every redraw. It drags them; a
// double or right click opens an arrow's editor (arrow_editor.h).
#include <memory>
#include <utility>
#include <vector>

#include "ui/annotations/arrow.h"
#include "ui/annotations/canvas_tool.h"

namespace vx {

class ArrowManager : public CanvasTool, public ArrowOwner {
  public:
    // Registers the press, motion and release handlers for the manager's life. The dialogs serve
    // the colour chooser of the editor.
    ArrowManager(ui::FigureCanvas* canvas, Dialogs* dialogs);

    // The arrows, oldest first.
    const std::vector<ArrowPtr>& arrows() const { return arrows_; }
    // 0 idle (drag and edit), 1 waiting for the origin click, 2 waiting for the destination.
    int state() const { return state_; }
    // The arrow being placed in state 2, and the one being dragged; null when none.
    const ArrowPtr& current_arrow() const { return current_arrow_; }
    const ArrowPtr& dragged() const { return drag_; }

    // Arms the tool: the next click sets an origin.
    void start_drawing();
    // Every arrow again on ax, in list order; the caller redraws the canvas.
    void render_all(const std::shared_ptr<fig::Axes>& ax);
    // Forgets every arrow (a new figure without them).
    void forget_all();

    Dialogs* dialogs() const override { return dialogs_; }
    void request_redraw() override { CanvasTool::request_redraw(); }
    void redraw(ArrowData& a) override;
    void forget(const ArrowPtr& a) override;

  protected:
    // True when the arrow tool or an arrow under the pointer took the press.
    bool on_press(const fig::MouseEvent& e) override;
    void on_motion(const fig::MouseEvent& e) override;
    void on_release(const fig::MouseEvent& e) override;

  private:
    void draw_arrow(const std::shared_ptr<fig::Axes>& ax, ArrowData& a);
    void refresh_2d(ArrowData& a);
    void refresh_3d(ArrowData& a);
    void refresh_for(const fig::Axes* under, ArrowData& a);
    ArrowPtr arrow_under(const fig::MouseEvent& e) const;

    Dialogs* dialogs_;
    std::vector<ArrowPtr> arrows_;
    int state_ = 0;
    ArrowPtr current_arrow_;
    ArrowPtr drag_;
    double drag_dx_ = 0.0, drag_dy_ = 0.0;  // pointer -> origin of the dragged arrow
};

}  // namespace vx

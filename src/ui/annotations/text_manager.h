#pragma once
// TextBoxManager: the text boxes of a plot area (text_box.h), kept in a list of their own so they
// survive every redraw of the figure. It draws them, finds the one under the pointer and drags
// it; a double-click opens its editor (text_box_editor.h).
#include <memory>
#include <vector>

#include "ui/annotations/canvas_tool.h"
#include "ui/annotations/text_box.h"

namespace vx {

namespace fig {
class Axes;
}  // namespace fig

class TextBoxManager : public CanvasTool, public TextBoxOwner {
  public:
    // Listens to presses (as a grab), motion and releases on the canvas for the manager's life.
    // The dialogs serve the colour choosers of the editor.
    TextBoxManager(ui::FigureCanvas* canvas, Dialogs* dialogs);

    // The boxes, oldest first.
    const std::vector<TextBoxPtr>& boxes() const { return boxes_; }
    // The box being dragged, or null.
    const TextBoxPtr& dragged() const { return drag_; }

    // A new box with the defaults, appended; drawn on ax (and a redraw requested) when given.
    TextBoxPtr add_box(const std::shared_ptr<fig::Axes>& ax = nullptr);
    // Every box again on ax, in list order; the caller redraws the canvas.
    void render_all(fig::Axes& ax);
    // Forgets every box (a new figure without them).
    void forget_all();

    Dialogs* dialogs() const override { return dialogs_; }
    void request_redraw() override { CanvasTool::request_redraw(); }
    void forget(const TextBoxPtr& box) override;

  protected:
    bool on_press(const fig::MouseEvent& e) override;
    void on_motion(const fig::MouseEvent& e) override;
    void on_release(const fig::MouseEvent& e) override;

  private:
    void draw_box(fig::Axes& ax, TextBoxData& box);
    // The most recently added drawn box under the pointer, or null.
    TextBoxPtr box_at(const fig::MouseEvent& e) const;

    Dialogs* dialogs_;
    std::vector<TextBoxPtr> boxes_;
    TextBoxPtr drag_;
};

}  // namespace vx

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

namespace fig {
class Axes3D;
class Figure;
}  // namespace fig

class ArrowManager : public CanvasTool, public ArrowOwner {
  public:
    // Registers the press, motion and release handlers for the manager's life. The dialogs serve
    // the colour chooser of the editor.
    ArrowManager(ui::FigureCanvas* canvas, std::shared_ptr<fig::Figure> figure, Dialogs* dialogs);

    std::shared_ptr<fig::Figure> figure;
    std::vector<ArrowPtr> arrows;  // oldest first
    // 0 idle (drag and edit), 1 waiting for the origin click, 2 waiting for the destination.
    int state = 0;
    ArrowPtr current_arrow;  // the arrow being placed in state 2
    ArrowPtr _drag_arr;
    double _drag_dx = 0.0, _drag_dy = 0.0;  // pointer -> origin of the dragged arrow

    void start_drawing();
    // Every arrow again on ax, in list order; the caller redraws the canvas.
    void render_all(const std::shared_ptr<fig::Axes>& ax);
    static void _remove_artists(ArrowData& a) { remove_arrow_artists(a); }
    static bool _is_3d(const fig::Axes* ax);
    // A point of a 3-D axes (on its floor) as fractions of the axes box, clamped to [0, 1].
    static std::pair<double, double> _axes_frac_3d(const fig::Axes3D& ax, double x, double y);
    void _render_one(const std::shared_ptr<fig::Axes>& ax, ArrowData& a);
    void _refresh_2d(ArrowData& a);
    void _refresh_3d(ArrowData& a);
    ArrowPtr _arrow_under(const fig::MouseEvent& e) const;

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
    void _refresh_for(const fig::Axes* under, ArrowData& a);
    Dialogs* dialogs_;
};

}  // namespace vx

#pragma once
// Arrows drawn over a plot with two clicks, origin then destination, kept in a list of their own
// so they survive every redraw. On 2-D axes (polar ones too) the points are data coordinates; on
// 3-D axes they are the floor x and y the axes reports under the pointer, projected through the
// current view onto the axes box whenever the arrow is drawn.
#include <QPointer>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace vx {

namespace fig {
class Arrow;
class Axes;
class Axes3D;
class Figure;
class Text;
struct MouseEvent;
}  // namespace fig
namespace ui {
class FigureCanvas;
}  // namespace ui

class Dialogs;

struct ArrowData {
    double x1 = 0.0, y1 = 0.0;  // origin
    double x2 = 0.0, y2 = 0.0;  // destination
    QString color = QStringLiteral("darkred");
    double linewidth = 2.0;                      // points
    QString arrowstyle = QStringLiteral("-|>");  // one of fig::ARROW_STYLES
    double mutation = 20;                        // head scale
    QString label;                               // written at the midpoint when not empty
    int label_size = 12;                         // points
    std::shared_ptr<fig::Arrow> artist;          // drawn arrow, or null
    std::shared_ptr<fig::Text> text_artist;      // drawn label, or null
    std::weak_ptr<fig::Axes> ax;                 // the axes last drawn on
};

using ArrowPtr = std::shared_ptr<ArrowData>;

class ArrowManager {
  public:
    // Registers the press, motion and release handlers for the manager's life. The dialogs serve
    // the colour chooser of the editor.
    ArrowManager(ui::FigureCanvas* canvas, std::shared_ptr<fig::Figure> figure, Dialogs* dialogs);
    ~ArrowManager();
    ArrowManager(const ArrowManager&) = delete;
    ArrowManager& operator=(const ArrowManager&) = delete;

    QPointer<ui::FigureCanvas> canvas;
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
    static void _remove_artists(ArrowData& a);
    static bool _is_3d(const fig::Axes* ax);
    // A point of a 3-D axes (on its floor) as fractions of the axes box, clamped to [0, 1].
    static std::pair<double, double> _axes_frac_3d(const fig::Axes3D& ax, double x, double y);
    void _render_one(const std::shared_ptr<fig::Axes>& ax, ArrowData& a);
    void _refresh_2d(ArrowData& a);
    void _refresh_3d(ArrowData& a);
    ArrowPtr _arrow_under(const fig::MouseEvent& e) const;

    // True when the arrow tool or an arrow under the pointer took the press.
    bool _on_press(const fig::MouseEvent& e);
    void _on_motion(const fig::MouseEvent& e);
    void _on_release(const fig::MouseEvent& e);

    void request_redraw();
    Dialogs* dialogs() const { return dialogs_; }

  private:
    void _refresh_for(const fig::Axes* under, ArrowData& a);
    Dialogs* dialogs_;
    std::vector<int> cids_;
};

}  // namespace vx

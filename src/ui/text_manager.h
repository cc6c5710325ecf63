#pragma once
// Text boxes: free notes laid over the plot, kept in a list of their own so they survive every
// redraw of the figure. Positions are fractions of the axes box, never data coordinates.
// TextBoxManager draws them, finds the one under the pointer and drags it; a double-click opens
// its editor (text_box_editor.h).
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace vx {

namespace fig {
class Axes;
class Figure;
class Text;
struct BoxProps;
struct MouseEvent;
}  // namespace fig
namespace ui {
class FigureCanvas;
}  // namespace ui

class Dialogs;

struct TextBoxData {
    QString content = QStringLiteral("Anotação");  // may hold line breaks
    double x = 0.5;                                // centre, fraction of the axes width
    double y = 0.5;                                // centre, fraction of the axes height
    int fontsize = 12;                             // points
    double rotation = 0;                           // degrees, counter-clockwise
    QString text_color = QStringLiteral("black");
    QString border_color = QStringLiteral("gray");
    double bg_alpha = 0.7;              // opacity of the whole frame, fill and outline
    double border_alpha = 0.9;          // the outline shows only above 0.05
    std::shared_ptr<fig::Text> artist;  // the shape last drawn, or null
};

using TextBoxPtr = std::shared_ptr<TextBoxData>;

class TextBoxManager {
  public:
    // Registers the press (as a grab), motion and release handlers on the canvas for the manager's life.
    // The dialogs serve the colour choosers of the editor.
    TextBoxManager(ui::FigureCanvas* canvas, std::shared_ptr<fig::Figure> figure, Dialogs* dialogs);
    ~TextBoxManager();
    TextBoxManager(const TextBoxManager&) = delete;
    TextBoxManager& operator=(const TextBoxManager&) = delete;

    QPointer<ui::FigureCanvas> canvas;
    std::shared_ptr<fig::Figure> figure;
    std::vector<TextBoxPtr> boxes;  // oldest first
    TextBoxPtr _drag;               // the box being dragged

    // A new box with the defaults, appended; drawn on ax (and a redraw requested) when given.
    TextBoxPtr add_box(const std::shared_ptr<fig::Axes>& ax = nullptr);
    // Every box again on ax, in list order; the caller redraws the canvas.
    void render_all(fig::Axes& ax);
    void _render_one(fig::Axes& ax, TextBoxData& box);
    // The most recently added drawn box under the pointer, or null.
    TextBoxPtr _box_at(const fig::MouseEvent& e) const;

    // True when the press was on a box (the box takes it: no curve or view acts on it).
    bool _on_press(const fig::MouseEvent& e);
    void _on_motion(const fig::MouseEvent& e);
    void _on_release(const fig::MouseEvent& e);

    // Takes the box's drawn shape off its axes (a shape already gone is fine) and forgets it.
    static void _remove_artist(TextBoxData& box);
    // The frame of a box as its fields ask for it.
    static fig::BoxProps frame_of(const TextBoxData& box);
    void request_redraw();
    Dialogs* dialogs() const { return dialogs_; }

  private:
    Dialogs* dialogs_;
    std::vector<int> cids_;
};

}  // namespace vx

#pragma once
// An arrow drawn over a plot, kept apart from the figure so it survives every redraw. On 2-D
// axes (polar ones too) its points are data coordinates; on 3-D axes they are the floor x and y
// the axes reports under the pointer, projected through the current view whenever it is drawn.
#include <QString>
#include <memory>
#include <utility>

namespace vx {

namespace fig {
class Arrow;
class Axes;
class Axes3D;
class Text;
}  // namespace fig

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

// True for 3-D axes, whose arrows are drawn in fractions of the axes box.
bool is_3d_axes(const fig::Axes* ax);
// A point on the floor of a 3-D axes as fractions of the axes box, clamped to [0, 1]; where the
// current view cannot project it, its linear place inside the x and y limits.
std::pair<double, double> floor_fraction_3d(const fig::Axes3D& ax, double x, double y);

// Takes the arrow's drawn shapes off their axes (shapes already gone are fine) and forgets them.
void remove_arrow_artists(ArrowData& a);

// What the editor of an arrow needs from the tool that keeps it.
class ArrowOwner {
  public:
    virtual Dialogs* dialogs() const = 0;  // the colour chooser; null: none
    virtual void request_redraw() = 0;
    // Draws the arrow anew on the axes it was last drawn on, as its fields now ask.
    virtual void redraw(ArrowData& a) = 0;
    // Forgets the arrow (its shapes already taken off).
    virtual void forget(const ArrowPtr& a) = 0;

  protected:
    ~ArrowOwner() = default;
};

}  // namespace vx

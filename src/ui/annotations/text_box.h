#pragma once
// A text box: a free note laid over the plot, kept apart from the figure so it survives every
// redraw. Its position is a fraction of the axes box, never data coordinates.
#include <QString>
#include <memory>

namespace vx {

namespace fig {
class Text;
struct BoxProps;
}  // namespace fig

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

// The frame of a box as its fields ask for it.
fig::BoxProps text_box_frame(const TextBoxData& box);
// Takes the box's drawn shape off its axes (a shape already gone is fine) and forgets it.
void remove_text_box_artist(TextBoxData& box);

// What the editor of a box needs from the tool that keeps it.
class TextBoxOwner {
  public:
    virtual Dialogs* dialogs() const = 0;  // the colour choosers; null: none
    virtual void request_redraw() = 0;
    // Forgets the box (its shape already taken off).
    virtual void forget(const TextBoxPtr& box) = 0;

  protected:
    ~TextBoxOwner() = default;
};

}  // namespace vx

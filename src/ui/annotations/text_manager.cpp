// Text boxes: drawing, hit testing and the mouse gestures that drag and edit them.
#include "ui/annotations/text_manager.h"

#include <algorithm>

#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/text.h"
#include "ui/annotations/text_box_editor.h"
#include "ui/canvas/figure_canvas.h"

namespace vx {

namespace {
constexpr double BOX_ZORDER = 200;
constexpr double OUTLINE_WIDTH = 1.5;
// The comparison is strict, so an opacity of exactly 0.05 gives no outline.
constexpr double OUTLINE_THRESHOLD = 0.05;
}  // namespace

// border_alpha acts as a switch here: 0.06 and 0.9 give the same outline, whose opacity is
// bg_alpha like that of the fill.
fig::BoxProps text_box_frame(const TextBoxData& box) {
    const bool outline = box.border_alpha > OUTLINE_THRESHOLD;
    fig::BoxProps f;
    f.style = fig::BoxStyle::Round;
    f.pad = 0.5;
    f.facecolor = "white";
    f.edgecolor = outline ? box.border_color.toStdString() : "none";
    f.linewidth = outline ? OUTLINE_WIDTH : 0.0;
    f.alpha = box.bg_alpha;
    return f;
}

void remove_text_box_artist(TextBoxData& box) {
    if (box.artist) box.artist->remove();  // false when the figure was cleared meanwhile
    box.artist.reset();
}

TextBoxManager::TextBoxManager(ui::FigureCanvas* target, Dialogs* dialogs)
    : CanvasTool(target, Grab | Motion | Release), dialogs_(dialogs) {}

// Without axes the box just waits in the list until render_all draws it.
TextBoxPtr TextBoxManager::add_box(const std::shared_ptr<fig::Axes>& ax) {
    auto box = std::make_shared<TextBoxData>();
    boxes_.push_back(box);
    if (ax) {
        draw_box(*ax, *box);
        request_redraw();
    }
    return box;
}

// Compares pointers, not contents. A drag of this box ends too, or on_motion would go on moving a
// box no longer in the list.
void TextBoxManager::forget(const TextBoxPtr& box) {
    boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
    if (drag_ == box) drag_.reset();
}

// Leaves drawn shapes on their axes, so it suits a figure that is being replaced or cleared.
void TextBoxManager::forget_all() {
    boxes_.clear();
    drag_.reset();
}

// The old shape is removed first, so a box does not appear twice when the axes were not cleared.
void TextBoxManager::render_all(fig::Axes& ax) {
    for (const TextBoxPtr& box : boxes_) {
        remove_text_box_artist(*box);
        draw_box(ax, *box);
    }
}

// Overwrites box.artist without removing the old shape, which callers must do first. The position
// is in axes fractions, so 0.5, 0.5 stays in the middle whatever the data limits are.
void TextBoxManager::draw_box(fig::Axes& ax, TextBoxData& box) {
    fig::TextProps p;
    p.coords = fig::Coords::Axes;
    p.ha = fig::HAlign::Center;
    p.va = fig::VAlign::Center;
    p.fontsize = box.fontsize;
    p.rotation = box.rotation;
    p.color = box.text_color.toStdString();
    p.zorder = BOX_ZORDER;
    p.bbox = text_box_frame(box);
    box.artist = ax.text(box.x, box.y, box.content.toStdString(), p);
}

// Searches from the newest box back, because boxes share one z-order and the later one should win
// where they overlap. Boxes whose shape has left its axes are skipped.
TextBoxPtr TextBoxManager::box_at(const fig::MouseEvent& e) const {
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        const auto& a = (*it)->artist;
        if (!a || !a->axes()) continue;
        if (a->contains(e.pos())) return *it;
    }
    return nullptr;
}

// Returning true claims the press: the canvas then starts no 3-D rotation and makes no picks for
// it.
bool TextBoxManager::on_press(const fig::MouseEvent& e) {
    if (e.button != 1) return false;
    TextBoxPtr box = box_at(e);
    if (!box) return false;
    if (e.dblclick) {
        drag_.reset();  // the first press of the double-click began a drag: the editor ends it
        open_editor(new TextBoxEditor(box, *this, canvas()));
        return true;
    }
    drag_ = box;
    return true;
}

// Outside the axes the box stays where it was, but the drag goes on and resumes when the pointer
// returns.
void TextBoxManager::on_motion(const fig::MouseEvent& e) {
    if (!drag_ || !e.inaxes || !e.xdata || !e.ydata) return;
    // Data -> screen -> fraction of the same axes box: the centre jumps to the pointer.
    const QPointF screen = e.inaxes->to_display(*e.xdata, *e.ydata);
    const QPointF frac = e.inaxes->to_axes_fraction(screen);
    drag_->x = frac.x();
    drag_->y = frac.y();
    if (drag_->artist) drag_->artist->set_position(drag_->x, drag_->y);
    request_redraw();
}

void TextBoxManager::on_release(const fig::MouseEvent&) {
    drag_.reset();
}

}  // namespace vx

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
constexpr double OUTLINE_THRESHOLD = 0.05;
}  // namespace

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

TextBoxManager::TextBoxManager(ui::FigureCanvas* canvas_, std::shared_ptr<fig::Figure> figure_,
                               Dialogs* dialogs)
    : CanvasTool(canvas_, Grab | Motion | Release), figure(std::move(figure_)), dialogs_(dialogs) {}

fig::BoxProps TextBoxManager::frame_of(const TextBoxData& box) {
    return text_box_frame(box);
}

TextBoxPtr TextBoxManager::add_box(const std::shared_ptr<fig::Axes>& ax) {
    auto box = std::make_shared<TextBoxData>();
    boxes.push_back(box);
    if (ax) {
        _render_one(*ax, *box);
        request_redraw();
    }
    return box;
}

void TextBoxManager::forget(const TextBoxPtr& box) {
    boxes.erase(std::remove(boxes.begin(), boxes.end(), box), boxes.end());
    if (_drag == box) _drag.reset();
}

void TextBoxManager::render_all(fig::Axes& ax) {
    for (const TextBoxPtr& box : boxes) {
        _remove_artist(*box);
        _render_one(ax, *box);
    }
}

void TextBoxManager::_render_one(fig::Axes& ax, TextBoxData& box) {
    fig::TextProps p;
    p.coords = fig::Coords::Axes;
    p.ha = fig::HAlign::Center;
    p.va = fig::VAlign::Center;
    p.fontsize = box.fontsize;
    p.rotation = box.rotation;
    p.color = box.text_color.toStdString();
    p.zorder = BOX_ZORDER;
    p.bbox = frame_of(box);
    box.artist = ax.text(box.x, box.y, box.content.toStdString(), p);
}

TextBoxPtr TextBoxManager::_box_at(const fig::MouseEvent& e) const {
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        const auto& a = (*it)->artist;
        if (!a || !a->axes()) continue;
        if (a->contains(e.pos())) return *it;
    }
    return nullptr;
}

bool TextBoxManager::on_press(const fig::MouseEvent& e) {
    if (e.button != 1) return false;
    TextBoxPtr box = _box_at(e);
    if (!box) return false;
    if (e.dblclick) {
        _drag.reset();  // the first press of the double-click began a drag: the editor ends it
        open_editor(new TextBoxEditor(box, *this, canvas()));
        return true;
    }
    _drag = box;
    return true;
}

void TextBoxManager::on_motion(const fig::MouseEvent& e) {
    if (!_drag || !e.inaxes || !e.xdata || !e.ydata) return;
    // Data -> screen -> fraction of the same axes box: the centre jumps to the pointer.
    const QPointF screen = e.inaxes->to_display(*e.xdata, *e.ydata);
    const QPointF frac = e.inaxes->to_axes_fraction(screen);
    _drag->x = frac.x();
    _drag->y = frac.y();
    if (_drag->artist) _drag->artist->set_position(_drag->x, _drag->y);
    request_redraw();
}

void TextBoxManager::on_release(const fig::MouseEvent&) {
    _drag.reset();
}

}  // namespace vx

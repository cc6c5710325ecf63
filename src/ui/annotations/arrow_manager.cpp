// Arrows: two-click placing, dragging, drawing on 2-D and 3-D axes, hit testing.
#include "ui/annotations/arrow_manager.h"

#include <algorithm>
#include <cmath>

#include "figure/arrow.h"
#include "figure/axes.h"
#include "figure/axes3d.h"
#include "figure/figure.h"
#include "figure/text.h"
#include "ui/annotations/arrow_editor.h"
#include "ui/canvas/figure_canvas.h"

namespace vx {

namespace {
// The label sits one step above the arrows, so no shaft or head covers it.
constexpr double ARROW_ZORDER = 300;
constexpr double LABEL_ZORDER = 301;

// NaN and infinities give the middle of the range, because std::clamp would pass a NaN through to
// the drawing.
double clamp01(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5;
}
// Linear position of v inside an interval, 0.5 for an empty one.
double linear_fraction(double v, fig::Interval lim) {
    // Also right for a reversed axis: with lo 10 and hi 0, the value 2.5 gives (2.5 - 10) / (0 -
    // 10) = 0.75.
    return lim.hi != lim.lo ? clamp01((v - lim.lo) / (lim.hi - lim.lo)) : 0.5;
}
}  // namespace

// Can be called repeatedly: once the pointers are reset, a second call finds nothing to do.
void remove_arrow_artists(ArrowData& a) {
    if (a.artist) a.artist->remove();  // false when the figure was cleared meanwhile
    if (a.text_artist) a.text_artist->remove();
    a.artist.reset();
    a.text_artist.reset();
}

ArrowManager::ArrowManager(ui::FigureCanvas* target, Dialogs* dialogs)
    : CanvasTool(target, Grab | Motion | Release), dialogs_(dialogs) {}

// Builds new shapes instead of moving the old ones, because style, colour or label may have
// changed. When the axes last drawn on are gone it returns early; the edited fields stay and show
// at the next render_all.
void ArrowManager::redraw(ArrowData& a) {
    auto ax = a.ax.lock();
    if (!ax) return;
    remove_arrow_artists(a);
    draw_arrow(ax, a);
    request_redraw();
}

// Also lets go of the drag and of an unfinished placing, so that later pointer motion does not go
// on moving an arrow no longer in the list.
void ArrowManager::forget(const ArrowPtr& a) {
    arrows_.erase(std::remove(arrows_.begin(), arrows_.end(), a), arrows_.end());
    if (drag_ == a) drag_.reset();
    if (current_arrow_ == a) current_arrow_.reset();
}

// Takes no shapes off; it only drops the list's hold on the arrows.
void ArrowManager::forget_all() {
    arrows_.clear();
    drag_.reset();
}

void ArrowManager::start_drawing() {
    state_ = 1;
}

// Old shapes are removed before new ones are made, as draw_arrow overwrites the pointers to them.
// With a null ax the arrows stay listed but undrawn, and redraw ignores them until a later call
// supplies axes.
void ArrowManager::render_all(const std::shared_ptr<fig::Axes>& ax) {
    for (const ArrowPtr& a : arrows_) {
        remove_arrow_artists(*a);
        a->ax = ax;
        if (ax) draw_arrow(ax, *a);
    }
}

bool is_3d_axes(const fig::Axes* ax) {
    return ax && ax->is_3d();
}

// The projection is read as running from -1 to 1 across the box, so a projected x of 0.5 becomes
// (0.5 + 1) / 2 = 0.75. A box without area or a non-finite result falls through to the linear
// place.
std::pair<double, double> floor_fraction_3d(const fig::Axes3D& ax, double x, double y) {
    const double z = ax.get_zlim().lo;  // the floor of the box
    const QRectF box = ax.box();
    if (box.width() > 0 && box.height() > 0 && std::isfinite(x) && std::isfinite(y)) {
        const fig::Projected p = ax.project(x, y, z);
        if (std::isfinite(p.x) && std::isfinite(p.y))
            return {clamp01((p.x + 1) / 2), clamp01((p.y + 1) / 2)};
    }
    return {linear_fraction(x, ax.get_xlim()), linear_fraction(y, ax.get_ylim())};
}

// On 3-D axes only the drawn ends become box fractions; the arrow keeps its floor coordinates, so
// a later call can project them through another view. Shapes from an earlier drawing must already
// be off.
void ArrowManager::draw_arrow(const std::shared_ptr<fig::Axes>& ax, ArrowData& a) {
    if (!ax) return;
    double fx1 = a.x1, fy1 = a.y1, fx2 = a.x2, fy2 = a.y2;
    fig::Coords coords = fig::Coords::Data;
    if (is_3d_axes(ax.get())) {
        const auto& ax3 = static_cast<const fig::Axes3D&>(*ax);
        std::tie(fx1, fy1) = floor_fraction_3d(ax3, a.x1, a.y1);
        std::tie(fx2, fy2) = floor_fraction_3d(ax3, a.x2, a.y2);
        coords = fig::Coords::Axes;
    }
    fig::ArrowProps p;
    p.coords = coords;
    p.arrowstyle = a.arrowstyle.toStdString();
    // An unknown style or colour is replaced only in what is drawn; the arrow's own fields keep
    // their text.
    if (!fig::is_arrow_style(p.arrowstyle)) p.arrowstyle = "-|>";
    p.mutation_scale = a.mutation;
    p.linewidth = a.linewidth;
    p.color = fig::parse_color(a.color.toStdString()) ? a.color.toStdString() : "darkred";
    p.zorder = ARROW_ZORDER;
    a.artist = ax->arrow(fx1, fy1, fx2, fy2, p);
    if (!a.label.isEmpty()) {
        fig::TextProps t;
        t.coords = coords;
        t.ha = fig::HAlign::Left;
        t.va = fig::VAlign::Bottom;
        t.fontsize = a.label_size;
        t.color = p.color;
        t.zorder = LABEL_ZORDER;
        // The midpoint is taken between the drawn ends, so on 3-D axes it is in box fractions too:
        // ends (0.2, 0.4) and (0.6, 0.8) put the text at (0.4, 0.6).
        a.text_artist = ax->text((fx1 + fx2) / 2, (fy1 + fy2) / 2, a.label.toStdString(), t);
    }
    a.ax = ax;
}

// Moves the existing shapes in place, which suits pointer motion; it works because they were drawn
// in the same data coordinates as the fields.
void ArrowManager::refresh_2d(ArrowData& a) {
    if (!a.artist) return;
    a.artist->set_positions(a.x1, a.y1, a.x2, a.y2);
    if (!a.label.isEmpty() && a.text_artist)
        a.text_artist->set_position((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
}

// Drawn ends are box fractions here, so they have to be projected again from the floor
// coordinates.
void ArrowManager::refresh_3d(ArrowData& a) {
    remove_arrow_artists(a);
    if (auto ax = a.ax.lock()) draw_arrow(ax, a);
}

void ArrowManager::refresh_for(const fig::Axes* under, ArrowData& a) {
    if (is_3d_axes(under))
        refresh_3d(a);
    else
        refresh_2d(a);
}

// Searches newest first, so where arrows overlap, the last one added is taken. Arrows without a
// shape on some axes cannot be hit.
ArrowPtr ArrowManager::arrow_under(const fig::MouseEvent& e) const {
    for (auto it = arrows_.rbegin(); it != arrows_.rend(); ++it) {
        const auto& art = (*it)->artist;
        if (!art || !art->axes()) continue;
        if (art->contains(e.pos())) return *it;
    }
    return nullptr;
}

// While placing, presses inside axes go to the two-click sequence, so existing arrows cannot be
// grabbed until it ends. When idle, the press goes to the arrow under the pointer, or is declined
// so that others can use it.
bool ArrowManager::on_press(const fig::MouseEvent& e) {
    if (!e.inaxes) return false;
    if (state_ == 1 || state_ == 2) {
        if (e.button != 1 || !e.xdata || !e.ydata) return true;  // placing: the tool keeps it
        if (state_ == 1) {
            auto a = std::make_shared<ArrowData>();
            // Both ends start at the click, giving an arrow of no length whose destination then
            // follows the pointer in on_motion.
            a->x1 = a->x2 = *e.xdata;
            a->y1 = a->y2 = *e.ydata;
            a->ax = e.inaxes;
            arrows_.push_back(a);
            current_arrow_ = a;
            draw_arrow(e.inaxes, *a);
            request_redraw();
            state_ = 2;
        } else {
            // The arrow may have been forgotten since the first click; the second click then just
            // returns the tool to idle.
            if (current_arrow_) {
                current_arrow_->x2 = *e.xdata;
                current_arrow_->y2 = *e.ydata;
                refresh_for(e.inaxes.get(), *current_arrow_);
                request_redraw();
            }
            current_arrow_.reset();
            state_ = 0;
        }
        return true;
    }
    ArrowPtr a = arrow_under(e);
    if (!a) return false;
    if (e.dblclick || e.button == 3) {
        drag_.reset();  // a double-click's first press began a drag: the editor ends it
        restore_cursor();
        open_editor(new ArrowEditor(a, *this, canvas()));
        return true;
    }
    if (e.button != 1 || !e.xdata || !e.ydata) return true;
    drag_ = a;
    // Remembers where the arrow was gripped, so it does not jump to put its origin under the
    // pointer.
    drag_dx_ = a->x1 - *e.xdata;
    drag_dy_ = a->y1 - *e.ydata;
    set_cursor(Qt::SizeAllCursor);
    return true;
}

void ArrowManager::on_motion(const fig::MouseEvent& e) {
    if (!e.inaxes || !e.xdata || !e.ydata) return;
    if (state_ == 2 && current_arrow_) {
        current_arrow_->x2 = *e.xdata;
        current_arrow_->y2 = *e.ydata;
        refresh_for(e.inaxes.get(), *current_arrow_);
        request_redraw();
        return;
    }
    if (!drag_) return;
    ArrowData& a = *drag_;
    // The step is measured from the present origin and applied to both ends, keeping length and
    // direction. Gripped at 3.5 with its origin at 3, the offset is -0.5; the pointer at 5 gives 5
    // - 0.5 - 3 = 1.5.
    const double dx = (*e.xdata + drag_dx_) - a.x1;
    const double dy = (*e.ydata + drag_dy_) - a.y1;
    a.x1 += dx, a.x2 += dx;
    a.y1 += dy, a.y2 += dy;
    refresh_for(a.ax.lock().get(), a);
    request_redraw();
}

// The placing state is left alone, so letting go after the origin click does not end the placing.
void ArrowManager::on_release(const fig::MouseEvent&) {
    if (!drag_) return;
    drag_.reset();
    restore_cursor();
}

}  // namespace vx

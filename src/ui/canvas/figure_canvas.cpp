// Figure canvas: cached rendering at the screen's pixel ratio, and event delivery.
#include "ui/canvas/figure_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

#include "figure/axes3d.h"

namespace vx::ui {

namespace {
// Buttons beyond these three become 0, the number that scroll events and motion with no button
// held also carry.
int button_number(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton:
            return 1;
        case Qt::MiddleButton:
            return 2;
        case Qt::RightButton:
            return 3;
        default:
            return 0;
    }
}
int modifier_bits(Qt::KeyboardModifiers m) {
    int bits = 0;
    if (m & Qt::ShiftModifier) bits |= fig::MOD_SHIFT;
    if (m & Qt::ControlModifier) bits |= fig::MOD_CONTROL;
    if (m & Qt::AltModifier) bits |= fig::MOD_ALT;
    return bits;
}
}  // namespace

// Builds names such as "ctrl+a", "alt+left" or "f5". Shift gets no prefix; it shows only through
// the typed text, so Shift+A gives "A" while Ctrl+Shift+A gives "ctrl+a". A key with neither a
// name here nor text yields just the prefix, possibly an empty string.
std::string key_name(int k, Qt::KeyboardModifiers mods, const QString& text) {
    std::string base;
    switch (k) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            base = "enter";
            break;
        case Qt::Key_Escape:
            base = "escape";
            break;
        case Qt::Key_Delete:
            base = "delete";
            break;
        case Qt::Key_Backspace:
            base = "backspace";
            break;
        case Qt::Key_Tab:
            base = "tab";
            break;
        case Qt::Key_Left:
            base = "left";
            break;
        case Qt::Key_Right:
            base = "right";
            break;
        case Qt::Key_Up:
            base = "up";
            break;
        case Qt::Key_Down:
            base = "down";
            break;
        case Qt::Key_Home:
            base = "home";
            break;
        case Qt::Key_End:
            base = "end";
            break;
        case Qt::Key_PageUp:
            base = "pageup";
            break;
        case Qt::Key_PageDown:
            base = "pagedown";
            break;
        case Qt::Key_Space:
            base = " ";
            break;
        case Qt::Key_Shift:
            // Modifier keys return at once, without the prefix; otherwise pressing Control could
            // be reported as "ctrl+control".
            return "shift";
        case Qt::Key_Control:
            return "control";
        case Qt::Key_Alt:
            return "alt";
        default:
            if (k >= Qt::Key_F1 && k <= Qt::Key_F12) {
                base = "f" + std::to_string(k - Qt::Key_F1 + 1);
            } else if (k >= Qt::Key_A && k <= Qt::Key_Z && (mods & Qt::ControlModifier)) {
                // With Control held, Qt's text for a letter is usually a control character (Ctrl+A
                // gives code 1), so the letter comes from the key code. This test must stay ahead
                // of the one on text.
                base = std::string(1, char('a' + (k - Qt::Key_A)));
            } else if (!text.isEmpty()) {
                base = text.toStdString();
            } else if (k >= Qt::Key_A && k <= Qt::Key_Z) {
                base = std::string(1, char('a' + (k - Qt::Key_A)));
            }
    }
    std::string prefix;
    if (mods & Qt::ControlModifier) prefix += "ctrl+";
    if (mods & Qt::AltModifier) prefix += "alt+";
    return prefix + base;
}

FigureCanvas::FigureCanvas(std::shared_ptr<fig::Figure> figure, QWidget* parent)
    : QWidget(parent), figure_(std::move(figure)) {
    // The other methods use figure_ unchecked, so a null argument is replaced by an empty figure.
    if (!figure_) figure_ = std::make_shared<fig::Figure>();
    // Without tracking, Qt reports moves only while a button is held, and motion callbacks would
    // miss plain hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget itself; the cached image does that.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMinimumSize(100, 80);
}

FigureCanvas::~FigureCanvas() {
    *alive_ = false;
}

QSize FigureCanvas::sizeHint() const {
    return QSize(int(std::lround(figure_->width_px())), int(std::lround(figure_->height_px())));
}

// Draws the figure into the cache but does not put it on screen; draw and paintEvent do that.
// While frozen it only marks the cache stale, except when there is no image yet and so nothing to
// show.
void FigureCanvas::render() {
    if (frozen_ > 0 && !cache_.isNull()) {
        dirty_ = true;  // rendered when the freeze ends
        return;
    }
    double dpr = devicePixelRatioF();
    QSize logical = size();
    if (logical.isEmpty()) logical = sizeHint();
    // Rounds up so that a fractional pixel ratio leaves no bare edge: 101 pixels at 1.25 are
    // 126.25, hence 127.
    QSize device(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
    if (cache_.size() != device) cache_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    // Tells Qt that the image is in device pixels, so paintEvent can draw it at the origin in
    // logical size.
    cache_.setDevicePixelRatio(dpr);
    // The figure paints its own face first; where it is opaque and covers the whole canvas,
    // nothing of what was there shows.
    const QColor face = figure_->facecolor().qcolor();
    // Clears the old frame where the figure would not hide it: a translucent face would blend with
    // it, and a figure narrower or lower than the image leaves a strip. In the example of 126.25
    // in 127 the fill is needed.
    if (face.alpha() < 255 || figure_->width_px() * dpr < device.width() ||
        figure_->height_px() * dpr < device.height())
        cache_.fill(face);
    {
        // The enclosing block ends the painter before the image is used elsewhere.
        QPainter p(&cache_);
        figure_->draw(p, fig::Target::Screen, dpr);
    }
    dirty_ = false;
    ++render_count_;
}

// Renders at once. Clearing the flag also turns an idle draw already queued into a no-op.
void FigureCanvas::draw() {
    idle_pending_ = false;
    render();
    update();
}

// Merges requests: however many arrive before the event loop runs the timer, the figure is
// rendered once.
void FigureCanvas::draw_idle() {
    if (idle_pending_) return;
    idle_pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.expired() || !idle_pending_) return;
        if (frozen_ > 0) {
            idle_pending_ = false;  // asked again when the freeze ends
            return;
        }
        draw();
    });
}

// Renders only when the cache is stale or absent, so uncovering the window just copies the image.
// The rubber band is painted over the image, never into it, and can move without a new rendering.
void FigureCanvas::paintEvent(QPaintEvent*) {
    if (dirty_ || cache_.isNull()) render();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), cache_);
    if (rubber_) {
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(QColor(0, 0, 0));
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(QColor(52, 152, 219, 40));
        p.drawRect(*rubber_);
    }
}

void FigureCanvas::resizeEvent(QResizeEvent* e) {
    double dpi = figure_->dpi();
    QSize s = e->size();
    // Keeps the dpi and changes the inches: 800 pixels at 100 dpi make 8 inches. An empty size is
    // skipped, so the figure keeps its last real one.
    if (s.width() > 0 && s.height() > 0)
        figure_->set_size_inches(s.width() / dpi, s.height() / dpi);
    dirty_ = true;
    draw_idle();
}

// ---- callbacks ----

int FigureCanvas::on_button_press(MouseCallback cb) {
    int id = add_id();
    press_[id] = std::move(cb);
    return id;
}
int FigureCanvas::on_button_release(MouseCallback cb) {
    int id = add_id();
    release_[id] = std::move(cb);
    return id;
}
int FigureCanvas::on_motion(MouseCallback cb) {
    int id = add_id();
    motion_[id] = std::move(cb);
    return id;
}
int FigureCanvas::on_scroll(MouseCallback cb) {
    int id = add_id();
    scroll_[id] = std::move(cb);
    return id;
}
int FigureCanvas::on_key_press(KeyCallback cb) {
    int id = add_id();
    key_[id] = std::move(cb);
    return id;
}
int FigureCanvas::on_pick(PickCallback cb) {
    int id = add_id();
    pick_[id] = std::move(cb);
    return id;
}

// Grab callbacks see a press before picks and press callbacks, in ascending id order, and the
// first to return true ends the round.
int FigureCanvas::on_grab(GrabCallback cb) {
    int id = add_id();
    grab_[id] = std::move(cb);
    return id;
}

// The id does not tell its kind, so each map is tried. The sum of the erase counts is 0 for an id
// that is unknown or already dropped.
bool FigureCanvas::disconnect_callback(int id) {
    return press_.erase(id) + release_.erase(id) + motion_.erase(id) + scroll_.erase(id) +
               key_.erase(id) + pick_.erase(id) + grab_.erase(id) >
           0;
}

void FigureCanvas::deliver(const std::map<int, MouseCallback>& to, const fig::MouseEvent& e) {
    // Callbacks may connect or disconnect others: walk a snapshot, skipping the ones gone.
    std::vector<int> ids;
    for (const auto& [id, cb] : to) ids.push_back(id);
    // A callback may even delete the canvas, and the map with it. This weak pointer lives on the
    // stack, so the loop can notice that and stop before touching the map again.
    std::weak_ptr<bool> alive = alive_;
    for (int id : ids) {
        if (alive.expired()) return;
        auto it = to.find(id);
        if (it == to.end()) continue;
        // Runs a copy, because a callback that disconnects itself would otherwise destroy the
        // function being executed.
        MouseCallback cb = it->second;
        cb(e);
    }
}

void FigureCanvas::set_cursor(Qt::CursorShape shape) {
    setCursor(shape);
}
void FigureCanvas::restore_cursor() {
    unsetCursor();
}

void FigureCanvas::set_rubber_band(std::optional<QRectF> r) {
    rubber_ = r;
    update();
}

// ---- event entry points ----

void FigureCanvas::dispatch_press(QPointF pos, int button, bool dblclick, int modifiers) {
    held_button_ = button;
    fig::MouseEvent e =
        figure_->make_mouse_event(fig::MouseEventType::Press, pos, button, dblclick, modifiers);
    // Dropped before the grabs run, so a press taken by a tool over 3-D axes does not turn the
    // view while the tool drags.
    rotating_.reset();
    std::weak_ptr<bool> alive = alive_;
    {
        std::vector<int> ids;
        for (const auto& [id, cb] : grab_) ids.push_back(id);
        for (int id : ids) {
            if (alive.expired()) return;
            auto it = grab_.find(id);
            if (it == grab_.end()) continue;
            GrabCallback cb = it->second;
            if (cb(e)) {
                // Press callbacks still receive a taken event, with this flag set; only rotation
                // and picking are skipped.
                e.taken = true;
                break;
            }
        }
        if (alive.expired()) return;
    }
    if (e.taken) {
        deliver(press_, e);
        return;
    }
    if (button == 1 && e.inaxes && e.inaxes->is_3d()) rotating_ = e.inaxes, rotate_from_ = pos;
    // The picked items are gathered once, but the callback ids are read anew for each item, so a
    // callback connected during one item is called for the next.
    auto picks = figure_->pick(e);
    for (const auto& pe : picks) {
        std::vector<int> ids;
        for (const auto& [id, cb] : pick_) ids.push_back(id);
        for (int id : ids) {
            if (alive.expired()) return;
            auto it = pick_.find(id);
            if (it == pick_.end()) continue;
            PickCallback cb = it->second;
            cb(pe);
        }
    }
    if (alive.expired()) return;
    deliver(press_, e);
}

// Rotation ends before the callbacks run, whichever button was released.
void FigureCanvas::dispatch_release(QPointF pos, int button, int modifiers) {
    held_button_ = 0;
    rotating_.reset();
    deliver(release_,
            figure_->make_mouse_event(fig::MouseEventType::Release, pos, button, false, modifiers));
}

void FigureCanvas::dispatch_motion(QPointF pos, int button, int modifiers) {
    // The axes are held weakly: if they are gone, or are not 3-D, the lock or the cast gives null
    // and only the callbacks run.
    if (auto ax = std::dynamic_pointer_cast<fig::Axes3D>(rotating_.lock()); ax && button == 1) {
        ax->drag_rotate(rotate_from_, pos);
        // Moves the start along, so drag_rotate gets one step at a time: a drag over x = 10, 14,
        // 20 passes steps of 4 and then 6, not 4 and 10.
        rotate_from_ = pos;
        draw_idle();
    }
    deliver(motion_,
            figure_->make_mouse_event(fig::MouseEventType::Motion, pos, button, false, modifiers));
}

void FigureCanvas::dispatch_key(const std::string& key, QPointF pos) {
    // This motion event is not delivered; it serves to find the axes and data coordinates under
    // the pointer for the key event.
    fig::MouseEvent m = figure_->make_mouse_event(fig::MouseEventType::Motion, pos);
    fig::KeyEvent e{key, pos.x(), pos.y(), m.inaxes, m.xdata, m.ydata};
    std::vector<int> ids;
    for (const auto& [id, cb] : key_) ids.push_back(id);
    std::weak_ptr<bool> alive = alive_;
    for (int id : ids) {
        if (alive.expired()) return;
        auto it = key_.find(id);
        if (it == key_.end()) continue;
        KeyCallback cb = it->second;
        cb(e);
    }
}

void FigureCanvas::mousePressEvent(QMouseEvent* e) {
    dispatch_press(e->position(), button_number(e->button()), false, modifier_bits(e->modifiers()));
}

void FigureCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt replaces the second press of a double-click with this event.
    dispatch_press(e->position(), button_number(e->button()), true, modifier_bits(e->modifiers()));
}

void FigureCanvas::mouseReleaseEvent(QMouseEvent* e) {
    dispatch_release(e->position(), button_number(e->button()), modifier_bits(e->modifiers()));
}

void FigureCanvas::mouseMoveEvent(QMouseEvent* e) {
    int b = 0;
    // A move event names no single button, so the held ones are tested, and left wins over middle
    // and right when several are down.
    if (e->buttons() & Qt::LeftButton)
        b = 1;
    else if (e->buttons() & Qt::MiddleButton)
        b = 2;
    else if (e->buttons() & Qt::RightButton)
        b = 3;
    dispatch_motion(e->position(), b, modifier_bits(e->modifiers()));
}

void FigureCanvas::wheelEvent(QWheelEvent* e) {
    fig::MouseEvent m = figure_->make_mouse_event(fig::MouseEventType::Scroll, e->position(), 0,
                                                  false, modifier_bits(e->modifiers()));
    // Qt reports eighths of a degree and a usual wheel notch is 120, so -240 becomes -2 steps, and
    // a fine touchpad move of 30 becomes 0.25.
    m.step = e->angleDelta().y() / 120.0;
    deliver(scroll_, m);
}

void FigureCanvas::keyPressEvent(QKeyEvent* e) {
    // Key events carry no position, so the pointer's is asked for; it may lie outside the canvas.
    QPointF pos = mapFromGlobal(QCursor::pos());
    dispatch_key(key_name(e->key(), e->modifiers(), e->text()), pos);
    // The base class ignores the key, which lets it travel on to the parent widget after the
    // callbacks have run.
    QWidget::keyPressEvent(e);
}

}  // namespace vx::ui

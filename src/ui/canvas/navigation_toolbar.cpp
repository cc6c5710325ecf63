// Navigation strip: history of views, pan and zoom on the canvas, saving, pointer coordinates.
#include "ui/canvas/navigation_toolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ui/canvas/figure_canvas.h"

namespace vx::ui {

namespace {
QToolButton* make_button(QWidget* parent, const QString& text, const QString& tip, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFixedSize(28, 26);
    return b;
}

// Fixed notation covers magnitudes from 0.001 up to, but not including, 100000; the rest goes to
// exponent form. So 12.5 gives "12.5000", 123456 gives "1.2346e+05" and 0.0005 gives "5.0000e-04".
// Zero is handled first, or it would count as tiny and read "0.0000e+00".
std::string coord(double v) {
    if (v == 0) return "0";
    double a = std::fabs(v);
    if (a >= 1e5 || a < 1e-3) return fmt::format("{:.4e}", v);
    return fmt::format("{:.4f}", v);
}
}  // namespace

NavigationToolbar::NavigationToolbar(FigureCanvas* canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas) {
    setFixedHeight(HEIGHT);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(2);
    auto* home_btn = make_button(this, QStringLiteral("⌂"), QStringLiteral("Vista inicial"), false);
    auto* back_btn =
        make_button(this, QStringLiteral("◀"), QStringLiteral("Vista anterior"), false);
    auto* fwd_btn = make_button(this, QStringLiteral("▶"), QStringLiteral("Próxima vista"), false);
    pan_btn_ = make_button(this, QStringLiteral("✥"),
                           QStringLiteral("Mover: arraste com o botão esquerdo"), true);
    zoom_btn_ =
        make_button(this, QStringLiteral("⬚"), QStringLiteral("Zoom: arraste um retângulo"), true);
    auto* save_btn = make_button(this, QStringLiteral("💾"), QStringLiteral("Salvar figura"), false);
    for (auto* b : {home_btn, back_btn, fwd_btn, pan_btn_, zoom_btn_, save_btn}) lay->addWidget(b);
    lay->addStretch(1);
    coords_ = new QLabel(this);
    coords_->setMinimumWidth(220);
    coords_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(coords_);

    connect(home_btn, &QToolButton::clicked, this, [this] { home(); });
    connect(back_btn, &QToolButton::clicked, this, [this] { back(); });
    connect(fwd_btn, &QToolButton::clicked, this, [this] { forward(); });
    connect(pan_btn_, &QToolButton::clicked, this, [this] { set_mode(Mode::Pan); });
    connect(zoom_btn_, &QToolButton::clicked, this, [this] { set_mode(Mode::Zoom); });
    connect(save_btn, &QToolButton::clicked, this, [this] { save(); });

    if (canvas_) {
        // The lambdas capture this, so the ids are kept for the destructor to disconnect them.
        callback_ids_.push_back(
            canvas_->on_button_press([this](const fig::MouseEvent& e) { press(e); }));
        callback_ids_.push_back(
            canvas_->on_motion([this](const fig::MouseEvent& e) { motion(e); }));
        callback_ids_.push_back(
            canvas_->on_button_release([this](const fig::MouseEvent& e) { release(e); }));
    }
}

NavigationToolbar::~NavigationToolbar() {
    // The QPointer is null when the canvas was destroyed first; then there is nothing left to
    // disconnect.
    if (canvas_)
        for (int id : callback_ids_) canvas_->disconnect_callback(id);
}

void NavigationToolbar::set_save_path_chooser(std::function<std::optional<QString>()> choose) {
    choose_path_ = std::move(choose);
}

void NavigationToolbar::set_save_error_handler(std::function<void(const QString&)> on_error) {
    on_error_ = std::move(on_error);
}

void NavigationToolbar::set_mode(Mode m) {
    mode_ = (mode_ == m) ? Mode::None : m;
    // A checkable button flips itself on a click, so both are set again from mode_, which keeps at
    // most one down. setChecked does not emit clicked, so this does not call set_mode again.
    pan_btn_->setChecked(mode_ == Mode::Pan);
    zoom_btn_->setChecked(mode_ == Mode::Zoom);
    if (!canvas_) return;
    if (mode_ == Mode::Pan)
        canvas_->set_cursor(Qt::OpenHandCursor);
    else if (mode_ == Mode::Zoom)
        canvas_->set_cursor(Qt::CrossCursor);
    else
        canvas_->restore_cursor();
}

// Pairs each axes with its view. The axes are held weakly, so the history does not keep those of a
// replaced figure alive.
NavigationToolbar::Views NavigationToolbar::current_views() const {
    Views v;
    if (!canvas_) return v;
    for (const auto& ax : canvas_->figure()->axes()) v.emplace_back(ax, ax->view());
    return v;
}

// Axes that no longer exist are skipped; the others get their stored view back, and one redraw is
// requested for all.
void NavigationToolbar::apply(const Views& v) {
    for (const auto& [weak, view] : v)
        if (auto ax = weak.lock()) ax->set_view(view);
    if (canvas_) canvas_->draw_idle();
}

// A new step drops whatever forward() could still reach. With four steps and pos_ at 1, steps 2
// and 3 go, the new one becomes step 2 and pos_ moves to it.
void NavigationToolbar::push_current() {
    if (history_.empty()) {
        history_.push_back(current_views());
        pos_ = 0;
        return;
    }
    history_.resize(pos_ + 1);
    history_.push_back(current_views());
    pos_ = history_.size() - 1;
}

void NavigationToolbar::refresh() {
    history_.clear();
    pos_ = 0;
}

void NavigationToolbar::home() {
    if (history_.empty()) return;
    // Home: the first recorded views (taken before the first pan or zoom).
    history_.resize(pos_ + 1);
    // Home is itself a new step, so back() returns to the view shown before it. From pos_ 2 of
    // three steps, the copy of step 0 lands at 3.
    history_.push_back(history_.front());
    pos_ = history_.size() - 1;
    apply(history_.front());
}

void NavigationToolbar::back() {
    if (history_.empty() || pos_ == 0) return;
    --pos_;
    apply(history_[pos_]);
}

void NavigationToolbar::forward() {
    // Adding to pos_ rather than subtracting from size() also covers an empty history, where
    // size() - 1 would wrap around.
    if (pos_ + 1 >= history_.size()) return;
    ++pos_;
    apply(history_[pos_]);
}

// False covers a missing chooser, a cancelled choice and a failed write alike; only the failed
// write reaches on_error_.
bool NavigationToolbar::save() {
    if (!choose_path_ || !canvas_) return false;
    auto path = choose_path_();
    if (!path || path->isEmpty()) return false;
    bool ok = canvas_->figure()->save(*path, 300, true);
    if (!ok && on_error_) on_error_(*path);
    return ok;
}

QString NavigationToolbar::coordinates_text() const {
    return coords_->text();
}

void NavigationToolbar::press(const fig::MouseEvent& e) {
    if (mode_ == Mode::None || e.button != 1 || !e.inaxes || e.taken) return;
    // A figure drawn anew has new axes: its history starts again from their current view.
    bool known = false;
    if (!history_.empty())
        for (const auto& [weak, view] : history_.front())
            if (weak.lock() == e.inaxes) known = true;
    // Recording before the drag changes anything makes the untouched view step 0, the one home()
    // returns to. release() adds the view after the drag.
    if (!known) {
        refresh();
        push_current();
    }
    drag_axes_ = e.inaxes;
    drag_start_ = e.pos();
    // motion() measures each pan from this view, not from the previous pointer position.
    drag_view_ = e.inaxes->view();
    dragging_ = true;
    if (mode_ == Mode::Pan) canvas_->set_cursor(Qt::ClosedHandCursor);
}

// The coordinates follow the pointer in every mode; the rest runs only between a press that
// started a drag and its release.
void NavigationToolbar::motion(const fig::MouseEvent& e) {
    if (e.inaxes && e.xdata && e.ydata) {
        coords_->setText(
            QString::fromStdString("x=" + coord(*e.xdata) + "   y=" + coord(*e.ydata)));
    } else {
        coords_->clear();
    }
    if (!dragging_ || !drag_axes_) return;
    if (mode_ == Mode::Pan) {
        // Move the view so that the grabbed data point stays under the pointer.
        drag_axes_->set_view(drag_view_);
        fig::Affine2D t = drag_axes_->data_transform();
        if (t.x.scale == 0 || t.y.scale == 0) return;
        // Display distance divided by scale gives data units. At 50 display units per data unit, a
        // drag of 100 gives dx = 2, and limits 0 to 10 become -2 to 8.
        double dx = (e.x - drag_start_.x()) / t.x.scale, dy = (e.y - drag_start_.y()) / t.y.scale;
        drag_axes_->set_xlim(drag_view_.x.lo - dx, drag_view_.x.hi - dx);
        drag_axes_->set_ylim(drag_view_.y.lo - dy, drag_view_.y.hi - dy);
        canvas_->draw_idle();
    } else if (mode_ == Mode::Zoom) {
        QRectF box = drag_axes_->box();
        // The corner is held inside the axes, so the rectangle stops at the edge when the pointer
        // leaves them.
        QPointF p(std::clamp(e.x, box.left(), box.right()),
                  std::clamp(e.y, box.top(), box.bottom()));
        canvas_->set_rubber_band(QRectF(drag_start_, p).normalized());
    }
}

void NavigationToolbar::release(const fig::MouseEvent& e) {
    if (!dragging_) return;
    // The drag state is cleared before the other checks, so every way out below leaves no drag
    // running.
    dragging_ = false;
    auto ax = drag_axes_;
    drag_axes_.reset();
    if (!ax) return;
    if (mode_ == Mode::Pan) {
        canvas_->set_cursor(Qt::OpenHandCursor);
        push_current();
        return;
    }
    if (mode_ != Mode::Zoom) return;
    // Hidden before the size test, so a plain click also removes the band.
    canvas_->set_rubber_band(std::nullopt);
    QRectF box = ax->box();
    QPointF p(std::clamp(e.x, box.left(), box.right()), std::clamp(e.y, box.top(), box.bottom()));
    // normalized() makes the drag direction irrelevant: from (100, 200) to (50, 80) gives the same
    // rectangle as the reverse.
    QRectF r = QRectF(drag_start_, p).normalized();
    if (r.width() < 5 && r.height() < 5) return;  // a click, not a rectangle
    // Both corners are converted before either limit changes, since new limits would alter the
    // conversion. QRectF's bottom is its larger y value.
    auto a = ax->to_data(r.bottomLeft()), b = ax->to_data(r.topRight());
    if (!a || !b) return;
    // A side shorter than 5 leaves its axis alone: a rectangle 200 wide and 3 high zooms x only.
    if (r.width() >= 5) ax->set_xlim(a->x(), b->x());
    if (r.height() >= 5) ax->set_ylim(a->y(), b->y());
    push_current();
    canvas_->draw_idle();
}

}  // namespace vx::ui

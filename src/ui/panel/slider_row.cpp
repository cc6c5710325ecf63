#include "ui/panel/slider_row.h"

#include <fmt/format.h>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/panel/panel_style.h"

namespace vx {

SliderRow::SliderRow(QWidget* parent, const QString& text, double low, double high, int steps,
                     double initial, const QString& unit, Formatter formatter)
    : QWidget(parent),
      low_(low),
      high_(high),
      steps_(std::max(1, steps)),
      unit_(unit),
      formatter_(std::move(formatter)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 4, 12, 2);
    outer->setSpacing(2);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    label_ = make_label(this, text, 11);
    value_label_ = make_label(this, "--", 11, true, _ACCENT);
    value_label_->setFixedWidth(62);
    value_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label_, 1);
    row->addWidget(value_label_);
    outer->addLayout(row);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, steps_);
    slider_->setSingleStep(1);
    slider_->setPageStep(std::max(1, steps_ / 10));
    outer->addWidget(slider_);

    // The label follows the user's moves; the initial value is shown as given (a default that lies
    // between two grid points reads as typed until the slider is moved).
    slider_->setValue(index_for(initial));
    value_label_->setText(text_for(initial));
    connect(slider_, &QSlider::valueChanged, this, [this](int) {
        const double v = value();
        value_label_->setText(text_for(v));
        emit valueChanged(v);
    });
}

int SliderRow::index_for(double v) const {
    if (period_ > 0 && std::isfinite(v)) {
        // Whole turns are taken off at once: one period at a time would never end on a huge
        // angle, where subtracting a period rounds back to the same value.
        if (v > high_) v -= std::ceil((v - high_) / period_) * period_;
        if (v < low_) v += std::ceil((low_ - v) / period_) * period_;
    }
    if (!std::isfinite(v)) v = low_;
    const double step = (high_ - low_) / steps_;
    const double i = std::round((v - low_) / step);
    return static_cast<int>(std::clamp(i, 0.0, static_cast<double>(steps_)));
}

double SliderRow::snap(double v) const {
    return low_ + index_for(v) * (high_ - low_) / steps_;
}

double SliderRow::value() const {
    return low_ + slider_->value() * (high_ - low_) / steps_;
}

void SliderRow::set_value(double v) {
    const QSignalBlocker block(slider_);
    slider_->setValue(index_for(v));
    value_label_->setText(text_for(value()));
    emit valueChanged(value());
}

QString SliderRow::text_for(double v) const {
    if (formatter_) return formatter_(v);
    return QString::fromStdString(fmt::format("{:.1f}", v)) + unit_;
}

namespace {

// The wheel-taking control that w is or belongs to (a spin box's inner entry), or null.
QWidget* wheel_control(QObject* o) {
    auto* w = qobject_cast<QWidget*>(o);
    for (int depth = 0; w && depth < 2; ++depth, w = w->parentWidget()) {
        if (w->isWindow()) return nullptr;
        if (qobject_cast<QScrollBar*>(w)) return nullptr;
        if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w))
            return w;
    }
    return nullptr;
}

// The scrolling panel that holds w, or null.
QScrollArea* scroll_area_of(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* a = qobject_cast<QScrollArea*>(p)) return a;
    return nullptr;
}

}  // namespace

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {
    if (qApp) qApp->installEventFilter(this);
}

WheelGuard::~WheelGuard() {
    if (qApp) qApp->removeEventFilter(this);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish) {
        QWidget* c = wheel_control(watched);
        if (c && c == watched && (c->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus &&
            scroll_area_of(c))
            c->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel) return false;
    QWidget* c = wheel_control(watched);
    if (!c || c->hasFocus()) return false;
    QScrollArea* area = scroll_area_of(c);
    if (!area) return false;
    // The panel scrolls as if the pointer were over its empty background.
    if (QScrollBar* bar = area->verticalScrollBar()) QCoreApplication::sendEvent(bar, event);
    return true;
}

SliderRow::Formatter whole_with(const QString& suffix) {
    return [suffix](double v) {
        return QString::fromStdString(fmt::format("{}", static_cast<long long>(std::lround(v)))) +
               suffix;
    };
}

SliderRow::Formatter decimals(int digits) {
    return [digits](double v) { return QString::fromStdString(fmt::format("{:.{}f}", v, digits)); };
}

}  // namespace vx

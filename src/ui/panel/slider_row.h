#pragma once
// SliderRow: a labelled slider over [low, high] in n equal steps. An integer QSlider holds the
// step index, so every value snaps to the grid; the value label shows the formatted value.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QSlider;

namespace vx {

class SliderRow : public QWidget {
    Q_OBJECT
  public:
    using Formatter = std::function<QString(double)>;

    SliderRow(QWidget* parent, const QString& label, double low, double high, int steps,
              double initial, const QString& unit = QString(), Formatter formatter = nullptr);

    double value() const;  // the grid value the slider stands on
    // Moves the slider to the grid point nearest v (clamped, or wrapped when a period is set)
    // and shows the formatted grid value.
    void set_value(double v);
    // Angles: a value outside the range is first brought into it by whole periods.
    void set_period(double period) { period_ = period; }
    double low() const { return low_; }
    double high() const { return high_; }
    int steps() const { return steps_; }
    double snap(double v) const;

    QSlider* slider() const { return slider_; }
    QLabel* value_label() const { return value_label_; }  // the formatted value
    QLabel* label() const { return label_; }

  signals:
    void valueChanged(double value);

  private:
    int index_for(double v) const;
    QString text_for(double v) const;

    QSlider* slider_ = nullptr;
    QLabel* value_label_ = nullptr;
    QLabel* label_ = nullptr;
    double low_, high_;
    int steps_;
    double period_ = 0.0;
    QString unit_;
    Formatter formatter_;
};

// Controls inside a scrolling panel (sliders, combo boxes, spin boxes) take the mouse wheel only
// when they have the keyboard focus; otherwise the wheel scrolls the panel under them. Installed
// on the application, so controls built later are covered too; they get a click-or-tab focus
// policy, so that the wheel alone never focuses them.
class WheelGuard : public QObject {
  public:
    explicit WheelGuard(QObject* parent);
    ~WheelGuard() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Value formatters of the panel's sliders.
SliderRow::Formatter whole_with(const QString& suffix);  // "14 pt"
SliderRow::Formatter decimals(int digits);               // "0.90"

}  // namespace vx

#pragma once
// Reading the panel's controls at the moment an action runs. A control the panel lacks (a null
// field) reads as the fallback given.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <optional>

#include "ui/panel/slider_row.h"

namespace vx::panel {

inline bool ticked(const QCheckBox* c, bool fallback = false) {
    return c ? c->isChecked() : fallback;
}
inline QString text(const QComboBox* c, const QString& fallback) {
    return c ? c->currentText() : fallback;
}
inline std::optional<QString> text(const QComboBox* c) {
    if (!c) return std::nullopt;
    return c->currentText();
}
inline QString text(const QLineEdit* e, const QString& fallback) {
    return e ? e->text() : fallback;
}
inline std::optional<QString> text(const QLineEdit* e) {
    if (!e) return std::nullopt;
    return e->text();
}
inline double value(const SliderRow* s, double fallback) {
    return s ? s->value() : fallback;
}

}  // namespace vx::panel

/*
 * Builds the panel's fonts and basic widgets in one look, leaving texts, colours and sizes to the
 * caller. Each builder makes its widget a child of the given parent, which then owns it, but adds
 * it to no layout. A hint's grey is picked from the application palette when the hint is built, so
 * an existing hint keeps its colour if the palette changes later.
 */
#include "ui/panel/panel_style.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStringList>

namespace vx {

QFont ui_font(int pixels, bool bold) {
    QFont f;
    f.setFamilies({"Segoe UI", "DejaVu Sans", "Noto Color Emoji"});
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont mono_font(int pixels) {
    QFont f;
    f.setFamilies({"Consolas", "DejaVu Sans Mono"});
    // With neither family installed, the style hint makes Qt look for another fixed-width font.
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixels);
    return f;
}

// Dark means the window background is darker than its text: lightness 40 under 240 gives true,
// equal values give false.
bool system_is_dark() {
    const QPalette p = QApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

QString hint_grey() {
    return system_is_dark() ? "#95a5a6" : "#7f8c8d";
}

QPushButton* make_button(QWidget* parent, const QString& text, const QString& color,
                         const QString& hover, int height, int radius, bool bold, int font_pixels) {
    auto* b = new QPushButton(text, parent);
    b->setFont(ui_font(font_pixels, bold));
    b->setFixedHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    // The two strings fill %1 and %2 in one pass, which leaves %3 for the radius; in the reverse
    // order the radius would land in %1.
    b->setStyleSheet(QString("QPushButton { background-color: %1; color: white; border: none;"
                             " border-radius: %3px; padding: 0 6px; }"
                             "QPushButton:hover { background-color: %2; }"
                             "QPushButton:pressed { background-color: %2; padding-top: 1px; }")
                         .arg(color, hover)
                         .arg(radius));
    return b;
}

QLabel* make_label(QWidget* parent, const QString& text, int font_pixels, bool bold,
                   const QString& color) {
    auto* l = new QLabel(text, parent);
    l->setFont(ui_font(font_pixels, bold));
    // Without a colour no style sheet is set, so the label keeps the palette's text colour.
    if (!color.isEmpty()) l->setStyleSheet(QString("color: %1;").arg(color));
    return l;
}

QLabel* make_hint(QWidget* parent, const QString& text) {
    QLabel* l = make_label(parent, text, 10, false, hint_grey());
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QLineEdit* make_entry(QWidget* parent, const QString& hint, const QString& text,
                      const QFont& font) {
    auto* e = new QLineEdit(text, parent);
    e->setPlaceholderText(hint);
    e->setFont(font);
    e->setMinimumHeight(26);
    return e;
}

QComboBox* make_combo(QWidget* parent, const QStringList& options, const QString& initial) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(options);
    // findText gives -1 for a text that is not among the options; it is then shown as if typed.
    const int i = c->findText(initial);
    if (i >= 0)
        c->setCurrentIndex(i);
    else
        c->setEditText(initial);
    c->setFont(ui_font(12));
    c->setMinimumHeight(26);
    return c;
}

QCheckBox* make_check(QWidget* parent, const QString& text, bool checked) {
    auto* c = new QCheckBox(text, parent);
    c->setFont(ui_font(12));
    c->setChecked(checked);
    return c;
}

}  // namespace vx

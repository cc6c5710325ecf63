/*
 * Gives the application Fusion widgets and a fixed set of colours, dark or light. The choice rests
 * on the palette in force on entry, so the call belongs before any other code replaces that
 * palette. It is made once per call; a later change of the system setting is not followed here.
 * Both looks share the highlight and link colours.
 */
#include "ui/appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace vx {

void apply_appearance(QApplication& app) {
    // The platform theme's palette tells the system's setting (KDE, GNOME, Windows, macOS).
    const QPalette system = QApplication::palette();
    // Dark means that the window is less light than its text. With #242424 under #dce4ee the
    // lightness is 36 against 229, so dark; equal values count as light.
    const bool dark =
        system.color(QPalette::Window).lightness() < system.color(QPalette::WindowText).lightness();
    // create returns null when the style is not available, and the current style then stays. The
    // application takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);

    QPalette p;
    const QColor blue("#1f6aa5");
    if (dark) {
        p.setColor(QPalette::Window, QColor("#242424"));
        p.setColor(QPalette::WindowText, QColor("#dce4ee"));
        p.setColor(QPalette::Base, QColor("#343638"));
        p.setColor(QPalette::AlternateBase, QColor("#2b2b2b"));
        p.setColor(QPalette::Text, QColor("#dce4ee"));
        p.setColor(QPalette::PlaceholderText, QColor("#8a8f94"));
        p.setColor(QPalette::Button, QColor("#2b2b2b"));
        p.setColor(QPalette::ButtonText, QColor("#dce4ee"));
        p.setColor(QPalette::ToolTipBase, QColor("#2b2b2b"));
        p.setColor(QPalette::ToolTipText, QColor("#dce4ee"));
        p.setColor(QPalette::Mid, QColor("#3d3d3d"));
        p.setColor(QPalette::Dark, QColor("#1d1d1d"));
        p.setColor(QPalette::Light, QColor("#4a4a4a"));
        // setColor without a group writes all groups, so these greys for disabled widgets must
        // come after the general colours above or they would be overwritten.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor("#6b6b6b"));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#6b6b6b"));
        p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#6b6b6b"));
    } else {
        p.setColor(QPalette::Window, QColor("#ebebeb"));
        p.setColor(QPalette::WindowText, QColor("#1a1a1a"));
        p.setColor(QPalette::Base, QColor("#f9f9fa"));
        p.setColor(QPalette::AlternateBase, QColor("#dbdbdb"));
        p.setColor(QPalette::Text, QColor("#1a1a1a"));
        p.setColor(QPalette::PlaceholderText, QColor("#8a8f94"));
        p.setColor(QPalette::Button, QColor("#e0e0e0"));
        p.setColor(QPalette::ButtonText, QColor("#1a1a1a"));
        p.setColor(QPalette::ToolTipBase, QColor("#ffffe1"));
        p.setColor(QPalette::ToolTipText, QColor("#1a1a1a"));
    }
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor("#3498db"));
    app.setPalette(p);
}

}  // namespace vx

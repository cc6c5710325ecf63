#pragma once
// Colours, fonts and small widget builders shared by every section of the control panel.
#include <QColor>
#include <QFont>
#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
#include <QStringList>
class QWidget;

namespace vx {

inline constexpr char _ACCENT[] = "#3498db";
inline constexpr char _GREEN[] = "#27ae60";
inline constexpr char _ORANGE[] = "#e67e22";
inline constexpr char _PURPLE[] = "#8e44ad";
inline constexpr char _RED[] = "#e74c3c";
inline constexpr char _TEAL[] = "#16a085";
inline constexpr char _DARK_BG[] = "#1e2a35";
inline constexpr char _GRAY_SEP[] = "#3d4a56";

// Hover colours of the button colours above.
inline constexpr char _ACCENT_HOVER[] = "#2471a3";
inline constexpr char _GREEN_HOVER[] = "#2ecc71";
inline constexpr char _ORANGE_HOVER[] = "#d35400";
inline constexpr char _PURPLE_HOVER[] = "#7d3c98";
inline constexpr char _RED_HOVER[] = "#c0392b";
inline constexpr char _TEAL_HOVER[] = "#1abc9c";
// Secondary clearing buttons.
inline constexpr char _GRAY_BTN[] = "#5d6d7e";
inline constexpr char _GRAY_BTN_HOVER[] = "#717d8a";

// "Segoe UI" with DejaVu Sans behind it; sizes in pixels as the panel was laid out in.
QFont ui_font(int pixels, bool bold = false);
// "Consolas" with DejaVu Sans Mono behind it.
QFont mono_font(int pixels);

// The panel follows the system's light or dark appearance.
bool system_is_dark();
// Muted text colour for hints.
QString hint_grey();

// A coloured push button with white text, a hover colour and rounded corners.
QPushButton* make_button(QWidget* parent, const QString& text, const QString& color,
                         const QString& hover, int height = 32, int radius = 6, bool bold = false,
                         int font_pixels = 13);
QLabel* make_label(QWidget* parent, const QString& text, int font_pixels = 12, bool bold = false,
                   const QString& color = QString());
QLabel* make_hint(QWidget* parent, const QString& text);
QLineEdit* make_entry(QWidget* parent, const QString& hint, const QString& text, const QFont& font);
// An editable combo box, as the panel's selectors accept typed values.
QComboBox* make_combo(QWidget* parent, const QStringList& options, const QString& initial);
QCheckBox* make_check(QWidget* parent, const QString& text, bool checked);

}  // namespace vx

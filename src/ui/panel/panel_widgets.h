#pragma once
// Building blocks every section of the control panel lays its controls out with, and the tables
// of choices its selectors offer.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "ui/panel/panel_style.h"
#include "ui/panel/slider_row.h"

class QFrame;
class QHBoxLayout;
class QWidget;

namespace vx {

// Display label -> drawing name, in the order offered.
using LabelTable = std::vector<std::pair<QString, QString>>;
extern const LabelTable LINE_STYLES;  // line style: "-", "--", ":", "-.", "None"
extern const LabelTable MARKERS;      // marker: "None", "o", "s", "^", "v", "D", "+", "x", "*", "."
extern const QStringList CMAPS;
extern const QStringList PALETTE_COLORS;
extern const QStringList LEGEND_POSITIONS;
extern const QStringList FIT_MODELS;
extern const QStringList NORM_TYPES;
extern const QStringList BASELINE_METHODS;
extern const QStringList RAMAN_BASELINES;  // background handling of the Raman deconvolution
extern const QStringList AXIS_3D_STYLES;
extern const QStringList SHORTCUT_LINES;  // the File tab's list of shortcuts

// Texts of the edge choices (tl_edge, batch_edge), the falling edge first (the default).
inline const QStringList kTlEdgeChoices = {"Descida (θ > 0)", "Subida (θ < 0)"};

// Widget helpers of the panel. Each adds to parent's (vertical box) layout.
QFrame* _section_header(QWidget* parent, const QString& text, const QString& color = _ACCENT,
                        const QString& icon = QString());
SliderRow* _slider_row(QWidget* parent, const QString& label, double low, double high, int steps,
                       double initial, const QString& unit = QString(),
                       SliderRow::Formatter formatter = nullptr);
QFrame* _sep(QWidget* parent);
// Adds w to parent's layout with the given outer margins.
void pack(QWidget* parent, QWidget* w, int left, int top, int right, int bottom);
// A transparent row of controls appended to page's layout, with the given outer margins and a
// spacing of 6.
QHBoxLayout* add_row(QWidget* page, int left, int top, int right, int bottom);

// Gives w the object name `name` and returns it. The name is the control's key in the project
// file and in the panel's lookup by name (SidebarUI::control).
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace vx

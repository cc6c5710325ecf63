#pragma once
// The Style tab: titles and labels, font and line, curve colours, colour map, visual options,
// axes visibility and the legend.
#include <QObject>
#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vx {

class SliderRow;

// The look every drawn figure takes from the Style tab.
struct StyleSettings {
    QString title, xlabel, ylabel, zlabel;  // as typed
    double font_size = 14;                  // points
    double linewidth = 2.0;
    QString curve_colors;  // comma-separated names or #hex, empty for the palette
    QString cmap = QStringLiteral("viridis");
    bool dark_mode = false;
    bool grid = false;
    bool box_style = false;  // "Borda Completa": all four spines
    bool log_x = false, log_y = false;
    bool residuals = false;   // residual panel under the fitted data
    bool confidence = false;  // 95 % band of the fitted curve
    bool x_numbers = true, y_numbers = true, z_numbers = true;
    bool legend = true;
    QString legend_position = QStringLiteral("best");
    double legend_font_size = 10;
    bool legend_frame = true;
    bool legend_shadow = false;
};

class StyleSection : public QObject {
  public:
    StyleSection(QObject* owner, QWidget* tab);

    StyleSettings settings() const;

    // Adds a colour to the end of the curve-colour list.
    void append_color(const QString& color);
    // The hints of the empty axis-label entries: the header names of the columns on X and Y,
    // or the plain hints when a column has none.
    void hint_axis_labels(const QString& x_header, const QString& y_header);
    // The palette's colour buttons, in order.
    const std::vector<QPushButton*>& palette_buttons() const { return palette_; }

  private:
    QLineEdit* title_ = nullptr;
    QLineEdit* xlabel_ = nullptr;
    QLineEdit* ylabel_ = nullptr;
    QLineEdit* zlabel_ = nullptr;
    SliderRow* font_size_ = nullptr;
    SliderRow* linewidth_ = nullptr;
    QLineEdit* curve_colors_ = nullptr;
    std::vector<QPushButton*> palette_;
    QComboBox* cmap_ = nullptr;
    QCheckBox* dark_mode_ = nullptr;
    QCheckBox* grid_ = nullptr;
    QCheckBox* box_style_ = nullptr;
    QCheckBox* log_x_ = nullptr;
    QCheckBox* log_y_ = nullptr;
    QCheckBox* residuals_ = nullptr;
    QCheckBox* confidence_ = nullptr;
    QCheckBox* x_numbers_ = nullptr;
    QCheckBox* y_numbers_ = nullptr;
    QCheckBox* z_numbers_ = nullptr;
    QCheckBox* legend_ = nullptr;
    QComboBox* legend_position_ = nullptr;
    SliderRow* legend_font_size_ = nullptr;
    QCheckBox* legend_frame_ = nullptr;
    QCheckBox* legend_shadow_ = nullptr;
};

// The view of 3-D panels (the Advanced tab).
struct View3dSettings {
    QString axis_style;       // one of AXIS_3D_STYLES
    double resolution = 200;  // grid points per side
    double alpha = 0.9;       // surface opacity
    double alpha_floor = 0.85;
    double azim = -110, elev = 30;  // degrees
};

class View3dSection : public QObject {
  public:
    View3dSection(QObject* owner, QWidget* tab);

    View3dSettings settings() const;

  private:
    QComboBox* axis_style_ = nullptr;
    SliderRow* resolution_ = nullptr;
    SliderRow* alpha_ = nullptr;
    SliderRow* alpha_floor_ = nullptr;
    SliderRow* azim_ = nullptr;
    SliderRow* elev_ = nullptr;
};

}  // namespace vx

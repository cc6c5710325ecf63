#pragma once
// LegendEditor: the dialog that rewrites a legend's entry texts and sets its font size, colours,
// position and visibility, or removes it. It reads the legend when it opens and changes the
// figure only on Apply or Remove; the next redraw of the plot builds the legend afresh.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace vx {

namespace fig {
class Axes;
}
namespace ui {
class FigureCanvas;
}
class Dialogs;

class LegendEditor : public QDialog {
    Q_OBJECT
  public:
    // The positions offered, by location code 0 to 10.
    static const QStringList _POSITIONS;

    LegendEditor(std::shared_ptr<fig::Axes> ax, ui::FigureCanvas* canvas, Dialogs& dialogs,
                 QWidget* parent = nullptr);

    // The colours chosen for the entry texts and the frame (#rrggbb or a colour name).
    const QString& font_color() const { return _font_color; }
    const QString& background_color() const { return _bg_color; }

    void _apply();
    void _remove();
    void _pick_font_color();
    void _pick_bg_color();

  private:
    std::shared_ptr<fig::Axes> ax;
    ui::FigureCanvas* canvas;
    QString _font_color;
    QString _bg_color;
    QPlainTextEdit* text_box = nullptr;
    QSlider* sl_fs = nullptr;
    QLabel* _fs_lbl = nullptr;
    QLabel* _fc_preview = nullptr;
    QLabel* _bg_preview = nullptr;
    QPushButton* fc_btn = nullptr;
    QPushButton* bg_btn = nullptr;
    QComboBox* pos_cb = nullptr;
    QCheckBox* visible_cb = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* remove_btn = nullptr;
    static void _paint_sample(QLabel* sample, const QString& color);
    Dialogs& dialogs_;
};

}  // namespace vx

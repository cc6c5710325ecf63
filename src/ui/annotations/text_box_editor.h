#pragma once
// The editing dialog of one text box: content, font size, rotation, frame and outline opacity,
// text and outline colours. Changes reach the box at Apply; colours are stored on choosing.
#include <QDialog>

#include "ui/annotations/text_box.h"

class QPlainTextEdit;
class QLabel;
class QPushButton;

namespace vx {

class SliderRow;

class TextBoxEditor : public QDialog {
    Q_OBJECT
  public:
    // A modal top-level window that deletes itself when closed.
    TextBoxEditor(TextBoxPtr box, TextBoxOwner& owner, QWidget* parent);

    void _apply();
    void _delete();
    void _pick_text_color();
    void _pick_border_color();

    const TextBoxPtr& box() const { return box_; }

  private:
    QPlainTextEdit* txt = nullptr;
    SliderRow* sl_font = nullptr;
    QLabel* lbl_font_val = nullptr;
    SliderRow* sl_rot = nullptr;
    QLabel* lbl_rot_val = nullptr;
    SliderRow* sl_bg = nullptr;
    SliderRow* sl_border = nullptr;
    QPushButton* text_color_btn = nullptr;
    QPushButton* border_color_btn = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    TextBoxPtr box_;
    TextBoxOwner& owner_;
};

}  // namespace vx

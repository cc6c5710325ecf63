#pragma once
// The editing dialog of one arrow: label, width, head size, style and colour. Changes reach the
// arrow at Apply; the colour is stored on choosing.
#include <QDialog>

#include "ui/annotations/arrow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class SliderRow;

class ArrowEditor : public QDialog {
    Q_OBJECT
  public:
    // A modal top-level window, kept above the others, that deletes itself when closed.
    ArrowEditor(ArrowPtr arrow, ArrowOwner& owner, QWidget* parent);

    void _apply();
    void _delete();
    void _pick_color();

    const ArrowPtr& arrow() const { return arrow_; }

  private:
    QLineEdit* e_label = nullptr;
    SliderRow* sl_lw = nullptr;
    QLabel* lbl_lw = nullptr;
    SliderRow* sl_mut = nullptr;
    QLabel* lbl_mut = nullptr;
    QComboBox* cb_style = nullptr;
    QPushButton* color_btn = nullptr;
    QPushButton* apply_btn = nullptr;
    QPushButton* delete_btn = nullptr;
    ArrowPtr arrow_;
    ArrowOwner& owner_;
};

}  // namespace vx

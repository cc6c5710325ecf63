#pragma once
// The Graph tab's collapsible section for the function-panel mosaic.
#include <QObject>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vx {

// What the mosaic action reads, as typed.
struct MosaicSettings {
    QString rows, cols;   // "Linhas", "Colunas"
    QString expressions;  // one panel per line
    QString titles;       // alternative titles, one per line
    QString params;       // shared parameters
    bool share_x = false, share_y = false;
    QString xmin, xmax;
};

class MosaicSection : public QObject {
  public:
    // Builds the collapsed section at the end of tab.
    MosaicSection(QObject* owner, QWidget* tab);

    MosaicSettings settings() const;
    bool expanded() const { return expanded_; }
    // Opens a closed section, closes an open one.
    void toggle();

    QAbstractButton* draw_button() const;
    QAbstractButton* clear_button() const;

  private:
    void fill_container();

    bool expanded_ = false;
    QFrame* header_ = nullptr;
    QLabel* toggle_lbl_ = nullptr;
    QFrame* container_ = nullptr;
    QComboBox* rows_ = nullptr;
    QComboBox* cols_ = nullptr;
    QPlainTextEdit* expressions_ = nullptr;
    QPlainTextEdit* titles_ = nullptr;
    QPlainTextEdit* params_ = nullptr;
    QCheckBox* share_x_ = nullptr;
    QCheckBox* share_y_ = nullptr;
    QLineEdit* xmin_ = nullptr;
    QLineEdit* xmax_ = nullptr;
    QPushButton* draw_btn_ = nullptr;
    QPushButton* clear_btn_ = nullptr;
};

}  // namespace vx

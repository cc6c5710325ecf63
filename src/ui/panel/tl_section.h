#pragma once
// The "Lente Térmica" sub-tab: averaging several thermal-lens recordings, and the chopper cycles
// inside the recording loaded on the Graph tab.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/tl_result.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace vx {

struct TlSettings {
    QString col_x, col_y;  // column indices of the averaged files, as typed
    bool show_std = true;  // "Mostrar banda de incerteza (±σ)"
    // The chopper edge on which the excitation starts (the formation of the lens), used when a
    // file has no chopper reference column.
    TlEdge edge = TlEdge::Falling;
    QString n_cycles;             // "Nº de ciclos", as typed (empty: automatic)
    bool intra_normalize = true;  // each cycle scaled to [0, 1]
};

class TlSection : public QObject {
  public:
    TlSection(QObject* owner, QWidget* page);

    TlSettings settings() const;

    // The files of the average, in order: the count label and the list (names, full path on
    // hover).
    void show_files(const QStringList& paths);
    // Rows of the list's selected entries, in the order they were selected.
    std::vector<int> selected_rows() const;

    QAbstractButton* add_button() const;
    QAbstractButton* remove_button() const;
    QAbstractButton* average_button() const;
    QAbstractButton* clear_button() const;
    QAbstractButton* intra_button() const;

  private:
    QComboBox* col_x_ = nullptr;
    QComboBox* col_y_ = nullptr;
    QPushButton* add_btn_ = nullptr;
    QLabel* files_label_ = nullptr;
    QListWidget* files_list_ = nullptr;
    QPushButton* remove_btn_ = nullptr;
    QCheckBox* show_std_ = nullptr;
    QComboBox* edge_ = nullptr;
    QPushButton* average_btn_ = nullptr;
    QPushButton* clear_btn_ = nullptr;
    QLineEdit* n_cycles_ = nullptr;
    QCheckBox* intra_normalize_ = nullptr;
    QPushButton* intra_btn_ = nullptr;
};

}  // namespace vx

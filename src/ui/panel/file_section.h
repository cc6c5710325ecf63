#pragma once
// The File tab: the project file, the figure export, the list of shortcuts and the way back to
// the main menu.
#include <QObject>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace vx {

class FileSection : public QObject {
  public:
    FileSection(QObject* owner, QWidget* tab);

    QAbstractButton* save_project_button() const;
    QAbstractButton* quick_save_button() const;
    QAbstractButton* open_project_button() const;
    QAbstractButton* export_png_button() const;
    QAbstractButton* export_pdf_button() const;
    QAbstractButton* export_fit_button() const;  // the numbers of the last fit, as CSV
    QAbstractButton* back_button() const;

  private:
    QPushButton* save_proj_btn_ = nullptr;
    QPushButton* quick_save_btn_ = nullptr;
    QPushButton* load_proj_btn_ = nullptr;
    QPushButton* export_png_ = nullptr;
    QPushButton* export_pdf_ = nullptr;
    QPushButton* export_fit_csv_ = nullptr;
    QLabel* shortcuts_label_ = nullptr;
    QPushButton* back_btn_ = nullptr;
};

}  // namespace vx

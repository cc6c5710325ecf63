#pragma once
// The Analysis tab's "Raman" sub-tab: the peak deconvolution ("Deconvolução Raman") and the
// hand-placed baseline ("Baseline Manual").
#include <QObject>
#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vx {

struct RamanSettings {
    QString n_peaks = QStringLiteral("2");          // "Nº picos", as shown
    QString shape = QStringLiteral("Lorentziano");  // or "Gaussiano", "Pseudo-Voigt"
    int baseline = 0;  // index into RAMAN_BASELINES (0 for a text that is none of them)
    // The fitted X range as typed; empty limits take the Graph tab's range when "Recortar dados
    // ao intervalo X" is ticked, else the whole spectrum.
    QString xmin, xmax;
};

class RamanSection : public QObject {
  public:
    RamanSection(QObject* owner, QWidget* page);

    RamanSettings settings() const;
    QAbstractButton* deconvolve_button() const;

  private:
    QComboBox* n_peaks_ = nullptr;
    QComboBox* peak_type_ = nullptr;
    QComboBox* baseline_ = nullptr;
    QLineEdit* xmin_ = nullptr;
    QLineEdit* xmax_ = nullptr;
    QPushButton* deconv_btn_ = nullptr;
};

class ManualBaselineSection : public QObject {
  public:
    ManualBaselineSection(QObject* owner, QWidget* page);

    // "N pontos marcados".
    void show_count(const QString& text);

    QAbstractButton* mark_button() const;
    QAbstractButton* apply_button() const;
    QAbstractButton* clear_button() const;

  private:
    QLabel* label_ = nullptr;
    QPushButton* mark_btn_ = nullptr;
    QPushButton* apply_btn_ = nullptr;
    QPushButton* clear_btn_ = nullptr;
};

}  // namespace vx

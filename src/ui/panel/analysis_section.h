#pragma once
// The Analysis tab's "Ajuste" page (the fit model and the parameter notes) and "Pré-proc" page
// (normalisation, smoothing, signal calculations, baseline correction).
#include <QObject>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vx {

class SliderRow;

struct FitSettings {
    QString model;   // one of FIT_MODELS, or as typed
    QString params;  // "Parâmetros e Anotações"
};

class FitSection : public QObject {
  public:
    FitSection(QObject* owner, QWidget* page);

    FitSettings settings() const;
    QString model() const;

  private:
    QComboBox* fit_type_ = nullptr;
    QPlainTextEdit* params_box_ = nullptr;
};

struct PreprocSettings {
    QString norm;  // one of NORM_TYPES
    bool smooth = false;
    double smooth_window = 11;  // points of the Savitzky-Golay window
    bool derivative = false;
    bool integral = false;    // running integral drawn with the data
    bool baseline = false;    // "Ativar Correção de Baseline"
    QString baseline_method;  // one of BASELINE_METHODS
    QString baseline_lambda;  // ALS λ, as typed
};

class PreprocSection : public QObject {
  public:
    PreprocSection(QObject* owner, QWidget* page);

    PreprocSettings settings() const;
    QAbstractButton* integral_button() const;  // "Calcular Área Total"

  private:
    QComboBox* norm_type_ = nullptr;
    QCheckBox* apply_smooth_ = nullptr;
    SliderRow* smooth_window_ = nullptr;
    QCheckBox* show_derivative_ = nullptr;
    QCheckBox* show_integral_ = nullptr;
    QPushButton* integral_btn_ = nullptr;
    QCheckBox* apply_baseline_ = nullptr;
    QComboBox* baseline_method_ = nullptr;
    QLineEdit* baseline_lambda_ = nullptr;
};

}  // namespace vx

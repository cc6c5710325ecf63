/*
 * Builds the fit and preprocessing pages and reads them back as plain structs. The constructors
 * create the widgets and keep pointers to them; settings() copies their state at the moment of the
 * call. No signal is connected here, so a caller has to ask again after a change. Typed text is
 * passed on unparsed.
 */
#include "ui/panel/analysis_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/model_names.h"
#include "ui/panel/panel_widgets.h"

namespace vx {

// The section belongs to owner but its widgets are built on page, so the stored pointers hold only
// while the page's widgets live.
FitSection::FitSection(QObject* owner, QWidget* page) : QObject(owner) {
    _section_header(page, "Ajuste Matemático (Fit)", _ACCENT, "📈");
    pack(page, make_label(page, "Modelo de ajuste:", 11), 12, 2, 12, 0);
    fit_type_ = named(make_combo(page, FIT_MODELS, model_names::kNoFit), "fit_type");
    fit_type_->setFixedWidth(290);
    fit_type_->setMaxVisibleItems(20);
    pack(page, fit_type_, 8, 2, 8, 4);
    _section_header(page, "Parâmetros e Anotações", "#7f8c8d", "🔧");
    // The box starts with "BOX=", so non-empty notes do not mean that the user typed something.
    params_box_ = named(new QPlainTextEdit("BOX=", page), "params_box");
    params_box_->setFont(mono_font(11));
    params_box_->setFixedHeight(70);
    pack(page, params_box_, 12, 2, 12, 4);
}

// The initialiser follows the field order of FitSettings. Both fields are QString, so swapping
// them would still compile.
FitSettings FitSection::settings() const {
    return {fit_type_->currentText(), params_box_->toPlainText()};
}

QString FitSection::model() const {
    return fit_type_->currentText();
}

PreprocSection::PreprocSection(QObject* owner, QWidget* page) : QObject(owner) {
    _section_header(page, "Normalização", _GREEN, "⚖");
    norm_type_ = named(make_combo(page, NORM_TYPES, "Nenhuma"), "norm_type");
    pack(page, norm_type_, 12, 2, 12, 4);

    _section_header(page, "Suavização (Smooth)", _ORANGE, "〰");
    apply_smooth_ = named(make_check(page, "Ativar Savitzky-Golay Filter", false), "apply_smooth");
    pack(page, apply_smooth_, 12, 2, 12, 2);
    // From 3 to 51 in 24 steps, each step is 2, so the window takes odd values (3, 5, … 51), as a
    // Savitzky-Golay window centred on a point needs. The initial 11 is the fourth step.
    smooth_window_ = named(
        _slider_row(page, "Intensidade (janela)", 3, 51, 24, 11, QString(), whole_with(" pts")),
        "smooth_window");

    _section_header(page, "Cálculos sobre o Sinal", _PURPLE, "∫");
    show_derivative_ = named(make_check(page, "Mostrar Derivada  d/dx", false), "show_derivative");
    show_integral_ = named(make_check(page, "Mostrar Integral Acumulada", false), "show_integral");
    pack(page, show_derivative_, 12, 2, 12, 2);
    pack(page, show_integral_, 12, 2, 12, 2);
    // Only created here; its action is connected by whoever takes it from integral_button().
    integral_btn_ = named(make_button(page, "∫  Calcular Área Total", _PURPLE, _PURPLE_HOVER, 32),
                          "calc_integral_btn");
    pack(page, integral_btn_, 12, 4, 12, 4);

    _section_header(page, "Correção de Baseline", _RED, "📉");
    apply_baseline_ =
        named(make_check(page, "Ativar Correção de Baseline", false), "apply_baseline");
    pack(page, apply_baseline_, 12, 2, 12, 2);
    // front() needs BASELINE_METHODS to be non-empty.
    baseline_method_ =
        named(make_combo(page, BASELINE_METHODS, BASELINE_METHODS.front()), "baseline_method");
    pack(page, baseline_method_, 12, 2, 12, 2);
    pack(page, make_label(page, "Lambda ALS (padrão: 1e5):", 10, false, hint_grey()), 12, 2, 12, 0);
    // The entry starts with a real value, 100000 (1e5), not just a hint, so λ is filled in even
    // when untouched.
    baseline_lambda_ =
        named(make_entry(page, "100000", "100000", mono_font(11)), "baseline_lambda");
    pack(page, baseline_lambda_, 12, 2, 12, 4);
}

// Values are copied whether or not their box is ticked: smooth_window is 11 on a fresh page
// although smooth is false. The reader has to test the flag first.
PreprocSettings PreprocSection::settings() const {
    PreprocSettings p;
    p.norm = norm_type_->currentText();
    p.smooth = apply_smooth_->isChecked();
    p.smooth_window = smooth_window_->value();
    p.derivative = show_derivative_->isChecked();
    p.integral = show_integral_->isChecked();
    p.baseline = apply_baseline_->isChecked();
    p.baseline_method = baseline_method_->currentText();
    p.baseline_lambda = baseline_lambda_->text();
    return p;
}

QAbstractButton* PreprocSection::integral_button() const {
    return integral_btn_;
}

}  // namespace vx

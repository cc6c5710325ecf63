/*
 * Builds the two parts of the Raman sub-tab and gives other code access to them. The constructors
 * fill the page from top to bottom and name the controls. Neither class fits peaks or stores
 * baseline points: the first hands out its inputs as a snapshot through settings(), the second
 * shows a text it is given. Their buttons are not connected here but returned by accessors, so the
 * code that does the work can connect them.
 */
#include "ui/panel/raman_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "ui/panel/panel_widgets.h"

namespace vx {

namespace {

// A transparent row widget holding its controls without margins.
QHBoxLayout* row_in(QWidget* row_widget) {
    // Passing the widget to the constructor installs the layout on it, so the controls added later
    // become its children.
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

}  // namespace

// The section object belongs to owner, the controls to the page. The members are plain pointers to
// those controls, so the page must still exist whenever settings() is called.
RamanSection::RamanSection(QObject* owner, QWidget* page) : QObject(owner) {
    _section_header(page, "Deconvolução Raman", _PURPLE, "🔬");
    pack(page,
         make_hint(page,
                   "Ajusta automaticamente N picos sobre o espectro.\n"
                   "Posições iniciais: máximos por proeminência."),
         12, 2, 12, 2);

    auto* row_widget = new QWidget(page);
    QHBoxLayout* row = row_in(row_widget);
    row->addWidget(make_label(row_widget, "Nº picos:", 11));
    // The list ends at 8, but the combo box stays editable, so another text can be typed. The
    // initial "2" matches the default in RamanSettings.
    n_peaks_ = named(make_combo(row_widget, {"1", "2", "3", "4", "5", "6", "7", "8"}, "2"),
                     "raman_n_peaks");
    n_peaks_->setFixedWidth(65);
    // Replaces the 12-pixel font make_combo sets, to match the 11-pixel labels of the row.
    n_peaks_->setFont(ui_font(11));
    row->addWidget(n_peaks_);
    row->addWidget(make_label(row_widget, "Forma:", 11));
    peak_type_ =
        named(make_combo(row_widget, {"Lorentziano", "Gaussiano", "Pseudo-Voigt"}, "Lorentziano"),
              "raman_peak_type");
    peak_type_->setFixedWidth(130);
    peak_type_->setFont(ui_font(11));
    row->addWidget(peak_type_);
    row->addStretch(1);
    pack(page, row_widget, 12, 4, 12, 2);

    // The background: none (the series as loaded), the Analysis tab's correction or the manual
    // baseline taken off first, or a polynomial fitted together with the peaks.
    auto* base_widget = new QWidget(page);
    QHBoxLayout* base_row = row_in(base_widget);
    base_row->addWidget(make_label(base_widget, "Linha de base:", 11));
    baseline_ =
        named(make_combo(base_widget, RAMAN_BASELINES, RAMAN_BASELINES.front()), "raman_baseline");
    // make_combo returns an editable box; typing is turned off because settings() turns the text
    // into an index and needs one of the listed entries.
    baseline_->setEditable(false);
    baseline_->setFont(ui_font(11));
    base_row->addWidget(baseline_, 1);
    pack(page, base_widget, 12, 2, 12, 2);

    auto* range_widget = new QWidget(page);
    QHBoxLayout* range_row = row_in(range_widget);
    range_row->addWidget(make_label(range_widget, "Intervalo X:", 11));
    // Both limits start empty, with only the placeholder showing, and an empty text is what
    // settings() then returns.
    xmin_ = named(make_entry(range_widget, "mín", QString(), mono_font(11)), "raman_xmin");
    xmax_ = named(make_entry(range_widget, "máx", QString(), mono_font(11)), "raman_xmax");
    range_row->addWidget(xmin_, 1);
    range_row->addWidget(make_label(range_widget, "a", 11));
    range_row->addWidget(xmax_, 1);
    pack(page, range_widget, 12, 2, 12, 2);

    deconv_btn_ =
        named(make_button(page, "🔬  Deconvolver Picos", _PURPLE, _PURPLE_HOVER, 32, 6, true, 11),
              "raman_deconv_btn");
    pack(page, deconv_btn_, 12, 4, 12, 4);
}

// Copies the inputs as they stand. The peak count and the limits remain text, so parsing and
// checking them falls to the caller.
RamanSettings RamanSection::settings() const {
    RamanSettings r;
    r.n_peaks = n_peaks_->currentText();
    r.shape = peak_type_->currentText();
    // indexOf gives -1 for a text not in the table, and max turns that into 0, the "no baseline"
    // entry. "Baseline manual" gives 2.
    r.baseline = std::max<int>(0, RAMAN_BASELINES.indexOf(baseline_->currentText()));
    r.xmin = xmin_->text();
    r.xmax = xmax_->text();
    return r;
}

QAbstractButton* RamanSection::deconvolve_button() const {
    return deconv_btn_;
}

ManualBaselineSection::ManualBaselineSection(QObject* owner, QWidget* page) : QObject(owner) {
    _section_header(page, "Baseline Manual", _RED, "✏️");
    pack(page,
         make_hint(page,
                   "Clique no gráfico para marcar pontos do\n"
                   "background → Aplicar subtrai o baseline linear."),
         12, 2, 12, 2);
    // The starting text is written out here, so the label reads correctly before the first
    // show_count().
    label_ =
        named(make_label(page, "0 pontos marcados", 10, true, _ORANGE), "manual_baseline_label");
    pack(page, label_, 12, 2, 12, 2);

    auto* row_widget = new QWidget(page);
    QHBoxLayout* row = row_in(row_widget);
    mark_btn_ =
        named(make_button(row_widget, "✏️  Modo Marcar", _RED, _RED_HOVER, 32, 6, true, 11),
              "manual_baseline_btn");
    apply_btn_ = named(make_button(row_widget, "✅  Aplicar", _GREEN, _GREEN_HOVER, 32, 6, true, 11),
                       "manual_baseline_apply_btn");
    // Equal stretch factors share the spare width evenly between the two buttons.
    row->addWidget(mark_btn_, 1);
    row->addWidget(apply_btn_, 1);
    pack(page, row_widget, 12, 4, 12, 2);

    clear_btn_ = named(
        make_button(page, "🗑  Limpar Pontos", _GRAY_BTN, _GRAY_BTN_HOVER, 28, 6, false, 10),
        "manual_baseline_clear_btn");
    pack(page, clear_btn_, 12, 2, 12, 4);
}

// Takes the finished sentence, not a number, so the caller chooses the wording, including singular
// and plural.
void ManualBaselineSection::show_count(const QString& text) {
    label_->setText(text);
}

// The three accessors return the base class, which is enough to connect to clicks or change the
// checked state.
QAbstractButton* ManualBaselineSection::mark_button() const {
    return mark_btn_;
}
QAbstractButton* ManualBaselineSection::apply_button() const {
    return apply_btn_;
}
QAbstractButton* ManualBaselineSection::clear_button() const {
    return clear_btn_;
}

}  // namespace vx

// The "Deconvolução Raman" section of the Analysis tab's "Raman" sub-tab.
#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/sidebar_ui.h"

namespace vx {

const QStringList RAMAN_BASELINES = {
    "Nenhuma (dados brutos)",  "Corrigida (aba Análise)", "Baseline manual",
    "Constante ajustada",      "Linear ajustada",         "Quadrática ajustada",
    "Cúbica ajustada",
};

void SidebarUI::_build_raman_section(QWidget* page) {
    _section_header(page, "Deconvolução Raman", _PURPLE, "🔬");
    pack(page,
         make_hint(page,
                   "Ajusta automaticamente N picos sobre o espectro.\n"
                   "Posições iniciais: máximos por proeminência."),
         12, 2, 12, 2);

    auto* row_widget = new QWidget(page);
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(make_label(row_widget, "Nº picos:", 11));
    raman_n_peaks = named(make_combo(row_widget, {"1", "2", "3", "4", "5", "6", "7", "8"}, "2"),
                          "raman_n_peaks");
    raman_n_peaks->setFixedWidth(65);
    raman_n_peaks->setFont(ui_font(11));
    row->addWidget(raman_n_peaks);
    row->addWidget(make_label(row_widget, "Forma:", 11));
    raman_peak_type =
        named(make_combo(row_widget, {"Lorentziano", "Gaussiano", "Pseudo-Voigt"}, "Lorentziano"),
              "raman_peak_type");
    raman_peak_type->setFixedWidth(130);
    raman_peak_type->setFont(ui_font(11));
    row->addWidget(raman_peak_type);
    row->addStretch(1);
    pack(page, row_widget, 12, 4, 12, 2);

    // The background: none (the series as loaded), the Analysis tab's correction or the manual
    // baseline taken off first, or a polynomial fitted together with the peaks.
    auto* base_widget = new QWidget(page);
    auto* base_row = new QHBoxLayout(base_widget);
    base_row->setContentsMargins(0, 0, 0, 0);
    base_row->setSpacing(6);
    base_row->addWidget(make_label(base_widget, "Linha de base:", 11));
    raman_baseline =
        named(make_combo(base_widget, RAMAN_BASELINES, RAMAN_BASELINES.front()), "raman_baseline");
    raman_baseline->setEditable(false);
    raman_baseline->setFont(ui_font(11));
    base_row->addWidget(raman_baseline, 1);
    pack(page, base_widget, 12, 2, 12, 2);

    // The fitted X range; empty limits take the Graph tab's range when "Recortar dados ao
    // intervalo X" is ticked, else the whole spectrum.
    auto* range_widget = new QWidget(page);
    auto* range_row = new QHBoxLayout(range_widget);
    range_row->setContentsMargins(0, 0, 0, 0);
    range_row->setSpacing(6);
    range_row->addWidget(make_label(range_widget, "Intervalo X:", 11));
    raman_xmin = named(make_entry(range_widget, "mín", QString(), mono_font(11)), "raman_xmin");
    raman_xmax = named(make_entry(range_widget, "máx", QString(), mono_font(11)), "raman_xmax");
    range_row->addWidget(raman_xmin, 1);
    range_row->addWidget(make_label(range_widget, "a", 11));
    range_row->addWidget(raman_xmax, 1);
    pack(page, range_widget, 12, 2, 12, 2);

    raman_deconv_btn =
        named(make_button(page, "🔬  Deconvolver Picos", _PURPLE, _PURPLE_HOVER, 32, 6, true, 11),
              "raman_deconv_btn");
    pack(page, raman_deconv_btn, 12, 4, 12, 4);
}

}  // namespace vx

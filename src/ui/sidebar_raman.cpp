// The "Deconvolução Raman" section of the Analysis tab's "Raman" sub-tab.
#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/sidebar_ui.h"

namespace vx {

void SidebarUI::_build_raman_section(QWidget* page) {
    _section_header(page, "Deconvolução Raman", _PURPLE, "🔬");
    pack(page,
         make_hint(page,
                   "Ajusta automaticamente N picos sobre o espectro.\n"
                   "Posições iniciais detectadas por find_peaks."),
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

    raman_deconv_btn =
        named(make_button(page, "🔬  Deconvolver Picos", _PURPLE, _PURPLE_HOVER, 32, 6, true, 11),
              "raman_deconv_btn");
    pack(page, raman_deconv_btn, 12, 4, 12, 4);
}

}  // namespace vx

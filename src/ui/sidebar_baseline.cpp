// The "Baseline Manual" section of the Analysis tab's "Raman" sub-tab: points clicked on the plot
// make the background that "Aplicar" subtracts.
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/sidebar_ui.h"

namespace vx {

// Lays the section out from top to bottom in call order and keeps the label and buttons in
// members. Nothing is connected here, so the buttons do nothing until other code wires them.
void SidebarUI::_build_manual_baseline_section(QWidget* page) {
    _section_header(page, "Baseline Manual", _RED, "✏️");
    pack(page,
         make_hint(page,
                   "Clique no gráfico para marcar pontos do\n"
                   "background → Aplicar subtrai o baseline linear."),
         12, 2, 12, 2);
    // The starting text must agree with an empty point list, since nothing here computes the
    // count.
    manual_baseline_label =
        named(make_label(page, "0 pontos marcados", 10, true, _ORANGE), "manual_baseline_label");
    pack(page, manual_baseline_label, 12, 2, 12, 2);

    // pack is given a widget, so the two buttons share a plain container; its own margins are zero
    // because pack is handed the row's spacing.
    auto* row_widget = new QWidget(page);
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    manual_baseline_btn =
        named(make_button(row_widget, "✏️  Modo Marcar", _RED, _RED_HOVER, 32, 6, true, 11),
              "manual_baseline_btn");
    manual_baseline_apply_btn =
        named(make_button(row_widget, "✅  Aplicar", _GREEN, _GREEN_HOVER, 32, 6, true, 11),
              "manual_baseline_apply_btn");
    // Equal stretch factors split the width evenly.
    row->addWidget(manual_baseline_btn, 1);
    row->addWidget(manual_baseline_apply_btn, 1);
    pack(page, row_widget, 12, 4, 12, 2);

    manual_baseline_clear_btn = named(
        make_button(page, "🗑  Limpar Pontos", _GRAY_BTN, _GRAY_BTN_HOVER, 28, 6, false, 10),
        "manual_baseline_clear_btn");
    pack(page, manual_baseline_clear_btn, 12, 2, 12, 4);
}

}  // namespace vx

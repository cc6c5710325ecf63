// The "Lente Térmica" sub-tab: averaging several thermal-lens recordings, and the chopper cycles
// inside the recording loaded on the Graph tab.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Builds the controls for two ways of averaging thermal-lens data, one below the other on the same
// page. The first averages several files point by point and has its own column choices, file list,
// band option, excitation edge and run and clear buttons. The second averages the cycles inside
// the loaded file and relies on the Graph tab's columns. The code creates and places the widgets
// but connects no signals and computes nothing. Rows are appended to the page's QVBoxLayout, which
// must exist before _build_tl_section runs.
QHBoxLayout* tl_row(QWidget* page, int top = 2, int bottom = 2) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(12, top, 12, bottom);
    row->setSpacing(6);
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    return row;
}

// Column numbers counted from 0, kept as text for the combo boxes. X starts at "0" and Y at "1",
// the first two columns.
const QStringList kColumnChoices = {"0", "1", "2", "3"};

}  // namespace

void SidebarUI::_build_tl_section(QWidget* page) {
    _section_header(page, "Média — Lente Térmica", _TEAL, "📊");
    pack(page,
         make_hint(page,
                   "Carregue vários arquivos TL e calcule a\nmédia ponto a ponto antes do "
                   "ajuste."),
         12, 2, 12, 4);

    QHBoxLayout* row = tl_row(page);
    row->addWidget(make_label(page, "Col X:", 11));
    // These two selectors serve the average over several files; the section on cycles further down
    // has none of its own.
    tl_col_x = named(make_combo(page, kColumnChoices, "0"), "tl_col_x");
    tl_col_x->setFixedWidth(55);
    row->addWidget(tl_col_x);
    row->addWidget(make_label(page, "Col Y:", 11));
    tl_col_y = named(make_combo(page, kColumnChoices, "1"), "tl_col_y");
    tl_col_y->setFixedWidth(55);
    row->addWidget(tl_col_y);
    row->addStretch(1);

    tl_add_file_btn =
        named(make_button(page, "➕  Adicionar Arquivo TL", _TEAL, _TEAL_HOVER, 32, 6, true, 11),
              "tl_add_file_btn");
    pack(page, tl_add_file_btn, 12, 4, 12, 2);
    // The count starts as fixed text that matches the empty list below; whatever adds or removes
    // files has to update both.
    tl_files_label =
        named(make_label(page, "0 arquivos carregados", 10, true, _TEAL), "tl_files_label");
    pack(page, tl_files_label, 12, 2, 12, 2);
    // The files of the average, shown by name (full path on hover); several can be selected
    // and removed together.
    tl_files_list = named(new QListWidget(page), "tl_files_list");
    tl_files_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The fixed height keeps the section the same size however many files are added; a longer list
    // scrolls.
    tl_files_list->setFixedHeight(84);
    tl_files_list->setFont(ui_font(10));
    pack(page, tl_files_list, 12, 2, 12, 2);
    tl_remove_file_btn =
        named(make_button(page, "➖  Remover Selecionado(s)", _GRAY_BTN, _GRAY_BTN_HOVER, 28, 6,
                          false, 10),
              "tl_remove_file_btn");
    pack(page, tl_remove_file_btn, 12, 2, 12, 2);
    // On from the start, so the band of ±σ has to be switched off by hand when it is not wanted.
    tl_show_std = named(make_check(page, "Mostrar banda de incerteza (±σ)", true), "tl_show_std");
    tl_show_std->setFont(ui_font(11));
    pack(page, tl_show_std, 12, 2, 12, 2);
    // Without a chopper reference column the data cannot tell which edge forms the lens: the
    // intensity falls there for θ > 0 and rises for θ < 0 (most liquids).
    row = tl_row(page);
    row->addWidget(make_label(page, "Excitação liga na borda de:", 11));
    tl_edge = named(make_combo(page, kTlEdgeChoices, kTlEdgeChoices.front()), "tl_edge");
    // With editing off, the text is sure to be one of kTlEdgeChoices, whose first entry is the
    // default; the list must therefore not be empty.
    tl_edge->setEditable(false);
    tl_edge->setToolTip("Borda em que o chopper abre (formação da lente), usada quando o "
                        "arquivo não tem coluna de referência do chopper.");
    row->addWidget(tl_edge);
    row->addStretch(1);

    row = tl_row(page, 4, 4);
    tl_average_btn =
        named(make_button(page, "📊  Média e Plotar", _GREEN, _GREEN_HOVER, 32, 6, true, 11),
              "tl_average_btn");
    tl_clear_btn =
        named(make_button(page, "🗑  Limpar", _GRAY_BTN, _GRAY_BTN_HOVER, 32, 6, false, 10),
              "tl_clear_btn");
    // Equal stretch factors share the width evenly between the two buttons, within what their
    // captions need.
    row->addWidget(tl_average_btn, 1);
    row->addWidget(tl_clear_btn, 1);

    _section_header(page, "Média Intra-Arquivo (ciclos)", _PURPLE, "🔁");
    pack(page,
         make_hint(page,
                   "Calcula a média dos ciclos periódicos\ndentro do arquivo carregado (col "
                   "X/Y da aba Gráfico)."),
         12, 2, 12, 4);
    row = tl_row(page);
    row->addWidget(make_label(page, "Nº de ciclos (vazio=auto):", 11));
    // "auto" is the placeholder and the entry itself starts empty, which stands for an automatic
    // cycle count. Code reading it must expect an empty string.
    tl_n_cycles = named(make_entry(page, "auto", QString(), mono_font(11)), "tl_n_cycles");
    tl_n_cycles->setFixedWidth(70);
    row->addWidget(tl_n_cycles);
    row->addStretch(1);
    // Starts ticked, so cycles are scaled to the range 0 to 1 unless the user asks for the
    // original values.
    tl_intra_normalize =
        named(make_check(page, "Normalizar cada ciclo para [0, 1]", true), "tl_intra_normalize");
    tl_intra_normalize->setFont(ui_font(11));
    pack(page, tl_intra_normalize, 12, 2, 12, 2);
    tl_intra_btn = named(make_button(page, "🔁  Média Intra-Arquivo (ciclos)", _PURPLE,
                                     _PURPLE_HOVER, 34, 6, true, 11),
                         "tl_intra_btn");
    pack(page, tl_intra_btn, 12, 4, 12, 4);
}

}  // namespace vx

/*
 * Builds the controls of the thermal-lens sub-tab and turns their state into a TlSettings when
 * asked. The constructor creates the widgets on the page. After that, settings() reads the inputs
 * and the accessors hand out the buttons, whose clicks PlotUI connects to its actions, so no
 * averaging happens here. The file list is a display only: show_files() fills it from the caller's
 * paths and selected_rows() answers with row numbers, which mean something only while the caller's
 * list keeps the order last shown.
 */
#include "ui/panel/tl_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/panel/panel_widgets.h"

namespace vx {

namespace {

const QStringList kColumnChoices = {"0", "1", "2", "3"};

// Only exactly 1 takes the singular: 0 gives "0 arquivos carregados", the text the label starts
// with, and 3 gives "3 arquivos carregados".
QString files_label(qsizetype n) {
    return n == 1 ? QString("1 arquivo carregado") : QString("%1 arquivos carregados").arg(n);
}

}  // namespace

// Sets every widget pointer unconditionally, which is why the other methods use them without null
// checks. The section belongs to owner but its widgets are built on page, so it must not be used
// once the page is destroyed.
TlSection::TlSection(QObject* owner, QWidget* page) : QObject(owner) {
    _section_header(page, "Média — Lente Térmica", _TEAL, "📊");
    pack(page,
         make_hint(page,
                   "Carregue vários arquivos TL e calcule a\nmédia ponto a ponto antes do "
                   "ajuste."),
         12, 2, 12, 4);

    QHBoxLayout* row = add_row(page, 12, 2, 12, 2);
    row->addWidget(make_label(page, "Col X:", 11));
    col_x_ = named(make_combo(page, kColumnChoices, "0"), "tl_col_x");
    col_x_->setFixedWidth(55);
    row->addWidget(col_x_);
    row->addWidget(make_label(page, "Col Y:", 11));
    col_y_ = named(make_combo(page, kColumnChoices, "1"), "tl_col_y");
    col_y_->setFixedWidth(55);
    row->addWidget(col_y_);
    row->addStretch(1);

    add_btn_ =
        named(make_button(page, "➕  Adicionar Arquivo TL", _TEAL, _TEAL_HOVER, 32, 6, true, 11),
              "tl_add_file_btn");
    pack(page, add_btn_, 12, 4, 12, 2);
    files_label_ =
        named(make_label(page, "0 arquivos carregados", 10, true, _TEAL), "tl_files_label");
    pack(page, files_label_, 12, 2, 12, 2);
    // The files of the average, shown by name (full path on hover); several can be selected
    // and removed together.
    files_list_ = named(new QListWidget(page), "tl_files_list");
    files_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_list_->setFixedHeight(84);
    files_list_->setFont(ui_font(10));
    pack(page, files_list_, 12, 2, 12, 2);
    remove_btn_ = named(make_button(page, "➖  Remover Selecionado(s)", _GRAY_BTN, _GRAY_BTN_HOVER,
                                    28, 6, false, 10),
                        "tl_remove_file_btn");
    pack(page, remove_btn_, 12, 2, 12, 2);
    show_std_ = named(make_check(page, "Mostrar banda de incerteza (±σ)", true), "tl_show_std");
    show_std_->setFont(ui_font(11));
    pack(page, show_std_, 12, 2, 12, 2);
    // Without a chopper reference column the data cannot tell which edge forms the lens: the
    // intensity falls there for θ > 0 and rises for θ < 0 (most liquids).
    row = add_row(page, 12, 2, 12, 2);
    row->addWidget(make_label(page, "Excitação liga na borda de:", 11));
    edge_ = named(make_combo(page, kTlEdgeChoices, kTlEdgeChoices.front()), "tl_edge");
    // settings() goes by the index of the choice; text typed into an editable combo would not have
    // to match that index.
    edge_->setEditable(false);
    edge_->setToolTip(
        "Borda em que o chopper abre (formação da lente), usada quando o "
        "arquivo não tem coluna de referência do chopper.");
    row->addWidget(edge_);
    row->addStretch(1);

    row = add_row(page, 12, 4, 12, 4);
    average_btn_ =
        named(make_button(page, "📊  Média e Plotar", _GREEN, _GREEN_HOVER, 32, 6, true, 11),
              "tl_average_btn");
    clear_btn_ =
        named(make_button(page, "🗑  Limpar", _GRAY_BTN, _GRAY_BTN_HOVER, 32, 6, false, 10),
              "tl_clear_btn");
    row->addWidget(average_btn_, 1);
    row->addWidget(clear_btn_, 1);

    _section_header(page, "Média Intra-Arquivo (ciclos)", _PURPLE, "🔁");
    pack(page,
         make_hint(page,
                   "Calcula a média dos ciclos periódicos\ndentro do arquivo carregado (col "
                   "X/Y da aba Gráfico)."),
         12, 2, 12, 4);
    row = add_row(page, 12, 2, 12, 2);
    row->addWidget(make_label(page, "Nº de ciclos (vazio=auto):", 11));
    // The text is passed on unparsed, so the reader of TlSettings::n_cycles has to deal with empty
    // and non-numeric input.
    n_cycles_ = named(make_entry(page, "auto", QString(), mono_font(11)), "tl_n_cycles");
    n_cycles_->setFixedWidth(70);
    row->addWidget(n_cycles_);
    row->addStretch(1);
    intra_normalize_ =
        named(make_check(page, "Normalizar cada ciclo para [0, 1]", true), "tl_intra_normalize");
    intra_normalize_->setFont(ui_font(11));
    pack(page, intra_normalize_, 12, 2, 12, 2);
    intra_btn_ = named(make_button(page, "🔁  Média Intra-Arquivo (ciclos)", _PURPLE, _PURPLE_HOVER,
                                   34, 6, true, 11),
                       "tl_intra_btn");
    pack(page, intra_btn_, 12, 4, 12, 4);
}

TlSettings TlSection::settings() const {
    TlSettings t;
    t.col_x = col_x_->currentText();
    t.col_y = col_y_->currentText();
    t.show_std = show_std_->isChecked();
    // The order of kTlEdgeChoices matters: index 1 means Rising, and any other index, including -1
    // for no selection, means Falling, the default in TlSettings.
    t.edge = edge_->currentIndex() == 1 ? TlEdge::Rising : TlEdge::Falling;
    t.n_cycles = n_cycles_->text();
    t.intra_normalize = intra_normalize_->isChecked();
    return t;
}

// Rebuilds the whole list, so any selection is lost and row i again stands for paths[i].
void TlSection::show_files(const QStringList& paths) {
    files_label_->setText(files_label(paths.size()));
    files_list_->clear();
    for (const QString& path : paths) {
        // Giving the list as parent appends the item and passes its ownership to the list; clear()
        // deletes it on the next refresh.
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), files_list_);
        item->setToolTip(path);
    }
}

// Empty when nothing is selected, and not necessarily ascending. A caller that erases by index
// should go from the highest row down: with rows 0 and 2 of three files, erasing 0 first would
// leave 2 past the end.
std::vector<int> TlSection::selected_rows() const {
    std::vector<int> rows;
    for (const QListWidgetItem* item : files_list_->selectedItems())
        rows.push_back(files_list_->row(item));
    return rows;
}

// The button accessors are defined here because converting to QAbstractButton needs the full
// QPushButton type, which the header only forward-declares.
QAbstractButton* TlSection::add_button() const {
    return add_btn_;
}
QAbstractButton* TlSection::remove_button() const {
    return remove_btn_;
}
QAbstractButton* TlSection::average_button() const {
    return average_btn_;
}
QAbstractButton* TlSection::clear_button() const {
    return clear_btn_;
}
QAbstractButton* TlSection::intra_button() const {
    return intra_btn_;
}

}  // namespace vx

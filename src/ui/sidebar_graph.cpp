// The Graph tab: data file, columns, curve format, quick calculations, axes range, annotations.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/sidebar_ui.h"

namespace vx {

// Builds the Graph tab's controls and keeps the column selectors in step with the loaded file. The
// two build methods create widgets and store them in members; set_columns later refills the
// selectors with column names and attaches the file's headers as item data under HEADER_ROLE.
// HeaderHintDelegate reads that role to extend the text in the drop-down list, and
// _sync_axis_hints reads it to set the placeholders of the axis-label entries. A change in the X
// or Y selector runs _sync_axis_hints again.
static QStringList labels_of(const LabelTable& table) {
    QStringList r;
    for (const auto& [label, value] : table) r << label;
    return r;
}

// A transparent row inside a tab page, with the given outer margins.
static QHBoxLayout* add_row(QWidget* page, int left, int top, int right, int bottom) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(left, top, right, bottom);
    row->setSpacing(6);
    // The page must already have a QVBoxLayout, since the cast gives null for any other layout.
    // addLayout appends the row and takes ownership of it, so the order of calls sets the place on
    // the page.
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    return row;
}

namespace {

// Where a column selector's item keeps the file's header name of its column.
constexpr int HEADER_ROLE = Qt::UserRole + 1;

// Shows "Canal 1  —  Wavelength (nm)" in a column list while the item's text, which the plot
// reads and projects store, stays "Canal 1".
class HeaderHintDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call comes first because it fills option->text from the item and would
        // overwrite the suffix. Only this drawing copy changes, and an item without a header keeps
        // its plain name.
        QStyledItemDelegate::initStyleOption(option, index);
        const QString header = index.data(HEADER_ROLE).toString();
        if (!header.isEmpty()) option->text += QStringLiteral("  —  ") + header;
    }
};

}  // namespace

// Replaces the choices of the three column selectors. headers runs parallel to names but may be
// shorter: with the names "Canal 1" and "Canal 2" and a single header, "Canal 2" gets no hint. X
// and Y return to their default columns, while the error selector tries to keep its choice.
void SidebarUI::set_columns(const QStringList& names, const QStringList& headers) {
    for (QComboBox* c : {col_x_selector, col_y_selector}) {
        if (!c) continue;
        // Blocked for this pass of the loop only: clearing and refilling would otherwise send
        // currentTextChanged for half-filled lists. The selection made after the loop can send
        // signals again.
        QSignalBlocker quiet(c);
        c->clear();
        c->addItems(names);
        // The drop-down list may be wider than its selector: it takes the widest name with
        // separator and header, plus 32 pixels, and at least the selector's own width.
        int widest = c->width();
        for (int i = 0; i < names.size(); ++i) {
            const QString h = i < headers.size() ? headers[i] : QString();
            // An empty header is stored as an invalid QVariant, which reads back as an empty
            // string and so means no hint.
            c->setItemData(i, h.isEmpty() ? QVariant() : QVariant(h), HEADER_ROLE);
            c->setItemData(i, h.isEmpty() ? QVariant() : QVariant(names[i] + " — " + h),
                           Qt::ToolTipRole);
            widest = std::max(widest, c->fontMetrics().horizontalAdvance(
                                          names[i] + QStringLiteral("  —  ") + h) + 32);
        }
        c->view()->setMinimumWidth(widest);
    }
    // X defaults to the first column and Y to the second; a single column serves both. Without
    // names the two selectors stay empty.
    if (!names.isEmpty()) {
        if (col_x_selector) col_x_selector->setCurrentIndex(0);
        if (col_y_selector) col_y_selector->setCurrentIndex(names.size() > 1 ? 1 : 0);
    }
    // "Erro Y": none, or a column; the chosen name stays chosen when the new file has it.
    if (col_err_selector) {
        QSignalBlocker quiet(col_err_selector);
        const QString chosen = col_err_selector->currentText();
        col_err_selector->clear();
        col_err_selector->addItem("--");
        col_err_selector->addItems(names);
        // findText gives -1 when the old name is gone, and max turns that into 0, the "--" entry.
        // Signals are still blocked here, so a fallback to "--" is silent.
        col_err_selector->setCurrentIndex(std::max(0, col_err_selector->findText(chosen)));
    }
    // Needed although the selectors are connected: filling an empty combo can already select item
    // 0 while signals are blocked, and setCurrentIndex(0) then changes nothing and sends no
    // signal.
    _sync_axis_hints();
}

// An empty axis-label entry hints at the header name of the column on that axis.
void SidebarUI::_sync_axis_hints() {
    auto sync = [](QComboBox* c, QLineEdit* e) {
        if (!c || !e) return;
        // The entry's own placeholder is saved once, before it is first overwritten, so that
        // "Rótulo X" can return when a column without a header is chosen. Saving it on later calls
        // would store a header as the plain hint.
        if (!e->property("vx_plain_hint").isValid())
            e->setProperty("vx_plain_hint", e->placeholderText());
        // Looked up by text, not by current index, so text that matches no item gives -1 and
        // brings back the plain hint.
        const int i = c->findText(c->currentText());
        const QString h = i >= 0 ? c->itemData(i, HEADER_ROLE).toString() : QString();
        e->setPlaceholderText(h.isEmpty() ? e->property("vx_plain_hint").toString() : h);
    };
    sync(col_x_selector, xlabel_entry);
    sync(col_y_selector, ylabel_entry);
}

// Creates the data part of the tab: file labels, column selectors and curve label. The selectors
// hold just "--" until set_columns fills them; afterwards only the error selector still offers it.
void SidebarUI::_build_graph_tab_experimental(QWidget* tab) {
    _section_header(tab, "Arquivo de Dados", _ACCENT, "📂");
    file_label =
        named(make_label(tab, "Nenhum arquivo carregado", 10, false, hint_grey()), "file_label");
    // Wrapping within 270 pixels keeps a long file name from widening the panel.
    file_label->setWordWrap(true);
    file_label->setMaximumWidth(270);
    pack(tab, file_label, 12, 2, 12, 0);
    file_info_label = named(make_label(tab, QString(), 9, false, hint_grey()), "file_info_label");
    file_info_label->setWordWrap(true);
    file_info_label->setMaximumWidth(270);
    file_info_label->hide();  // until a file is read
    pack(tab, file_info_label, 12, 0, 12, 4);
    load_data_btn = named(make_button(tab, "📂  Abrir Arquivo de Dados", _ACCENT, _ACCENT_HOVER, 34),
                          "load_data_btn");
    pack(tab, load_data_btn, 12, 2, 12, 4);

    _section_header(tab, "Colunas", _GREEN, "🗂");
    QHBoxLayout* row = add_row(tab, 12, 2, 12, 4);
    row->addWidget(make_label(tab, "X:", 12, true, _ACCENT));
    col_x_selector = named(make_combo(tab, {"--"}, "--"), "col_x_selector");
    col_x_selector->setFixedWidth(120);
    row->addWidget(col_x_selector);
    row->addWidget(make_label(tab, "Y:", 12, true, _ACCENT));
    col_y_selector = named(make_combo(tab, {"--"}, "--"), "col_y_selector");
    col_y_selector->setFixedWidth(120);
    row->addWidget(col_y_selector);
    for (QComboBox* c : {col_x_selector, col_y_selector}) {
        // The combo is the delegate's parent and deletes it with itself, so the two selectors get
        // one delegate each.
        c->setItemDelegate(new HeaderHintDelegate(c));
        connect(c, &QComboBox::currentTextChanged, this, [this] { _sync_axis_hints(); });
    }
    row->addStretch(1);
    // Standard deviations of Y: error bars with the data and 1/σ² weights in the fits.
    row = add_row(tab, 12, 2, 12, 4);
    row->addWidget(make_label(tab, "Erro Y:", 12, true, _ACCENT));
    col_err_selector = named(make_combo(tab, {"--"}, "--"), "col_err_selector");
    col_err_selector->setFixedWidth(120);
    row->addWidget(col_err_selector);
    row->addStretch(1);
    pack(tab, make_label(tab, "Rótulo da curva:", 11), 12, 4, 12, 0);
    legend_label = named(make_entry(tab, "Ex: Amostra 1", "Dados", ui_font(12)), "legend_label");
    pack(tab, legend_label, 12, 2, 12, 4);
}

// Creates the sections from curve format to annotations and ends with the mosaic. Of the buttons
// made in this method, only the colour picker is connected here.
void SidebarUI::_build_graph_tab(QWidget* tab) {
    _section_header(tab, "Formato da Curva", _ORANGE, "🎨");
    pack(tab, make_label(tab, "Estilo de linha:", 11), 12, 2, 12, 0);
    // The first table entry is the starting choice, so reordering LINE_STYLES or MARKERS changes
    // the default, and neither table may be empty because front() is called on it.
    exp_line_style =
        named(make_combo(tab, labels_of(LINE_STYLES), LINE_STYLES.front().first), "exp_line_style");
    exp_line_style->setFont(mono_font(12));
    pack(tab, exp_line_style, 12, 2, 12, 2);
    pack(tab, make_label(tab, "Marcador:", 11), 12, 2, 12, 0);
    exp_marker = named(make_combo(tab, labels_of(MARKERS), MARKERS.front().first), "exp_marker");
    exp_marker->setFont(mono_font(12));
    pack(tab, exp_marker, 12, 2, 12, 2);
    // The range 2 to 20 in 18 steps moves 1 pt at a time, which suits the whole-number readout;
    // change the range and the step count together.
    exp_marker_size =
        named(_slider_row(tab, "Tamanho do marcador", 2, 20, 18, 6, QString(), whole_with(" pt")),
              "exp_marker_size");
    pack(tab, make_label(tab, "Cor da curva (nome ou #hex):", 11), 12, 4, 12, 0);
    QHBoxLayout* row = add_row(tab, 12, 2, 12, 4);
    exp_color_entry =
        named(make_entry(tab, "auto (paleta)", QString(), mono_font(11)), "exp_color_entry");
    exp_color_entry->setFixedWidth(170);
    row->addWidget(exp_color_entry);
    exp_color_btn =
        named(make_button(tab, "🎨", _DARK_BG, _GRAY_SEP, 30, 6, false, 14), "exp_color_btn");
    exp_color_btn->setFixedWidth(40);
    row->addWidget(exp_color_btn);
    row->addStretch(1);
    connect(exp_color_btn, &QPushButton::clicked, this, [this] { _pick_exp_color(); });

    _section_header(tab, "Cálculos Rápidos", _PURPLE, "⚡");
    calc_integral_graph_btn =
        named(make_button(tab, "∫  Calcular Área Total", _PURPLE, _PURPLE_HOVER, 32),
              "calc_integral_graph_btn");
    pack(tab, calc_integral_graph_btn, 12, 4, 12, 4);

    _section_header(tab, "Intervalo dos Eixos", _ACCENT, "📏");
    // Makes one row with a lower and an upper limit. lo and hi are references to member pointers,
    // so the lambda sets xmin, xmax, ymin and ymax directly. Both axes start at -10 to 10.
    auto axis_row = [&](const QString& name, QLineEdit*& lo, const char* lo_name,
                        const QString& lo_hint, QLineEdit*& hi, const char* hi_name,
                        const QString& hi_hint) {
        QHBoxLayout* r = add_row(tab, 12, 2, 12, 2);
        QLabel* l = make_label(tab, name, 12, true, _ACCENT);
        // The fixed width makes the entries of the X and Y rows start at the same place.
        l->setFixedWidth(22);
        r->addWidget(l);
        lo = named(make_entry(tab, lo_hint, "-10", mono_font(12)), lo_name);
        lo->setFixedWidth(90);
        hi = named(make_entry(tab, hi_hint, "10", mono_font(12)), hi_name);
        hi->setFixedWidth(90);
        r->addWidget(lo);
        r->addWidget(hi);
        r->addStretch(1);
    };
    axis_row("X:", xmin, "xmin", "Xmin", xmax, "xmax", "Xmax");
    axis_row("Y:", ymin, "ymin", "Ymin", ymax, "ymax", "Ymax");
    fix_axis_window = named(make_check(tab, "Fixar janela dos eixos", false), "fix_axis_window");
    pack(tab, fix_axis_window, 12, 4, 12, 2);
    apply_limits_exp =
        named(make_check(tab, "Recortar dados ao intervalo X", false), "apply_limits_exp");
    pack(tab, apply_limits_exp, 12, 2, 12, 4);

    _section_header(tab, "Anotações no Gráfico", _ORANGE, "✏️");
    pack(tab,
         make_hint(tab,
                   "Texto: duplo-clique p/ editar | arrastar p/ mover\n"
                   "Seta : Clique 1=origem  Clique 2=destino\n"
                   "       arrastar p/ mover | duplo-clique p/ editar"),
         12, 2, 12, 4);
    row = add_row(tab, 12, 2, 12, 4);
    add_textbox_btn =
        named(make_button(tab, "+ Texto  (Ctrl+T)", _ACCENT, _ACCENT_HOVER, 34, 6, true, 11),
              "add_textbox_btn");
    add_arrow_btn =
        named(make_button(tab, "↗ Seta  (Ctrl+R)", _PURPLE, _PURPLE_HOVER, 34, 6, true, 11),
              "add_arrow_btn");
    row->addWidget(add_textbox_btn, 1);
    row->addWidget(add_arrow_btn, 1);

    // Comes last so that the collapsible body opens below the other sections instead of pushing
    // them down.
    _build_mosaic_section(tab);  // sidebar_mosaic.cpp
}

}  // namespace vx

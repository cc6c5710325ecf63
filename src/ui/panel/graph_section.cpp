/*
 * Builds the controls that choose a data file's columns, the look of its curve and the axes range,
 * and hands their state out as one plain struct. After a file is read, show_file() writes its name
 * and summary, and set_columns() refills the three column selectors. A column's header travels as
 * extra data on the selector's item: the delegate draws it in the list and header_of() reads it
 * back, while the item's text stays the bare column name. A change of X or Y runs the single
 * callback held in columns_changed_. Apart from the colour button, the buttons are connected by
 * the caller through the accessors.
 */
#include "ui/panel/graph_section.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/panel/panel_widgets.h"

namespace vx {

namespace {

// Keeps the order of the table, so the front() entry used as the initial choice is also the first
// item of the list.
QStringList labels_of(const LabelTable& table) {
    QStringList r;
    for (const auto& [label, value] : table) r << label;
    return r;
}

// Where a column selector's item keeps the file's header name of its column.
constexpr int HEADER_ROLE = Qt::UserRole + 1;

// Shows "Canal 1  —  Wavelength (nm)" in a column list while the item's text, which the plot
// reads and projects store, stays "Canal 1".
class HeaderHintDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // Only the style option, a copy made for drawing, gets the longer text. The model keeps the
    // bare name, so currentText() and findText() still work with "Canal 1".
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString header = index.data(HEADER_ROLE).toString();
        if (!header.isEmpty()) option->text += QStringLiteral("  —  ") + header;
    }
};

// Finds the item by its text, so the first one wins if two names are equal. An item without a
// header, such as the initial "--", gives an empty string, as does a text that is not in the list.
QString header_of(const QComboBox* c) {
    const int i = c->findText(c->currentText());
    return i >= 0 ? c->itemData(i, HEADER_ROLE).toString() : QString();
}

}  // namespace

GraphSection::GraphSection(QObject* owner, QWidget* tab, ColorChooser choose_color)
    : QObject(owner), choose_color_(std::move(choose_color)) {
    _section_header(tab, "Arquivo de Dados", _ACCENT, "📂");
    file_label_ =
        named(make_label(tab, "Nenhum arquivo carregado", 10, false, hint_grey()), "file_label");
    // Wrapping and the width limit make a long text grow downwards instead of widening the panel.
    file_label_->setWordWrap(true);
    file_label_->setMaximumWidth(270);
    pack(tab, file_label_, 12, 2, 12, 0);
    file_info_label_ = named(make_label(tab, QString(), 9, false, hint_grey()), "file_info_label");
    file_info_label_->setWordWrap(true);
    file_info_label_->setMaximumWidth(270);
    file_info_label_->hide();  // until a file is read
    pack(tab, file_info_label_, 12, 0, 12, 4);
    load_data_btn_ = named(
        make_button(tab, "📂  Abrir Arquivo de Dados", _ACCENT, _ACCENT_HOVER, 34), "load_data_btn");
    pack(tab, load_data_btn_, 12, 2, 12, 4);

    _section_header(tab, "Colunas", _GREEN, "🗂");
    QHBoxLayout* row = add_row(tab, 12, 2, 12, 4);
    row->addWidget(make_label(tab, "X:", 12, true, _ACCENT));
    col_x_ = named(make_combo(tab, {"--"}, "--"), "col_x_selector");
    col_x_->setFixedWidth(120);
    row->addWidget(col_x_);
    row->addWidget(make_label(tab, "Y:", 12, true, _ACCENT));
    col_y_ = named(make_combo(tab, {"--"}, "--"), "col_y_selector");
    col_y_->setFixedWidth(120);
    row->addWidget(col_y_);
    for (QComboBox* c : {col_x_, col_y_}) {
        // Each selector gets its own delegate, since Qt warns against sharing one between combo
        // boxes; the selector, as parent, deletes it.
        c->setItemDelegate(new HeaderHintDelegate(c));
        // The callback is set after construction, through on_columns_changed(), so it can still be
        // empty here. "Erro Y" is not connected: choosing another error column does not run it.
        connect(c, &QComboBox::currentTextChanged, this, [this] {
            if (columns_changed_) columns_changed_();
        });
    }
    row->addStretch(1);
    // Standard deviations of Y: error bars with the data and 1/σ² weights in the fits.
    row = add_row(tab, 12, 2, 12, 4);
    row->addWidget(make_label(tab, "Erro Y:", 12, true, _ACCENT));
    col_err_ = named(make_combo(tab, {"--"}, "--"), "col_err_selector");
    col_err_->setFixedWidth(120);
    row->addWidget(col_err_);
    row->addStretch(1);
    pack(tab, make_label(tab, "Rótulo da curva:", 11), 12, 4, 12, 0);
    legend_label_ = named(make_entry(tab, "Ex: Amostra 1", "Dados", ui_font(12)), "legend_label");
    pack(tab, legend_label_, 12, 2, 12, 4);

    _section_header(tab, "Formato da Curva", _ORANGE, "🎨");
    pack(tab, make_label(tab, "Estilo de linha:", 11), 12, 2, 12, 0);
    line_style_ =
        named(make_combo(tab, labels_of(LINE_STYLES), LINE_STYLES.front().first), "exp_line_style");
    line_style_->setFont(mono_font(12));
    pack(tab, line_style_, 12, 2, 12, 2);
    pack(tab, make_label(tab, "Marcador:", 11), 12, 2, 12, 0);
    marker_ = named(make_combo(tab, labels_of(MARKERS), MARKERS.front().first), "exp_marker");
    marker_->setFont(mono_font(12));
    pack(tab, marker_, 12, 2, 12, 2);
    marker_size_ =
        named(_slider_row(tab, "Tamanho do marcador", 2, 20, 18, 6, QString(), whole_with(" pt")),
              "exp_marker_size");
    pack(tab, make_label(tab, "Cor da curva (nome ou #hex):", 11), 12, 4, 12, 0);
    row = add_row(tab, 12, 2, 12, 4);
    color_entry_ =
        named(make_entry(tab, "auto (paleta)", QString(), mono_font(11)), "exp_color_entry");
    color_entry_->setFixedWidth(170);
    row->addWidget(color_entry_);
    color_btn_ =
        named(make_button(tab, "🎨", _DARK_BG, _GRAY_SEP, 30, 6, false, 14), "exp_color_btn");
    color_btn_->setFixedWidth(40);
    row->addWidget(color_btn_);
    row->addStretch(1);
    // The button is handled inside the section because its result only goes into the colour entry
    // beside it.
    connect(color_btn_, &QPushButton::clicked, this, [this] { pick_color(); });

    _section_header(tab, "Cálculos Rápidos", _PURPLE, "⚡");
    integral_btn_ = named(make_button(tab, "∫  Calcular Área Total", _PURPLE, _PURPLE_HOVER, 32),
                          "calc_integral_graph_btn");
    pack(tab, integral_btn_, 12, 4, 12, 4);

    _section_header(tab, "Intervalo dos Eixos", _ACCENT, "📏");
    // Creates one line of the axes range. The entries are taken as references to pointers, so the
    // call itself fills the members (xmin_ and xmax_, then ymin_ and ymax_), which settings()
    // later reads. Both axes start at "-10" and "10".
    auto axis_row = [&](const QString& name, QLineEdit*& lo, const char* lo_name,
                        const QString& lo_hint, QLineEdit*& hi, const char* hi_name,
                        const QString& hi_hint) {
        QHBoxLayout* r = add_row(tab, 12, 2, 12, 2);
        QLabel* l = make_label(tab, name, 12, true, _ACCENT);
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
    axis_row("X:", xmin_, "xmin", "Xmin", xmax_, "xmax", "Xmax");
    axis_row("Y:", ymin_, "ymin", "Ymin", ymax_, "ymax", "Ymax");
    fix_axis_window_ = named(make_check(tab, "Fixar janela dos eixos", false), "fix_axis_window");
    pack(tab, fix_axis_window_, 12, 4, 12, 2);
    clip_ = named(make_check(tab, "Recortar dados ao intervalo X", false), "apply_limits_exp");
    pack(tab, clip_, 12, 2, 12, 4);

    _section_header(tab, "Anotações no Gráfico", _ORANGE, "✏️");
    pack(tab,
         make_hint(tab,
                   "Texto: duplo-clique p/ editar | arrastar p/ mover\n"
                   "Seta : Clique 1=origem  Clique 2=destino\n"
                   "       arrastar p/ mover | duplo-clique p/ editar"),
         12, 2, 12, 4);
    row = add_row(tab, 12, 2, 12, 4);
    add_textbox_btn_ =
        named(make_button(tab, "+ Texto  (Ctrl+T)", _ACCENT, _ACCENT_HOVER, 34, 6, true, 11),
              "add_textbox_btn");
    add_arrow_btn_ =
        named(make_button(tab, "↗ Seta  (Ctrl+R)", _PURPLE, _PURPLE_HOVER, 34, 6, true, 11),
              "add_arrow_btn");
    row->addWidget(add_textbox_btn_, 1);
    row->addWidget(add_arrow_btn_, 1);
}

// Takes a snapshot by value, with nothing parsed or checked: a limit may be empty, not a number,
// or a minimum above its maximum, and the colour is not trimmed. The reader of the struct has to
// deal with these cases.
GraphSettings GraphSection::settings() const {
    GraphSettings g;
    g.col_x = col_x_->currentText();
    g.col_y = col_y_->currentText();
    g.col_err = col_err_->currentText();
    g.label = legend_label_->text();
    g.line_style = line_style_->currentText();
    g.marker = marker_->currentText();
    g.marker_size = marker_size_->value();
    g.color = color_entry_->text();
    g.xmin = xmin_->text();
    g.xmax = xmax_->text();
    g.ymin = ymin_->text();
    g.ymax = ymax_->text();
    g.fix_axis_window = fix_axis_window_->isChecked();
    g.clip_to_range = clip_->isChecked();
    return g;
}

void GraphSection::show_file(const QString& name, const QString& summary) {
    file_label_->setText(name);
    file_info_label_->setText(summary);
    // The label was hidden at construction; from the first file on it stays visible, even if a
    // later summary is empty.
    file_info_label_->show();
}

// headers may be shorter than names: with three names and one header, the first item gets it and
// the others none. Extra headers are ignored. With no names, X and Y are left empty, without even
// "--", and the callback still runs.
void GraphSection::set_columns(const QStringList& names, const QStringList& headers) {
    for (QComboBox* c : {col_x_, col_y_}) {
        // clear() and addItems() change the current text; blocked signals keep the callback from
        // seeing a half-filled list.
        QSignalBlocker quiet(c);
        c->clear();
        c->addItems(names);
        int widest = c->width();
        for (int i = 0; i < names.size(); ++i) {
            const QString h = i < headers.size() ? headers[i] : QString();
            // An invalid QVariant stands for "no header", which header_of() turns into an empty
            // string and the delegate leaves undrawn.
            c->setItemData(i, h.isEmpty() ? QVariant() : QVariant(h), HEADER_ROLE);
            c->setItemData(i, h.isEmpty() ? QVariant() : QVariant(names[i] + " — " + h),
                           Qt::ToolTipRole);
            // The list that drops down may be wider than the selector, fixed at 120 px. A longest
            // text of 200 px gives the list at least 232 px; short texts leave it at the
            // selector's own width.
            widest = std::max(
                widest,
                c->fontMetrics().horizontalAdvance(names[i] + QStringLiteral("  —  ") + h) + 32);
        }
        c->view()->setMinimumWidth(widest);
    }
    if (!names.isEmpty()) {
        // Signals are active again here, so moving Y to the second column can run the callback
        // while "Erro Y" still has its old items. Three columns give X the first and Y the second;
        // a single column serves both.
        col_x_->setCurrentIndex(0);
        col_y_->setCurrentIndex(names.size() > 1 ? 1 : 0);
    }
    // "Erro Y": none, or a column; the chosen name stays chosen when the new file has it.
    {
        QSignalBlocker quiet(col_err_);
        // Read before clear(), which would lose it.
        const QString chosen = col_err_->currentText();
        col_err_->clear();
        col_err_->addItem("--");
        col_err_->addItems(names);
        // findText() gives -1 for a name that is gone, and max() turns it into 0, the "--" item:
        // "Canal 3" falls back to "--" when the new file has two columns.
        col_err_->setCurrentIndex(std::max(0, col_err_->findText(chosen)));
    }
    // Called directly because the names may be the same as in the previous file, and then no
    // selector reports a change although the data are new. The callback can thus run twice for one
    // file and must allow for it.
    if (columns_changed_) columns_changed_();
}

QString GraphSection::x_header() const {
    return header_of(col_x_);
}

QString GraphSection::y_header() const {
    return header_of(col_y_);
}

// Without a chooser the click does nothing. A cancelled chooser returns no value and leaves the
// entry as it was, whereas an empty string would be written and means the palette colour.
void GraphSection::pick_color() {
    if (!choose_color_) return;
    if (auto color = choose_color_("Cor da Curva Experimental", color_entry_->text().trimmed()))
        color_entry_->setText(*color);
}

QAbstractButton* GraphSection::open_file_button() const {
    return load_data_btn_;
}
QAbstractButton* GraphSection::integral_button() const {
    return integral_btn_;
}
QAbstractButton* GraphSection::add_text_button() const {
    return add_textbox_btn_;
}
QAbstractButton* GraphSection::add_arrow_button() const {
    return add_arrow_btn_;
}

}  // namespace vx

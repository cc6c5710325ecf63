// The Graph tab's collapsible section for the function-panel mosaic.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Adds a collapsible block to the Graph tab: a clickable header and, below it, a container with
// the grid size, panel texts, shared axes and buttons of the mosaic. _build_mosaic_section makes
// both, has _fill_mosaic_container fill the container once, and hides it. Clicks on the header
// reach _toggle_mosaic through LeftClickFilter, and panel_actions offers the same toggle under a
// name. Collapsing only hides the widgets, so typed text survives it. The container's visibility,
// the toggle text and _mosaic_expanded must change together.
const QString TOGGLE_CLOSED = QStringLiteral("▶  Mosaico de Gráficos  (Ctrl+M)");
const QString TOGGLE_OPEN = QStringLiteral("▼  Mosaico de Gráficos  (Ctrl+M)");

// Indented with spaces to line up under a mono font, which _fill_mosaic_container sets on the
// label after creating it.
const QString HELP_TEXT = QStringLiteral(
    "Sintaxe por painel:\n"
    "  [tipo:]expr[;expr2][|Título][|params]\n"
    "Tipos: 2D  Polar  Paramétrico  Contourf\n"
    "       Contour  Imshow  3D Superfície\n"
    "       Campo Vetorial  Streamplot\n"
    "Ex: 2D:sin(x)|Seno\n"
    "    3D Superfície:sin(sqrt(x**2+y**2))\n"
    "    Campo Vetorial:y;-x|Rotação");

// This is real content of the box, not a placeholder: reading mosaic_expressions returns these #
// lines until the user replaces them.
const QString DEFAULT_PANELS = QStringLiteral(
    "# Modo experimental: use o formato\n"
    "# col_y|Título\n"
    "# ou deixe vazio para usar a coluna Y selecionada");

// Runs `action` on a left press over any watched widget.
class LeftClickFilter : public QObject {
  public:
    // The parent owns the filter, so whatever the action captures must stay valid for as long as
    // the parent lives.
    LeftClickFilter(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            action_();
            // Returning true stops the press here. Passed on from the toggle label, it would
            // travel up to the header, which has the same filter, and a second toggle would undo
            // the first.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> action_;
};

QPlainTextEdit* make_text_box(QWidget* parent, int height, const QFont& font) {
    auto* box = new QPlainTextEdit(parent);
    box->setFixedHeight(height);
    box->setFont(font);
    return box;
}

QHBoxLayout* container_row(QWidget* container, int left, int top, int right, int bottom) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(left, top, right, bottom);
    row->setSpacing(6);
    // The container needs its QVBoxLayout before this call; the cast gives null without one.
    qobject_cast<QVBoxLayout*>(container->layout())->addLayout(row);
    return row;
}

}  // namespace

// Appends the separator, the header and the hidden body to the tab, whose QVBoxLayout must exist.
// The body starts hidden to agree with the TOGGLE_CLOSED text on the header.
void SidebarUI::_build_mosaic_section(QWidget* tab) {
    _sep(tab);

    _mosaic_header = new QFrame(tab);
    _mosaic_header->setObjectName("_mosaic_header");
    // The #_mosaic_header selector limits the background to this frame. QLabel derives from
    // QFrame, so a plain QFrame rule would also restyle the labels inside. The object name set
    // above must match it.
    _mosaic_header->setStyleSheet(
        QString("QFrame#_mosaic_header { background-color: %1; border-radius: 6px; }")
            .arg(_DARK_BG));
    _mosaic_header->setCursor(Qt::PointingHandCursor);
    auto* lay = new QHBoxLayout(_mosaic_header);
    lay->setContentsMargins(8, 5, 8, 5);
    lay->setSpacing(4);
    _mosaic_toggle_lbl =
        named(make_label(_mosaic_header, TOGGLE_CLOSED, 12, true, _ORANGE), "_mosaic_toggle_lbl");
    _mosaic_toggle_lbl->setCursor(Qt::PointingHandCursor);
    lay->addWidget(_mosaic_toggle_lbl);
    lay->addStretch(1);
    // The hint gives way to the toggle text on a narrow panel: it wraps onto two lines.
    QLabel* hint = make_label(_mosaic_header, "clique para expandir", 9, false, hint_grey());
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->setMaximumWidth(80);
    lay->addWidget(hint);
    pack(tab, _mosaic_header, 6, 4, 6, 4);

    auto* clicks = new LeftClickFilter(_mosaic_header, [this] { _toggle_mosaic(); });
    _mosaic_header->installEventFilter(clicks);
    // One filter serves both widgets. The hint label has none: it leaves presses unhandled, so
    // they pass up to the header and toggle once.
    _mosaic_toggle_lbl->installEventFilter(clicks);

    _mosaic_container = named(new QFrame(tab), "_mosaic_container");
    auto* body_lay = new QVBoxLayout(_mosaic_container);
    body_lay->setContentsMargins(0, 0, 0, 0);
    body_lay->setSpacing(0);
    // Runs after body_lay is installed, because the rows are added to that layout.
    _fill_mosaic_container();
    _mosaic_container->hide();
    qobject_cast<QVBoxLayout*>(tab->layout())->addWidget(_mosaic_container);

    // Lets the section be toggled by name as well, through the same method as a click, so the
    // state stays consistent.
    panel_actions["_toggle_mosaic"] = [this] { _toggle_mosaic(); };
}

// Creates the body's widgets from top to bottom and stores the inputs and buttons in members. A
// second call would add a second set and redirect the members to it.
void SidebarUI::_fill_mosaic_container() {
    QWidget* c = _mosaic_container;

    QLabel* help = make_label(c, HELP_TEXT, 9, false, hint_grey());
    help->setFont(mono_font(9));
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pack(c, help, 12, 6, 12, 4);

    // Rows and columns each offer 1 to 6; the starting 2 by 2 makes four panels.
    const QStringList sizes = {"1", "2", "3", "4", "5", "6"};
    QHBoxLayout* row = container_row(c, 12, 2, 12, 4);
    row->addWidget(make_label(c, "Linhas:", 11));
    mosaic_rows = named(make_combo(c, sizes, "2"), "mosaic_rows");
    mosaic_rows->setFixedWidth(60);
    row->addWidget(mosaic_rows);
    row->addWidget(make_label(c, "Colunas:", 11));
    mosaic_cols = named(make_combo(c, sizes, "2"), "mosaic_cols");
    mosaic_cols->setFixedWidth(60);
    row->addWidget(mosaic_cols);
    row->addStretch(1);

    pack(c, make_label(c, "Painéis (um por linha):", 11, true), 12, 4, 12, 0);
    mosaic_expressions = named(make_text_box(c, 130, mono_font(10)), "mosaic_expressions");
    mosaic_expressions->setPlainText(DEFAULT_PANELS);
    mosaic_expressions->setLineWrapMode(QPlainTextEdit::NoWrap);  // one panel per visible line
    mosaic_expressions->moveCursor(QTextCursor::Start);
    pack(c, mosaic_expressions, 12, 2, 12, 4);

    pack(c, make_label(c, "Títulos alternativos (opcional):", 10, false, hint_grey()), 12, 2, 12,
         0);
    mosaic_titles = named(make_text_box(c, 50, ui_font(11)), "mosaic_titles");
    pack(c, mosaic_titles, 12, 2, 12, 4);

    pack(c, make_label(c, "Parâmetros compartilhados:", 11), 12, 2, 12, 0);
    mosaic_params = named(make_text_box(c, 40, mono_font(10)), "mosaic_params");
    pack(c, mosaic_params, 12, 2, 12, 4);

    row = container_row(c, 12, 2, 12, 2);
    mosaic_share_x = named(make_check(c, "Compartilhar Eixo X", false), "mosaic_share_x");
    mosaic_share_y = named(make_check(c, "Compartilhar Eixo Y", false), "mosaic_share_y");
    row->addWidget(mosaic_share_x);
    row->addWidget(mosaic_share_y);
    row->addStretch(1);

    row = container_row(c, 12, 2, 12, 4);
    QLabel* x_label = make_label(c, "X:", 12, true, _ACCENT);
    x_label->setFixedWidth(22);
    row->addWidget(x_label);
    // These limits are separate from the Graph tab's xmin and xmax, although both pairs start at
    // -10 and 10.
    mosaic_xmin = named(make_entry(c, "Xmin", "-10", mono_font(12)), "mosaic_xmin");
    mosaic_xmin->setFixedWidth(90);
    mosaic_xmax = named(make_entry(c, "Xmax", "10", mono_font(12)), "mosaic_xmax");
    mosaic_xmax->setFixedWidth(90);
    row->addWidget(mosaic_xmin);
    row->addWidget(mosaic_xmax);
    row->addStretch(1);

    row = container_row(c, 12, 4, 12, 6);
    mosaic_button = named(make_button(c, "▶  GERAR  (Ctrl+M)", _ORANGE, _ORANGE_HOVER, 36, 6, true),
                          "mosaic_button");
    mosaic_clear_btn =
        named(make_button(c, "🗑 Limpar", _GRAY_BTN, _GRAY_BTN_HOVER, 36), "mosaic_clear_btn");
    // Stretch 2 to 1: in a row 300 pixels wide, less 6 of spacing, GERAR gets 196 and Limpar 98,
    // as long as the captions fit.
    row->addWidget(mosaic_button, 2);
    row->addWidget(mosaic_clear_btn, 1);
}

void SidebarUI::_toggle_mosaic() {
    if (!_mosaic_container || !_mosaic_toggle_lbl) return;
    // The state is kept in a flag because isVisible() is also false when a parent is hidden, for
    // instance while another tab is in front, and would then misreport an open section as closed.
    if (_mosaic_expanded) {
        _mosaic_container->hide();
        _mosaic_toggle_lbl->setText(TOGGLE_CLOSED);
        _mosaic_expanded = false;
    } else {
        _mosaic_container->show();
        _mosaic_toggle_lbl->setText(TOGGLE_OPEN);
        _mosaic_expanded = true;
    }
}

}  // namespace vx

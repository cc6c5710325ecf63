/*
 * Builds a section that opens and closes under a clickable header and collects the settings for a
 * grid of plots. The constructor makes the header, then the body, which fill_container() fills
 * once and which starts hidden. A left press on the header reaches toggle() through an event
 * filter; toggle() flips expanded_ and brings the body and the header text into line with it. The
 * body's widgets exist from the start, so settings() works on a closed section too. Drawing and
 * clearing are left to the caller, who gets the two buttons.
 */
#include "ui/panel/mosaic_section.h"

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
#include <functional>

#include "ui/panel/panel_widgets.h"

namespace vx {

namespace {

// The arrow shows the state. The constructor uses the closed text, which has to agree with
// expanded_ starting as false.
const QString TOGGLE_CLOSED = QStringLiteral("▶  Mosaico de Gráficos  (Ctrl+M)");
const QString TOGGLE_OPEN = QStringLiteral("▼  Mosaico de Gráficos  (Ctrl+M)");

// The indented lines align only in a fixed-width font, which fill_container() sets on the label.
const QString HELP_TEXT = QStringLiteral(
    "Sintaxe por painel:\n"
    "  [tipo:]expr[;expr2][|Título][|params]\n"
    "Tipos: 2D  Polar  Paramétrico  Contourf\n"
    "       Contour  Imshow  3D Superfície\n"
    "       Campo Vetorial  Streamplot\n"
    "Ex: 2D:sin(x)|Seno\n"
    "    3D Superfície:sin(sqrt(x**2+y**2))\n"
    "    Campo Vetorial:y;-x|Rotação");

// Real content of the box, not a placeholder: until the user edits it, settings() returns these
// "#" lines as part of expressions, so its reader has to expect them.
const QString DEFAULT_PANELS = QStringLiteral(
    "# Modo experimental: use o formato\n"
    "# col_y|Título\n"
    "# ou deixe vazio para usar a coluna Y selecionada");

// Runs `action` on a left press over any watched widget.
class LeftClickFilter : public QObject {
  public:
    LeftClickFilter(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}

  protected:
    // The type is tested first because the cast is valid only for a mouse event. Returning true
    // ends the press here; passed on from the toggle label, it would go up to the header, which is
    // watched as well, and toggle the section back. The second press of a double click has another
    // event type, so a double click toggles once.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            action_();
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

}  // namespace

MosaicSection::MosaicSection(QObject* owner, QWidget* tab) : QObject(owner) {
    _sep(tab);

    header_ = new QFrame(tab);
    header_->setObjectName("_mosaic_header");
    // The selector names this one frame. QLabel derives from QFrame, so a plain "QFrame" rule
    // would also give the labels inside the background and the rounded corners.
    header_->setStyleSheet(
        QString("QFrame#_mosaic_header { background-color: %1; border-radius: 6px; }")
            .arg(_DARK_BG));
    header_->setCursor(Qt::PointingHandCursor);
    auto* lay = new QHBoxLayout(header_);
    lay->setContentsMargins(8, 5, 8, 5);
    lay->setSpacing(4);
    toggle_lbl_ =
        named(make_label(header_, TOGGLE_CLOSED, 12, true, _ORANGE), "_mosaic_toggle_lbl");
    toggle_lbl_->setCursor(Qt::PointingHandCursor);
    lay->addWidget(toggle_lbl_);
    lay->addStretch(1);
    // The hint gives way to the toggle text on a narrow panel: it wraps onto two lines.
    QLabel* hint = make_label(header_, "clique para expandir", 9, false, hint_grey());
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->setMaximumWidth(80);
    lay->addWidget(hint);
    pack(tab, header_, 6, 4, 6, 4);

    // One filter serves both widgets and is deleted with the header, its parent. The hint needs no
    // filter: a QLabel ignores the press, which then goes up to the header.
    auto* clicks = new LeftClickFilter(header_, [this] { toggle(); });
    header_->installEventFilter(clicks);
    toggle_lbl_->installEventFilter(clicks);

    container_ = named(new QFrame(tab), "_mosaic_container");
    // The layout has to exist before fill_container(), which packs its rows into the container.
    auto* body_lay = new QVBoxLayout(container_);
    body_lay->setContentsMargins(0, 0, 0, 0);
    body_lay->setSpacing(0);
    fill_container();
    container_->hide();
    // The tab must already have a QVBoxLayout, as the cast gives null for any other kind. The
    // container is added without outer margins, since its rows bring their own.
    qobject_cast<QVBoxLayout*>(tab->layout())->addWidget(container_);
}

void MosaicSection::fill_container() {
    QWidget* c = container_;

    QLabel* help = make_label(c, HELP_TEXT, 9, false, hint_grey());
    help->setFont(mono_font(9));
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pack(c, help, 12, 6, 12, 4);

    // The numbers are kept as text, as settings() returns them; the initial "2" and "2" make a
    // grid of four panels.
    const QStringList sizes = {"1", "2", "3", "4", "5", "6"};
    QHBoxLayout* row = add_row(c, 12, 2, 12, 4);
    row->addWidget(make_label(c, "Linhas:", 11));
    rows_ = named(make_combo(c, sizes, "2"), "mosaic_rows");
    rows_->setFixedWidth(60);
    row->addWidget(rows_);
    row->addWidget(make_label(c, "Colunas:", 11));
    cols_ = named(make_combo(c, sizes, "2"), "mosaic_cols");
    cols_->setFixedWidth(60);
    row->addWidget(cols_);
    row->addStretch(1);

    pack(c, make_label(c, "Painéis (um por linha):", 11, true), 12, 4, 12, 0);
    expressions_ = named(make_text_box(c, 130, mono_font(10)), "mosaic_expressions");
    expressions_->setPlainText(DEFAULT_PANELS);
    expressions_->setLineWrapMode(QPlainTextEdit::NoWrap);  // one panel per visible line
    expressions_->moveCursor(QTextCursor::Start);
    pack(c, expressions_, 12, 2, 12, 4);

    pack(c, make_label(c, "Títulos alternativos (opcional):", 10, false, hint_grey()), 12, 2, 12,
         0);
    titles_ = named(make_text_box(c, 50, ui_font(11)), "mosaic_titles");
    pack(c, titles_, 12, 2, 12, 4);

    pack(c, make_label(c, "Parâmetros compartilhados:", 11), 12, 2, 12, 0);
    params_ = named(make_text_box(c, 40, mono_font(10)), "mosaic_params");
    pack(c, params_, 12, 2, 12, 4);

    row = add_row(c, 12, 2, 12, 2);
    share_x_ = named(make_check(c, "Compartilhar Eixo X", false), "mosaic_share_x");
    share_y_ = named(make_check(c, "Compartilhar Eixo Y", false), "mosaic_share_y");
    row->addWidget(share_x_);
    row->addWidget(share_y_);
    row->addStretch(1);

    row = add_row(c, 12, 2, 12, 4);
    QLabel* x_label = make_label(c, "X:", 12, true, _ACCENT);
    x_label->setFixedWidth(22);
    row->addWidget(x_label);
    xmin_ = named(make_entry(c, "Xmin", "-10", mono_font(12)), "mosaic_xmin");
    xmin_->setFixedWidth(90);
    xmax_ = named(make_entry(c, "Xmax", "10", mono_font(12)), "mosaic_xmax");
    xmax_->setFixedWidth(90);
    row->addWidget(xmin_);
    row->addWidget(xmax_);
    row->addStretch(1);

    row = add_row(c, 12, 4, 12, 6);
    draw_btn_ = named(make_button(c, "▶  GERAR  (Ctrl+M)", _ORANGE, _ORANGE_HOVER, 36, 6, true),
                      "mosaic_button");
    clear_btn_ =
        named(make_button(c, "🗑 Limpar", _GRAY_BTN, _GRAY_BTN_HOVER, 36), "mosaic_clear_btn");
    // Stretch factors 2 and 1: the draw button gets about two thirds of the row.
    row->addWidget(draw_btn_, 2);
    row->addWidget(clear_btn_, 1);
}

// Copies the texts unparsed. The three boxes come as plain text with their line breaks, which
// separate one panel or title from the next.
MosaicSettings MosaicSection::settings() const {
    MosaicSettings m;
    m.rows = rows_->currentText();
    m.cols = cols_->currentText();
    m.expressions = expressions_->toPlainText();
    m.titles = titles_->toPlainText();
    m.params = params_->toPlainText();
    m.share_x = share_x_->isChecked();
    m.share_y = share_y_->isChecked();
    m.xmin = xmin_->text();
    m.xmax = xmax_->text();
    return m;
}

// The state is kept in a flag because isVisible() is also false for an open section on a tab that
// is not shown. It is flipped first, as both lines below read it.
void MosaicSection::toggle() {
    expanded_ = !expanded_;
    container_->setVisible(expanded_);
    toggle_lbl_->setText(expanded_ ? TOGGLE_OPEN : TOGGLE_CLOSED);
}

QAbstractButton* MosaicSection::draw_button() const {
    return draw_btn_;
}
QAbstractButton* MosaicSection::clear_button() const {
    return clear_btn_;
}

}  // namespace vx

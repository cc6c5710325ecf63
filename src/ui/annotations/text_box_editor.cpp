// The text-box editor dialog.
#include "ui/annotations/text_box_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "figure/color.h"
#include "figure/text.h"
#include "ui/dialogs.h"
#include "ui/panel/panel_style.h"
#include "ui/panel/slider_row.h"

namespace vx {

namespace {
// Text for a slider value: floor, after a nudge of 1e-9 that absorbs rounding error in the
// slider's arithmetic. A value of 11.9999999999 shows as 12, while 12.7 still shows as 12 and not
// 13.
SliderRow::Formatter whole_number() {
    return [](double v) { return QString::number(static_cast<long>(std::floor(v + 1e-9))); };
}
}  // namespace

// The box must not be null, and the owner, held by reference, must outlive the dialog. The box
// itself is shared, so it stays alive here even after the owner forgets it. The body reads box_,
// since the parameter is empty once moved from.
TextBoxEditor::TextBoxEditor(TextBoxPtr box, TextBoxOwner& owner, QWidget* parent)
    : QDialog(parent), box_(std::move(box)), owner_(owner) {
    // The dialog has to be created with new: closing it, from _apply, _delete or the window frame,
    // makes Qt delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Editar Caixa de Texto");
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(480, 600);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(6);
    lay->addWidget(make_label(this, "✏️  Editor de Caixa de Texto", 18, true));

    lay->addWidget(make_label(this, "Conteúdo:", 12, true));
    txt = new QPlainTextEdit(this);
    txt->setObjectName("txt");
    txt->setFixedHeight(80);
    txt->setFont(mono_font(13));
    txt->setPlainText(box_->content);
    lay->addWidget(txt);

    // 34 steps from 6 to 40 make a grid of (40 - 6) / 34 = 1 point. In the same way rotation moves
    // by 1 degree and the two opacities by 1 / 20 = 0.05.
    sl_font = new SliderRow(this, "Tamanho da Fonte:", 6, 40, 34, box_->fontsize, QString(),
                            whole_number());
    lbl_font_val = sl_font->value_label();
    lay->addWidget(sl_font);
    sl_rot =
        new SliderRow(this, "Rotação (°):", 0, 360, 360, box_->rotation, QString(), whole_number());
    lbl_rot_val = sl_rot->value_label();
    lay->addWidget(sl_rot);
    sl_bg =
        new SliderRow(this, "Opacidade do Fundo (0 = transparente):", 0.0, 1.0, 20, box_->bg_alpha);
    sl_bg->value_label()->hide();
    lay->addWidget(sl_bg);
    sl_border = new SliderRow(this, "Opacidade da Borda (0 = sem borda):", 0.0, 1.0, 20,
                              box_->border_alpha);
    sl_border->value_label()->hide();
    lay->addWidget(sl_border);
    // The value labels show the grid value the sliders stand on.
    lbl_font_val->setText(whole_number()(sl_font->value()));
    lbl_rot_val->setText(whole_number()(sl_rot->value()));

    auto* colours = new QHBoxLayout();
    text_color_btn = make_button(this, "🎨  Cor do Texto", _ACCENT, _ACCENT_HOVER);
    border_color_btn = make_button(this, "🖊️  Cor da Borda", _GRAY_BTN, _GRAY_BTN_HOVER);
    text_color_btn->setFixedWidth(200);
    border_color_btn->setFixedWidth(200);
    colours->addWidget(text_color_btn);
    colours->addWidget(border_color_btn);
    lay->addSpacing(6);
    lay->addLayout(colours);

    auto* actions = new QHBoxLayout();
    apply_btn = make_button(this, "✅  Aplicar", _GREEN, _GREEN_HOVER, 38, 6, true);
    delete_btn = make_button(this, "🗑️  Excluir Caixa", _RED, _RED_HOVER, 38, 6, true);
    actions->addWidget(apply_btn, 1);
    actions->addWidget(delete_btn, 1);
    lay->addStretch(1);
    lay->addLayout(actions);

    connect(text_color_btn, &QPushButton::clicked, this, [this] { _pick_text_color(); });
    connect(border_color_btn, &QPushButton::clicked, this, [this] { _pick_border_color(); });
    connect(apply_btn, &QPushButton::clicked, this, [this] { _apply(); });
    connect(delete_btn, &QPushButton::clicked, this, [this] { _delete(); });
    // Each control by its field name, for the tests and tools that drive the dialog.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {txt, "txt"},
             {sl_font, "sl_font"},
             {lbl_font_val, "lbl_font_val"},
             {sl_rot, "sl_rot"},
             {lbl_rot_val, "lbl_rot_val"},
             {sl_bg, "sl_bg"},
             {sl_border, "sl_border"},
             {text_color_btn, "text_color_btn"},
             {border_color_btn, "border_color_btn"},
             {apply_btn, "apply_btn"},
             {delete_btn, "delete_btn"},
         })
        w->setObjectName(QString::fromLatin1(name));
}

// Does nothing without a chooser, and an empty answer keeps the old colour. Only the box is
// changed: the drawn shape keeps its colour until _apply or the manager's next render_all reads
// the field.
void TextBoxEditor::_pick_text_color() {
    if (!owner_.dialogs()) return;
    if (auto c = owner_.dialogs()->choose_color(this, "Cor do Texto", box_->text_color))
        box_->text_color = *c;
}

// Stored like the text colour. It shows only while border_alpha is above the outline threshold,
// because text_box_frame otherwise sets the edge to "none".
void TextBoxEditor::_pick_border_color() {
    if (!owner_.dialogs()) return;
    if (auto c = owner_.dialogs()->choose_color(this, "Cor da Borda", box_->border_color))
        box_->border_color = *c;
}

// Copies the controls into the box, then brings the drawn shape up to date in place. A box that
// has no shape yet just keeps the new values, which draw_box uses when it is next drawn.
void TextBoxEditor::_apply() {
    TextBoxData& b = *box_;
    // Outer spaces and blank lines go, inner line breaks stay. A text of spaces alone becomes
    // empty.
    b.content = txt->toPlainText().trimmed();
    // Rounds instead of casting, since a cast would turn a slider value of 11.9999 into 11.
    b.fontsize = static_cast<int>(std::lround(sl_font->value()));
    b.rotation = sl_rot->value();
    b.bg_alpha = sl_bg->value();
    b.border_alpha = sl_border->value();
    if (b.artist) {
        b.artist->set_text(b.content.toStdString());
        b.artist->set_fontsize(b.fontsize);
        b.artist->set_rotation(b.rotation);
        // A colour that cannot be parsed leaves the shape in its present colour.
        if (auto c = fig::parse_color(b.text_color.toStdString())) b.artist->set_color(*c);
        // The frame is built from the box, so this has to follow the assignments of both opacities
        // above.
        b.artist->set_bbox(text_box_frame(b));
        owner_.request_redraw();
    }
    close();
}

// The shape goes first: forget only drops the box from the list, after which render_all no longer
// reaches it and the shape would stay on the plot.
void TextBoxEditor::_delete() {
    remove_text_box_artist(*box_);
    owner_.forget(box_);
    owner_.request_redraw();
    close();
}

}  // namespace vx

// The arrow editor dialog.
#include "ui/annotations/arrow_editor.h"

#include <fmt/format.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "figure/arrow.h"
#include "ui/dialogs.h"
#include "ui/panel/panel_style.h"
#include "ui/panel/slider_row.h"

namespace vx {

// The controls start from the arrow's current fields. The dialog shares ownership of the arrow, so
// the arrow outlives its removal from the owner's list, but it holds the owner by plain reference,
// so the owner must outlive the dialog.
ArrowEditor::ArrowEditor(ArrowPtr arrow, ArrowOwner& owner, QWidget* parent)
    : QDialog(parent), arrow_(std::move(arrow)), owner_(owner) {
    // The opener creates the dialog with new and keeps no pointer; closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Editor de Seta — VORNELUX");
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Blocks input to the other windows, so the arrow cannot be dragged or opened in a second
    // editor while this one is up.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(420, 580);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(6);
    lay->addWidget(make_label(this, "↗  Personalizar Seta", 18, true));

    lay->addWidget(make_label(this, "Texto Adicional:", 12, true));
    e_label = make_entry(this, QString(), arrow_->label, ui_font(12));
    e_label->setObjectName("e_label");
    e_label->setFixedWidth(340);
    lay->addWidget(e_label);

    sl_lw =
        new SliderRow(this, "Espessura:", 0.5, 8.0, 30, arrow_->linewidth, QString(),
                      [](double v) { return QString::fromStdString(fmt::format("{:.1f}", v)); });
    lbl_lw = sl_lw->value_label();
    lay->addWidget(sl_lw);
    // The readout shows whole numbers by flooring, and the tiny addition absorbs rounding noise:
    // 19.9999999999 reads 20, while 20.7 still reads 20. The value stored at Apply is not floored
    // here.
    sl_mut = new SliderRow(
        this, "Tamanho da Ponta:", 5, 60, 55, arrow_->mutation, QString(),
        [](double v) { return QString::number(static_cast<long>(std::floor(v + 1e-9))); });
    lbl_mut = sl_mut->value_label();
    lay->addWidget(sl_mut);

    lay->addWidget(make_label(this, "Estilo da Seta:", 12, true));
    QStringList styles;
    for (const char* s : fig::ARROW_STYLES) styles << QString::fromLatin1(s);
    cb_style = make_combo(this, styles, arrow_->arrowstyle);
    cb_style->setObjectName("cb_style");
    lay->addWidget(cb_style);

    color_btn = make_button(this, "🎨  Mudar Cor", _ACCENT, _ACCENT_HOVER);
    lay->addSpacing(6);
    lay->addWidget(color_btn);

    auto* actions = new QHBoxLayout();
    apply_btn = make_button(this, "✅  Aplicar", _GREEN, _GREEN_HOVER, 38, 6, true);
    delete_btn = make_button(this, "🗑️  Excluir", _RED, _RED_HOVER, 38, 6, true);
    actions->addWidget(apply_btn, 1);
    actions->addWidget(delete_btn, 1);
    lay->addStretch(1);
    lay->addLayout(actions);

    connect(color_btn, &QPushButton::clicked, this, [this] { _pick_color(); });
    connect(apply_btn, &QPushButton::clicked, this, [this] { _apply(); });
    connect(delete_btn, &QPushButton::clicked, this, [this] { _delete(); });
    // Each control by its field name, for the tests and tools that drive the dialog.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {e_label, "e_label"},
             {sl_lw, "sl_lw"},
             {lbl_lw, "lbl_lw"},
             {sl_mut, "sl_mut"},
             {lbl_mut, "lbl_mut"},
             {cb_style, "cb_style"},
             {color_btn, "color_btn"},
             {apply_btn, "apply_btn"},
             {delete_btn, "delete_btn"},
         })
        w->setObjectName(QString::fromLatin1(name));
}

// Writes straight into the arrow without a redraw, so the shape on screen keeps its old colour
// until it is next drawn. Closing the dialog without Apply does not undo the choice. An empty
// result from the chooser changes nothing.
void ArrowEditor::_pick_color() {
    if (!owner_.dialogs()) return;
    if (auto c = owner_.dialogs()->choose_color(this, "Cor da Seta", arrow_->color))
        arrow_->color = *c;
}

// Copies the controls into the arrow before asking the owner to redraw, since the redraw reads
// only those fields. A label of nothing but spaces trims to empty, and the arrow is then drawn
// without text.
void ArrowEditor::_apply() {
    ArrowData& a = *arrow_;
    a.label = e_label->text().trimmed();
    a.linewidth = sl_lw->value();
    a.mutation = sl_mut->value();
    // A typed text that names none of the styles keeps the style the arrow had.
    const QString style = cb_style->currentText().trimmed();
    if (fig::is_arrow_style(style.toStdString())) a.arrowstyle = style;
    owner_.redraw(a);
    close();
}

// The shapes come off first because the owner's forget only drops the arrow from its records and
// leaves the figure alone. The dialog's own pointer keeps the arrow valid through these calls.
void ArrowEditor::_delete() {
    remove_arrow_artists(*arrow_);
    owner_.forget(arrow_);
    owner_.request_redraw();
    close();
}

}  // namespace vx

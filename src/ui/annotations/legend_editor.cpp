/*
 * Lets the user edit a legend's texts, font size, colours, position and visibility in a modal
 * dialog. The constructor reads the state of the current legend, or defaults and curve labels when
 * there is none. The colour choosers change only the dialog's own copies; the axes are touched
 * when Apply builds a legend from the controls or Remove takes it away. Both then ask the canvas
 * for a redraw and close the dialog.
 */
#include "ui/annotations/legend_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "figure/axes.h"
#include "figure/color.h"
#include "figure/legend.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/panel/panel_style.h"

namespace vx {

// The order matters: the constructor uses the legend's location code as an index here, so code 1
// selects "upper right" and code 10 "center". Apply also accepts only these names.
const QStringList LegendEditor::_POSITIONS = {
    "best",        "upper right",  "upper left",   "lower left",   "lower right", "right",
    "center left", "center right", "lower center", "upper center", "center"};

namespace {

constexpr double kLegendPickTolerance = 5.0;  // points, as the styled legend

// #rrggbb with each channel scaled by 255 and truncated.
QString truncated_hex(const fig::Color& c) {
    // The cast drops the fraction, so 0.5 gives 127 and prints as 7f. The clamp keeps each channel
    // at two hex digits even for values outside 0 to 1.
    auto ch = [](double v) { return std::clamp(int(v * 255.0), 0, 255); };
    return QString::asprintf("#%02x%02x%02x", ch(c.r), ch(c.g), ch(c.b));
}

QLabel* caption(QWidget* parent, const QString& text) {
    return make_label(parent, text, 13, true);
}

}  // namespace

// Tolerates null axes and a null canvas: the controls then show the defaults, and the buttons have
// nothing to change.
LegendEditor::LegendEditor(std::shared_ptr<fig::Axes> ax_, ui::FigureCanvas* canvas_,
                           Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), ax(std::move(ax_)), canvas(canvas_), dialogs_(dialogs) {
    setObjectName("legend_editor");
    setWindowTitle("Editar Legenda — VORNELUX");
    setFixedSize(480, 620);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);

    const std::shared_ptr<fig::Legend> legend = ax ? ax->get_legend() : nullptr;
    QStringList texts;
    if (legend) {
        for (const std::string& t : legend->texts()) texts << QString::fromStdString(t);
    } else if (ax) {
        // Without a legend the box is filled from the labels of the curves that could enter one,
        // so Apply can create it.
        for (const auto& h : ax->legend_handles()) texts << QString::fromStdString(h->label());
    }
    const bool has_entries = legend && !legend->entries().empty();
    int font_size = 11;
    _font_color = "black";
    _bg_color = "white";
    QString position = "best";
    // Font size and text colour are taken over only from a legend with entries; the background and
    // position below are read even from an empty one.
    if (has_entries) {
        const double fs = legend->fontsize();
        // The slider works in whole points, so 11.7 opens as 11. A size that is not finite leaves
        // the default of 11.
        if (std::isfinite(fs)) font_size = int(fs);
        _font_color = QString::fromStdString(legend->labelcolor().hex());
    }
    if (legend) {
        _bg_color = truncated_hex(legend->facecolor());
        const int code = legend->loc_code();
        // A code outside the list leaves "best" showing in the position box.
        if (code >= 0 && code < _POSITIONS.size()) position = _POSITIONS[code];
    }

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 16);
    lay->setSpacing(6);
    lay->addWidget(make_label(this, "📋  Editar Legenda", 24, true));

    lay->addWidget(caption(this, "Textos das entradas (um por linha):"));
    text_box = new QPlainTextEdit(texts.join('\n'), this);
    text_box->setObjectName("text_box");
    QFont mono = mono_font(16);
    text_box->setFont(mono);
    text_box->setFixedHeight(110);
    lay->addWidget(text_box);

    auto* fs_row = new QHBoxLayout();
    fs_row->addWidget(caption(this, "Tamanho da Fonte:"));
    fs_row->addStretch(1);
    // Clamped by hand because the slider's signal is connected only after its first value is set.
    // A legend of 40 points shows 32 here, matching the slider, which limits itself to its range.
    _fs_lbl = make_label(this, QString::number(std::clamp(font_size, 6, 32)), 13, true, "#3498db");
    fs_row->addWidget(_fs_lbl);
    lay->addLayout(fs_row);
    sl_fs = new QSlider(Qt::Horizontal, this);
    sl_fs->setObjectName("sl_fs");
    sl_fs->setRange(6, 32);
    sl_fs->setSingleStep(1);
    sl_fs->setValue(font_size);
    connect(sl_fs, &QSlider::valueChanged, this,
            [this](int v) { _fs_lbl->setText(QString::number(v)); });
    lay->addWidget(sl_fs);

    // Fills the caller's sample and button pointers through references, so the click handlers can
    // be connected only after both rows are built.
    auto color_row = [&](const QString& text, QLabel*& sample, QPushButton*& button,
                         const QString& color) {
        auto* row = new QHBoxLayout();
        row->addWidget(caption(this, text));
        sample = new QLabel("  ██  ", this);
        QFont f = ui_font(19);
        sample->setFont(f);
        _paint_sample(sample, color);
        row->addWidget(sample);
        row->addStretch(1);
        button = make_button(this, "🎨 Escolher", _ACCENT, _ACCENT_HOVER, 28, 6, false, 12);
        button->setFixedWidth(110);
        row->addWidget(button);
        lay->addLayout(row);
    };
    color_row("Cor da Fonte:", _fc_preview, fc_btn, _font_color);
    color_row("Cor do Fundo:", _bg_preview, bg_btn, _bg_color);
    connect(fc_btn, &QPushButton::clicked, this, [this] { _pick_font_color(); });
    connect(bg_btn, &QPushButton::clicked, this, [this] { _pick_bg_color(); });

    lay->addWidget(caption(this, "Posição:"));
    pos_cb = new QComboBox(this);
    pos_cb->setObjectName("pos_cb");
    // Free text can be typed here; Apply checks it against the list.
    pos_cb->setEditable(true);
    pos_cb->addItems(_POSITIONS);
    pos_cb->setCurrentText(position);
    pos_cb->setFont(ui_font(13));
    lay->addWidget(pos_cb);

    visible_cb = new QCheckBox("Mostrar legenda", this);
    visible_cb->setObjectName("visible_cb");
    visible_cb->setFont(ui_font(13));
    // Starts unticked when the axes have no legend; the legend that Apply then creates stays
    // hidden unless the box is ticked.
    visible_cb->setChecked(legend && legend->visible());
    lay->addWidget(visible_cb);
    lay->addStretch(1);

    auto* buttons = new QHBoxLayout();
    apply_btn = make_button(this, "✅  Aplicar", _GREEN, _GREEN_HOVER, 38, 6, true, 13);
    remove_btn = make_button(this, "🗑️  Remover Legenda", _RED, _RED_HOVER, 38, 6, true, 13);
    buttons->addWidget(apply_btn, 1);
    buttons->addWidget(remove_btn, 1);
    lay->addLayout(buttons);
    connect(apply_btn, &QPushButton::clicked, this, [this] { _apply(); });
    connect(remove_btn, &QPushButton::clicked, this, [this] { _remove(); });
    // Each control by its field name, for the tests and tools that drive the dialog.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {text_box, "text_box"},
             {sl_fs, "sl_fs"},
             {_fs_lbl, "_fs_lbl"},
             {_fc_preview, "_fc_preview"},
             {_bg_preview, "_bg_preview"},
             {fc_btn, "fc_btn"},
             {bg_btn, "bg_btn"},
             {pos_cb, "pos_cb"},
             {visible_cb, "visible_cb"},
             {apply_btn, "apply_btn"},
             {remove_btn, "remove_btn"},
         })
        w->setObjectName(QString::fromLatin1(name));
}

// Converts the colour to hex because the style sheet may not know every notation the figure
// accepts. An unreadable colour is shown as black.
void LegendEditor::_paint_sample(QLabel* sample, const QString& color) {
    const auto c = fig::parse_color(color.toStdString());
    sample->setStyleSheet(
        QString("color: %1;").arg(c ? QString::fromStdString(c->hex()) : QString("black")));
}

// The stored colour and its sample change together; an empty result from the chooser leaves both
// as they were. The figure is not touched before Apply.
void LegendEditor::_pick_font_color() {
    if (auto c = dialogs_.choose_color(this, "Cor da Fonte", _font_color)) {
        _font_color = *c;
        _paint_sample(_fc_preview, _font_color);
    }
}

void LegendEditor::_pick_bg_color() {
    if (auto c = dialogs_.choose_color(this, "Cor do Fundo", _bg_color)) {
        _bg_color = *c;
        _paint_sample(_bg_preview, _bg_color);
    }
}

// Builds a whole new legend from the axes' current entries instead of altering the old one, so
// each property it should have is set again here.
void LegendEditor::_apply() {
    if (ax) {
        const std::vector<fig::ArtistPtr> entries = ax->legend_handles();
        if (!entries.empty()) {
            std::vector<std::string> texts;
            const QString all = text_box->toPlainText().trimmed();
            if (!all.isEmpty())
                for (const QString& line : all.split('\n'))
                    texts.push_back(line.trimmed().toStdString());
            // Texts pair with entries by position and their counts must agree. For two entries, a
            // third line is dropped; a single line leaves the second entry with an empty text. An
            // empty box gives empty texts throughout.
            texts.resize(entries.size());

            fig::LegendProps p;
            // Read before the new legend is made, as its position may have to be carried over.
            const std::shared_ptr<fig::Legend> old = ax->get_legend();
            // A typed position that is none of the eleven keeps the legend where it was.
            const QString typed = pos_cb->currentText().trimmed();
            if (_POSITIONS.contains(typed))
                p.loc = typed.toStdString();
            else
                p.loc = old ? old->loc() : "best";
            p.fontsize = sl_fs->value();
            // The colours come from the chooser or from the legend itself; an unreadable one
            // keeps the usual colour rather than losing the edit.
            auto color_or = [](const QString& c, const char* fallback) {
                return fig::parse_color(c.toStdString()) ? c.toStdString() : std::string(fallback);
            };
            p.labelcolor = color_or(_font_color, "black");
            p.facecolor = color_or(_bg_color, "white");
            // The frame takes the text colour, so there is no separate control for it.
            p.edgecolor = p.labelcolor;
            p.frameon = true;
            p.shadow = false;
            auto legend = ax->legend(entries, texts, p);
            // Visibility and the pick tolerance are not part of the properties passed above, so
            // they are set on the legend just returned.
            legend->set_visible(visible_cb->isChecked());
            legend->set_picker(kLegendPickTolerance);
        } else if (auto legend = ax->get_legend()) {
            // With no entries to list there is nothing to rebuild, so only the visibility of an
            // existing legend changes and the other controls are ignored.
            legend->set_visible(visible_cb->isChecked());
        }
    }
    if (canvas) canvas->draw_idle();
    accept();
}

// Removes the legend itself, whereas unticking the visibility box and applying keeps a hidden one.
// Without a legend it only asks for a redraw and closes.
void LegendEditor::_remove() {
    if (ax && ax->get_legend()) ax->remove_legend();
    if (canvas) canvas->draw_idle();
    accept();
}

}  // namespace vx

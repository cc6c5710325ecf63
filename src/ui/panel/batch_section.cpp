/*
 * Builds the batch page, from loading samples to the fit table, the calibration curve and the
 * stacked spectra, and reads its fields into a BatchSettings. It holds no samples and runs no
 * work: the owner connects the buttons it hands out, calls settings() when one is pressed and
 * reports the sample count through show_count(). Most entries are passed on as typed, so parsing
 * them and giving empty ones a meaning falls to the reader.
 */
#include "ui/panel/batch_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/panel/panel_widgets.h"

namespace vx {

namespace {

QLabel* note(QWidget* page, const QString& text) {
    return make_label(page, text, 10);
}

// Shared by both column lists; X starts on "0" and Y on "1", so the two differ from the outset.
const QStringList kColumnChoices = {"0", "1", "2", "3"};

}  // namespace

// The widgets go on page while the section belongs to owner, so the pointers must not be used once
// the page is gone.
BatchSection::BatchSection(QObject* owner, QWidget* page) : QObject(owner) {
    _sep(page);
    _section_header(page, "Resultados Complexos (Lote)", _ORANGE, "🧪");
    pack(page,
         make_hint(page,
                   "Carregue VÁRIAS amostras, ajuste todas de uma vez\ne gere: tabela de "
                   "parâmetros, curva de calibração\ne comparação de espectros (estilo artigo)."),
         12, 2, 12, 4);

    // row is reused for each line of the form: add_row() has to come before the widgets of that
    // line, or they land on the previous one.
    QHBoxLayout* row = add_row(page, 12, 2, 12, 2);
    row->addWidget(make_label(page, "Col X:", 11));
    col_x_ = named(make_combo(page, kColumnChoices, "0"), "batch_col_x");
    col_x_->setFixedWidth(55);
    row->addWidget(col_x_);
    row->addWidget(make_label(page, "Col Y:", 11));
    col_y_ = named(make_combo(page, kColumnChoices, "1"), "batch_col_y");
    col_y_->setFixedWidth(55);
    row->addWidget(col_y_);
    row->addStretch(1);

    row = add_row(page, 12, 4, 12, 2);
    add_btn_ =
        named(make_button(page, "➕  Adicionar Amostra(s)", _ORANGE, _ORANGE_HOVER, 32, 6, true, 11),
              "batch_add_btn");
    clear_btn_ =
        named(make_button(page, "🗑  Limpar", _GRAY_BTN, _GRAY_BTN_HOVER, 32, 6, false, 10),
              "batch_clear_btn");
    // Equal stretch makes the two buttons share the line's width.
    row->addWidget(add_btn_, 1);
    row->addWidget(clear_btn_, 1);
    // The wording matches show_count(), which replaces the whole text.
    files_label_ =
        named(make_label(page, "0 amostra(s) no lote", 10, true, _ORANGE), "batch_files_label");
    pack(page, files_label_, 12, 2, 12, 4);

    const QFont mono = mono_font(11);
    pack(page, note(page, "Parâmetros na tabela (ex.: θ,tc — vazio=todos):"), 12, 2, 12, 0);
    // "θ, tc" is only a hint and the value starts empty, so an untouched entry reads as "", which
    // the label above defines as all parameters. The scale and beam radius entries also start
    // empty behind their hints.
    param_keys_ = named(make_entry(page, "θ, tc", QString(), mono), "batch_param_keys");
    pack(page, param_keys_, 12, 2, 12, 2);
    pack(page, note(page, "Escala de exibição (ex.: θ:10):"), 12, 2, 12, 0);
    param_scale_ = named(make_entry(page, "θ:10", QString(), mono), "batch_param_scale");
    pack(page, param_scale_, 12, 2, 12, 2);
    pack(page, note(page, "Raio do feixe wₑ [m] p/ Difusividade (opcional):"), 12, 2, 12, 0);
    beam_radius_ = named(make_entry(page, "ex.: 35e-6", QString(), mono), "batch_beam_radius");
    pack(page, beam_radius_, 12, 2, 12, 2);

    avg_cycles_ =
        named(make_check(page, "Média das quedas (ciclos do chopper)", false), "batch_avg_cycles");
    avg_cycles_->setFont(ui_font(11));
    pack(page, avg_cycles_, 12, 4, 12, 2);
    row = add_row(page, 12, 2, 12, 2);
    row->addWidget(note(page, "Nº de quedas (vazio=todas):"));
    // "auto" is a hint too: settings() returns an empty text for it, which the label gives the
    // meaning of all falls.
    n_cycles_ = named(make_entry(page, "auto", QString(), mono), "batch_n_cycles");
    n_cycles_->setFixedWidth(70);
    row->addWidget(n_cycles_);
    row->addStretch(1);
    row = add_row(page, 12, 2, 12, 2);
    row->addWidget(note(page, "Excitação liga na borda de:"));
    // The order of kTlEdgeChoices matters, because settings() goes by the index: 1 is Rising and
    // anything else Falling.
    edge_ = named(make_combo(page, kTlEdgeChoices, kTlEdgeChoices.front()), "batch_edge");
    // Kept to the listed choices, since a typed text could not be told apart by the index.
    edge_->setEditable(false);
    row->addWidget(edge_);
    row->addStretch(1);

    pack(page, note(page, "Geometria Shen Completo  (m, M, V):"), 12, 4, 12, 0);
    row = add_row(page, 12, 2, 12, 2);
    // Adds a labelled entry to the current line. It captures row by reference, so it writes to
    // whatever row points to when it is called, here the geometry line made just above.
    auto geo = [&](const QString& label, const char* name, const QString& hint,
                   const QString& value) {
        row->addWidget(make_label(page, label, 11));
        QLineEdit* e = named(make_entry(page, hint, value, mono), name);
        e->setFixedWidth(55);
        row->addWidget(e);
        return e;
    };
    geo_m_ = geo("m", "batch_geo_m", QString(), "1.0");
    // Unlike m and V, which start with real values, M starts empty and shows "=m". The reader of
    // the settings gets "" and has to apply that rule itself.
    geo_M_ = geo("M", "batch_geo_M", "=m", QString());
    geo_V_ = geo("V", "batch_geo_V", QString(), "1.5");
    row->addStretch(1);

    square_ = named(make_check(page, "Painel quadrado (proporção 1:1)", false), "batch_square");
    square_->setFont(ui_font(11));
    pack(page, square_, 12, 4, 12, 2);
    fit_btn_ =
        named(make_button(page, "📊  Ajustar Lote + Tabela", _GREEN, _GREEN_HOVER, 34, 6, true, 11),
              "batch_fit_btn");
    pack(page, fit_btn_, 12, 4, 12, 4);

    QLabel* calib = make_label(page, "── Curva de Calibração ──", 10, true, _ACCENT);
    calib->setAlignment(Qt::AlignCenter);
    pack(page, calib, 12, 8, 12, 2);
    row = add_row(page, 12, 2, 12, 2);
    row->addWidget(make_label(page, "Parâm.:", 11));
    // Here "θ" is both hint and value, so the curve has a parameter without any typing; clearing
    // the entry leaves the hint as a reminder.
    calib_key_ = named(make_entry(page, "θ", "θ", mono), "batch_calib_key");
    calib_key_->setFixedWidth(70);
    row->addWidget(calib_key_);
    row->addWidget(make_label(page, "×", 11));
    // settings() also reports whether this entry was edited, so setting its text from code
    // matters: QLineEdit clears the modified flag on setText().
    calib_scale_ = named(make_entry(page, "10", "10", mono), "batch_calib_scale");
    calib_scale_->setFixedWidth(70);
    row->addWidget(calib_scale_);
    row->addStretch(1);
    pack(page, note(page, "Rótulos do eixo X (ex.: 1:0,1:2,1:1,2:1,0:1):"), 12, 2, 12, 0);
    calib_cats_ =
        named(make_entry(page, "1:0, 1:2, 1:1, 2:1, 0:1", QString(), mono), "batch_calib_cats");
    pack(page, calib_cats_, 12, 2, 12, 2);
    calib_btn_ = named(
        make_button(page, "📈  Gerar Curva de Calibração", _ACCENT, _ACCENT_HOVER, 32, 6, true, 11),
        "batch_calib_btn");
    pack(page, calib_btn_, 12, 4, 12, 4);

    QLabel* spectra = make_label(page, "── Comparar Espectros ──", 10, true, _PURPLE);
    spectra->setAlignment(Qt::AlignCenter);
    pack(page, spectra, 12, 8, 12, 2);
    // Ticked from the start, unlike the other check boxes of this page.
    normalize_ = named(make_check(page, "Normalizar cada espectro [0,1]", true), "batch_normalize");
    normalize_->setFont(ui_font(11));
    pack(page, normalize_, 12, 2, 12, 2);
    // From 0 to 2 in 20 steps, each step is 0.1, and the initial 0.6 is the sixth.
    offset_ =
        named(_slider_row(page, "Deslocamento vertical", 0.0, 2.0, 20, 0.6, QString(), decimals(2)),
              "batch_offset");
    spectra_btn_ = named(make_button(page, "📑  Empilhar e Comparar Espectros", _PURPLE,
                                     _PURPLE_HOVER, 32, 6, true, 11),
                         "batch_spectra_btn");
    pack(page, spectra_btn_, 12, 4, 12, 4);
}

// Takes a snapshot of the fields for all three tasks at once, whichever button was pressed. Later
// edits do not reach the returned copy.
BatchSettings BatchSection::settings() const {
    BatchSettings b;
    b.col_x = col_x_->currentText();
    b.col_y = col_y_->currentText();
    b.param_keys = param_keys_->text();
    b.param_scale = param_scale_->text();
    b.beam_radius = beam_radius_->text();
    b.avg_cycles = avg_cycles_->isChecked();
    b.n_cycles = n_cycles_->text();
    b.edge = edge_->currentIndex() == 1 ? TlEdge::Rising : TlEdge::Falling;
    b.geo_m = geo_m_->text();
    b.geo_M = geo_M_->text();
    b.geo_V = geo_V_->text();
    b.square = square_->isChecked();
    b.calib_key = calib_key_->text();
    b.calib_scale = calib_scale_->text();
    b.calib_cats = calib_cats_->text();
    // True once the user has edited the scale, even if the text is "10" again, so the reader can
    // tell a chosen 10 from the initial one.
    b.calib_scale_edited = calib_scale_->isModified();
    b.normalize = normalize_->isChecked();
    b.offset = offset_->value();
    return b;
}

// The label does not follow the batch by itself: the owner has to call this after each change,
// including clearing, with 0.
void BatchSection::show_count(int samples) {
    files_label_->setText(QString("%1 amostra(s) no lote").arg(samples));
}

// This and the four accessors below lend out buttons for connecting; the page's widgets keep
// owning them.
QAbstractButton* BatchSection::add_button() const {
    return add_btn_;
}
QAbstractButton* BatchSection::clear_button() const {
    return clear_btn_;
}
QAbstractButton* BatchSection::fit_button() const {
    return fit_btn_;
}
QAbstractButton* BatchSection::calibration_button() const {
    return calib_btn_;
}
QAbstractButton* BatchSection::spectra_button() const {
    return spectra_btn_;
}

}  // namespace vx

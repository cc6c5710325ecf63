// The "Lote" sub-tab: samples of a batch, fitted alike, with the parameter table, the
// calibration line and the stacked spectra.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Appends an empty row to the page at once and returns it for filling. The row is created without
// a parent; addLayout hands it to the page's layout, which then owns it. The page must already
// carry a QVBoxLayout, because the cast gives null for any other layout and its result is used
// directly.
QHBoxLayout* batch_row(QWidget* page, int top = 2, int bottom = 2) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(12, top, 12, bottom);
    row->setSpacing(6);
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    return row;
}

// Captions use size 10, one step below the 11 of short field labels such as "Col X:".
QLabel* note(QWidget* page, const QString& text) {
    return make_label(page, text, 10);
}

// Shared by both column selectors, so the defaults passed to them, "0" and "1", have to stay
// entries of this list.
const QStringList kColumnChoices = {"0", "1", "2", "3"};

}  // namespace

// Builds three blocks in order: loading and fitting the batch, the calibration curve, and the
// comparison of spectra. The input widgets and buttons are kept in members, while rows, captions
// and block titles are only local. No signal is connected here.
void SidebarUI::_build_batch_section(QWidget* page) {
    _sep(page);
    _section_header(page, "Resultados Complexos (Lote)", _ORANGE, "🧪");
    pack(page,
         make_hint(page,
                   "Carregue VÁRIAS amostras, ajuste todas de uma vez\ne gere: tabela de "
                   "parâmetros, curva de calibração\ne comparação de espectros (estilo artigo)."),
         12, 2, 12, 4);

    // This one variable is pointed at a new row each time; widgets go to whichever row it holds at
    // that moment, so every batch_row call has to come before the widgets meant for it.
    QHBoxLayout* row = batch_row(page);
    row->addWidget(make_label(page, "Col X:", 11));
    batch_col_x = named(make_combo(page, kColumnChoices, "0"), "batch_col_x");
    batch_col_x->setFixedWidth(55);
    row->addWidget(batch_col_x);
    row->addWidget(make_label(page, "Col Y:", 11));
    batch_col_y = named(make_combo(page, kColumnChoices, "1"), "batch_col_y");
    batch_col_y->setFixedWidth(55);
    row->addWidget(batch_col_y);
    // The trailing stretch takes the spare width, which keeps the fixed-width boxes together on
    // the left.
    row->addStretch(1);

    row = batch_row(page, 4, 2);
    batch_add_btn =
        named(make_button(page, "➕  Adicionar Amostra(s)", _ORANGE, _ORANGE_HOVER, 32, 6, true, 11),
              "batch_add_btn");
    batch_clear_btn =
        named(make_button(page, "🗑  Limpar", _GRAY_BTN, _GRAY_BTN_HOVER, 32, 6, false, 10),
              "batch_clear_btn");
    row->addWidget(batch_add_btn, 1);
    row->addWidget(batch_clear_btn, 1);
    batch_files_label =
        named(make_label(page, "0 amostra(s) no lote", 10, true, _ORANGE), "batch_files_label");
    pack(page, batch_files_label, 12, 2, 12, 4);

    const QFont mono = mono_font(11);
    pack(page, note(page, "Parâmetros na tabela (ex.: θ,tc — vazio=todos):"), 12, 2, 12, 0);
    // The second argument is only a hint and the third is the real content: this field starts
    // empty although it shows an example.
    batch_param_keys = named(make_entry(page, "θ, tc", QString(), mono), "batch_param_keys");
    pack(page, batch_param_keys, 12, 2, 12, 2);
    pack(page, note(page, "Escala de exibição (ex.: θ:10):"), 12, 2, 12, 0);
    batch_param_scale = named(make_entry(page, "θ:10", QString(), mono), "batch_param_scale");
    pack(page, batch_param_scale, 12, 2, 12, 2);
    pack(page, note(page, "Raio do feixe wₑ [m] p/ Difusividade (opcional):"), 12, 2, 12, 0);
    // The value is in metres, so the example 35e-6 means 35 µm.
    batch_beam_radius = named(make_entry(page, "ex.: 35e-6", QString(), mono), "batch_beam_radius");
    pack(page, batch_beam_radius, 12, 2, 12, 2);

    batch_avg_cycles =
        named(make_check(page, "Média das quedas (ciclos do chopper)", false), "batch_avg_cycles");
    batch_avg_cycles->setFont(ui_font(11));
    pack(page, batch_avg_cycles, 12, 4, 12, 2);
    row = batch_row(page);
    row->addWidget(note(page, "Nº de quedas (vazio=todas):"));
    batch_n_cycles = named(make_entry(page, "auto", QString(), mono), "batch_n_cycles");
    batch_n_cycles->setFixedWidth(70);
    row->addWidget(batch_n_cycles);
    row->addStretch(1);
    row = batch_row(page);
    row->addWidget(note(page, "Excitação liga na borda de:"));
    // The default is whatever comes first in kTlEdgeChoices, so reordering that list changes it.
    batch_edge = named(make_combo(page, kTlEdgeChoices, kTlEdgeChoices.front()), "batch_edge");
    batch_edge->setEditable(false);
    row->addWidget(batch_edge);
    row->addStretch(1);

    pack(page, note(page, "Geometria Shen Completo  (m, M, V):"), 12, 4, 12, 0);
    row = batch_row(page);
    // Captures row by reference, so it fills the row current at the time of the call; it must run
    // after the batch_row call above and before row is reassigned.
    auto geo = [&](const QString& label, const char* name, const QString& hint,
                   const QString& value) {
        row->addWidget(make_label(page, label, 11));
        QLineEdit* e = named(make_entry(page, hint, value, mono), name);
        e->setFixedWidth(55);
        row->addWidget(e);
        return e;
    };
    // m and V start with the same 1.0 and 1.5 that read_shen_settings uses as fallbacks; keep the
    // two places in step. M starts empty, with "=m" only as its hint.
    batch_geo_m = geo("m", "batch_geo_m", QString(), "1.0");
    batch_geo_M = geo("M", "batch_geo_M", "=m", QString());
    batch_geo_V = geo("V", "batch_geo_V", QString(), "1.5");
    row->addStretch(1);

    batch_square =
        named(make_check(page, "Painel quadrado (proporção 1:1)", false), "batch_square");
    batch_square->setFont(ui_font(11));
    pack(page, batch_square, 12, 4, 12, 2);
    batch_fit_btn =
        named(make_button(page, "📊  Ajustar Lote + Tabela", _GREEN, _GREEN_HOVER, 34, 6, true, 11),
              "batch_fit_btn");
    pack(page, batch_fit_btn, 12, 4, 12, 4);

    QLabel* calib = make_label(page, "── Curva de Calibração ──", 10, true, _ACCENT);
    calib->setAlignment(Qt::AlignCenter);
    pack(page, calib, 12, 8, 12, 2);
    row = batch_row(page);
    row->addWidget(make_label(page, "Parâm.:", 11));
    // Hint and value are equal here, so unlike the parameter fields above this row starts with
    // real input: it reads θ × 10.
    batch_calib_key = named(make_entry(page, "θ", "θ", mono), "batch_calib_key");
    batch_calib_key->setFixedWidth(70);
    row->addWidget(batch_calib_key);
    row->addWidget(make_label(page, "×", 11));
    batch_calib_scale = named(make_entry(page, "10", "10", mono), "batch_calib_scale");
    batch_calib_scale->setFixedWidth(70);
    row->addWidget(batch_calib_scale);
    row->addStretch(1);
    pack(page, note(page, "Rótulos do eixo X (ex.: 1:0,1:2,1:1,2:1,0:1):"), 12, 2, 12, 0);
    batch_calib_cats =
        named(make_entry(page, "1:0, 1:2, 1:1, 2:1, 0:1", QString(), mono), "batch_calib_cats");
    pack(page, batch_calib_cats, 12, 2, 12, 2);
    batch_calib_btn = named(
        make_button(page, "📈  Gerar Curva de Calibração", _ACCENT, _ACCENT_HOVER, 32, 6, true, 11),
        "batch_calib_btn");
    pack(page, batch_calib_btn, 12, 4, 12, 4);

    QLabel* spectra = make_label(page, "── Comparar Espectros ──", 10, true, _PURPLE);
    spectra->setAlignment(Qt::AlignCenter);
    pack(page, spectra, 12, 8, 12, 2);
    // Starts checked, unlike the other check boxes of this section.
    batch_normalize =
        named(make_check(page, "Normalizar cada espectro [0,1]", true), "batch_normalize");
    batch_normalize->setFont(ui_font(11));
    pack(page, batch_normalize, 12, 2, 12, 2);
    // The range 0 to 2 in 20 steps moves by 0.1, so the initial 0.6 falls exactly on the sixth
    // step; a new range or step count should keep the default on a step.
    batch_offset =
        named(_slider_row(page, "Deslocamento vertical", 0.0, 2.0, 20, 0.6, QString(), decimals(2)),
              "batch_offset");
    batch_spectra_btn = named(make_button(page, "📑  Empilhar e Comparar Espectros", _PURPLE,
                                          _PURPLE_HOVER, 32, 6, true, 11),
                              "batch_spectra_btn");
    pack(page, batch_spectra_btn, 12, 4, 12, 4);
}

}  // namespace vx

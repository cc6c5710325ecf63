// The Analysis tab: five sub-tabs; this file builds the tab's frame and its fit and
// pre-processing sections. The thermal-lens, Raman and batch sub-tabs are filled by their own
// section builders.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/sidebar_ui.h"

namespace vx {

// One sub-tab: a transparent, vertically scrollable frame filling it. Returns the section stack,
// which keeps its natural height at the top of the frame (sections added later stack below).
static QWidget* add_scroll_page(QTabWidget* view, const QString& title) {
    auto* scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(620);  // fills the panel of a 1400 x 850 window
    auto* frame = new QWidget(scroll);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* stack = new QWidget(frame);
    auto* lay = new QVBoxLayout(stack);
    lay->setContentsMargins(0, 0, 0, 6);
    lay->setSpacing(0);
    outer->addWidget(stack);
    outer->addStretch(1);
    scroll->setWidget(frame);
    view->addTab(scroll, title);
    return stack;
}

void SidebarUI::_build_analysis_tab(QWidget* tab) {
    analysis_subtabs = named(new QTabWidget(tab), "analysis_subtabs");
    analysis_subtabs->setDocumentMode(true);
    analysis_subtabs->tabBar()->setExpanding(true);
    analysis_subtabs->tabBar()->setUsesScrollButtons(false);
    analysis_subtabs->tabBar()->setFont(ui_font(10));
    analysis_subtabs->tabBar()->setStyleSheet(
        "QTabBar::tab { padding: 4px 2px; min-width: 16px; }");
    analysis_fit_page = add_scroll_page(analysis_subtabs, "Ajuste");
    analysis_pre_page = add_scroll_page(analysis_subtabs, "Pré-proc");
    analysis_tl_page = add_scroll_page(analysis_subtabs, "Lente Térmica");
    analysis_raman_page = add_scroll_page(analysis_subtabs, "Raman");
    analysis_batch_page = add_scroll_page(analysis_subtabs, "Lote");
    qobject_cast<QVBoxLayout*>(tab->layout())->addWidget(analysis_subtabs);

    // "Ajuste": fit model and parameter notes.
    QWidget* page = analysis_fit_page;
    _section_header(page, "Ajuste Matemático (Fit)", _ACCENT, "📈");
    pack(page, make_label(page, "Modelo de ajuste:", 11), 12, 2, 12, 0);
    fit_type = named(make_combo(page, FIT_MODELS, "Nenhum"), "fit_type");
    fit_type->setFixedWidth(290);
    fit_type->setMaxVisibleItems(20);
    pack(page, fit_type, 8, 2, 8, 4);
    _section_header(page, "Parâmetros e Anotações", "#7f8c8d", "🔧");
    params_box = named(new QPlainTextEdit("BOX=", page), "params_box");
    params_box->setFont(mono_font(11));
    params_box->setFixedHeight(70);
    pack(page, params_box, 12, 2, 12, 4);

    // "Pré-proc": normalisation, smoothing, signal calculations, baseline.
    page = analysis_pre_page;
    _section_header(page, "Normalização", _GREEN, "⚖");
    norm_type = named(make_combo(page, NORM_TYPES, "Nenhuma"), "norm_type");
    pack(page, norm_type, 12, 2, 12, 4);

    _section_header(page, "Suavização (Smooth)", _ORANGE, "〰");
    apply_smooth = named(make_check(page, "Ativar Savitzky-Golay Filter", false), "apply_smooth");
    pack(page, apply_smooth, 12, 2, 12, 2);
    smooth_window = named(
        _slider_row(page, "Intensidade (janela)", 3, 51, 24, 11, QString(), whole_with(" pts")),
        "smooth_window");

    _section_header(page, "Cálculos sobre o Sinal", _PURPLE, "∫");
    show_derivative = named(make_check(page, "Mostrar Derivada  d/dx", false), "show_derivative");
    show_integral = named(make_check(page, "Mostrar Integral Acumulada", false), "show_integral");
    pack(page, show_derivative, 12, 2, 12, 2);
    pack(page, show_integral, 12, 2, 12, 2);
    calc_integral_btn =
        named(make_button(page, "∫  Calcular Área Total", _PURPLE, _PURPLE_HOVER, 32),
              "calc_integral_btn");
    pack(page, calc_integral_btn, 12, 4, 12, 4);

    _section_header(page, "Correção de Baseline", _RED, "📉");
    apply_baseline =
        named(make_check(page, "Ativar Correção de Baseline", false), "apply_baseline");
    pack(page, apply_baseline, 12, 2, 12, 2);
    baseline_method =
        named(make_combo(page, BASELINE_METHODS, BASELINE_METHODS.front()), "baseline_method");
    pack(page, baseline_method, 12, 2, 12, 2);
    pack(page, make_label(page, "Lambda ALS (padrão: 1e5):", 10, false, hint_grey()), 12, 2, 12, 0);
    baseline_lambda = named(make_entry(page, "100000", "100000", mono_font(11)), "baseline_lambda");
    pack(page, baseline_lambda, 12, 2, 12, 4);

    // "Lente Térmica" and "Lote".
    _build_tl_section(analysis_tl_page);
    _build_batch_section(analysis_batch_page);

    // "Raman": peak deconvolution, then the hand-placed baseline.
    _build_raman_section(analysis_raman_page);
    _build_manual_baseline_section(analysis_raman_page);
}

}  // namespace vx

#include "ui/sidebar_ui.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "ui/menu_ui.h"

namespace vx {

namespace {

// A tab page: a vertical stack of sections that keeps its natural height.
QWidget* make_page(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 6);
    lay->setSpacing(0);
    return page;
}

// One sub-tab: a transparent, vertically scrollable frame filling it. Returns the section stack,
// which keeps its natural height at the top of the frame (sections added later stack below).
QWidget* add_scroll_page(QTabWidget* view, const QString& title) {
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

}  // namespace

SidebarUI::SidebarUI(MainMenu* parent, const QString& mode_)
    : QScrollArea(parent), mode(mode_), app_parent_(parent) {
    setFixedWidth(330);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setStyleSheet(
        QString("QScrollBar:vertical { width: 12px; background: transparent; margin: 0; }"
                "QScrollBar::handle:vertical { background: %1; border-radius: 5px;"
                " min-height: 30px; margin: 1px; }"
                "QScrollBar::handle:vertical:hover { background: #2471a3; }"
                "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                " { background: none; }")
            .arg(_ACCENT));
    _build();
    _bind_fields();
}

void SidebarUI::_build() {
    body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(0);

    // Banner.
    auto* banner = new QFrame(body);
    banner->setObjectName("banner");
    banner->setStyleSheet(QString("QFrame#banner { background-color: %1; }").arg(_DARK_BG));
    auto* blay = new QVBoxLayout(banner);
    blay->setContentsMargins(0, 10, 0, 8);
    blay->setSpacing(2);
    QLabel* title = make_label(banner, "⚛  VORNELUX  v5.4", 14, true, "#ecf0f1");
    title->setAlignment(Qt::AlignCenter);
    QLabel* badge = make_label(banner, "🔬  Física Experimental", 11, true, _PURPLE);
    badge->setAlignment(Qt::AlignCenter);
    blay->addWidget(title);
    blay->addWidget(badge);
    pack(body, banner, 0, 0, 0, 4);

    // Tab view.
    tabs = named(new QTabWidget(body), "tabs");
    tabs->setFixedWidth(318);
    tabs->setDocumentMode(true);
    tabs->tabBar()->setExpanding(true);
    tabs->tabBar()->setUsesScrollButtons(false);
    tabs->tabBar()->setFont(ui_font(12));
    tabs->tabBar()->setStyleSheet("QTabBar::tab { padding: 5px 3px; min-width: 20px; }");
    tab_graph = make_page(tabs);
    tab_style = make_page(tabs);
    tab_advanced = make_page(tabs);
    tab_file = make_page(tabs);
    tab_analysis = make_page(tabs);
    tabs->addTab(tab_graph, "Gráfico");
    tabs->addTab(tab_style, "Estilo");
    tabs->addTab(tab_advanced, "Avançado");
    tabs->addTab(tab_file, "Arquivo");
    tabs->addTab(tab_analysis, "Análise");
    pack(body, tabs, 4, 2, 4, 2);

    graph_ =
        new GraphSection(this, tab_graph, [this](const QString& title, const QString& current) {
            return app_parent_->dialogs().choose_color(this, title, current);
        });
    mosaic_ = new MosaicSection(this, tab_graph);
    mosaic_->on_toggled([this] { _mosaic_expanded = mosaic_->expanded(); });
    panel_actions["_toggle_mosaic"] = [this] { mosaic_->toggle(); };
    style_ = new StyleSection(this, tab_style);
    graph_->on_columns_changed([this] { _sync_axis_hints(); });
    view3d_ = new View3dSection(this, tab_advanced);
    file_ = new FileSection(this, tab_file);
    _build_analysis_tab(tab_analysis);
    for (QWidget* page : {tab_graph, tab_style, tab_advanced, tab_file, tab_analysis})
        qobject_cast<QBoxLayout*>(page->layout())->addStretch(1);
    // The tab view takes the height of the tab shown, so the generate button follows its end.
    auto fit_to_current = [this](int current) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == current
                                                                       ? QSizePolicy::Preferred
                                                                       : QSizePolicy::Ignored);
        tabs->updateGeometry();
    };
    connect(tabs, &QTabWidget::currentChanged, this, fit_to_current);
    fit_to_current(tabs->currentIndex());

    // Generate button and overlay box.
    plot_button = named(
        make_button(body, "▶  GERAR GRÁFICO  (Ctrl+G)", _GREEN, _GREEN_HOVER, 48, 8, true, 14),
        "plot_button");
    pack(body, plot_button, 8, 8, 8, 4);
    overlay_mode = named(new QCheckBox("Sobreposição (Ctrl+A = nova curva)", body), "overlay_mode");
    overlay_mode->setFont(ui_font(11));
    overlay_mode->setStyleSheet("QCheckBox::indicator { width: 18px; height: 18px; }");
    pack(body, overlay_mode, 10, 2, 8, 4);
    lay->addStretch(1);

    setWidget(body);
}

// The Analysis tab: five sub-tabs, each a scrolled stack of its sections.
void SidebarUI::_build_analysis_tab(QWidget* tab) {
    analysis_subtabs = named(new QTabWidget(tab), "analysis_subtabs");
    analysis_subtabs->setDocumentMode(true);
    analysis_subtabs->tabBar()->setExpanding(true);
    analysis_subtabs->tabBar()->setUsesScrollButtons(false);
    analysis_subtabs->tabBar()->setFont(ui_font(10));
    analysis_subtabs->tabBar()->setStyleSheet(
        "QTabBar::tab { padding: 4px 2px; min-width: 16px; }");
    QWidget* fit_page = add_scroll_page(analysis_subtabs, "Ajuste");
    QWidget* pre_page = add_scroll_page(analysis_subtabs, "Pré-proc");
    QWidget* tl_page = add_scroll_page(analysis_subtabs, "Lente Térmica");
    QWidget* raman_page = add_scroll_page(analysis_subtabs, "Raman");
    QWidget* batch_page = add_scroll_page(analysis_subtabs, "Lote");
    analysis_batch_page = batch_page;
    qobject_cast<QVBoxLayout*>(tab->layout())->addWidget(analysis_subtabs);

    fit_ = new FitSection(this, fit_page);
    preproc_ = new PreprocSection(this, pre_page);
    tl_ = new TlSection(this, tl_page);
    batch_ = new BatchSection(this, batch_page);
    raman_ = new RamanSection(this, raman_page);
    manual_baseline_ = new ManualBaselineSection(this, raman_page);
}

bool SidebarUI::overlay() const {
    return overlay_mode->isChecked();
}

void SidebarUI::set_overlay(bool on) {
    overlay_mode->setChecked(on);
}

void SidebarUI::set_columns(const QStringList& names, const QStringList& headers) {
    graph_->set_columns(names, headers);
}

// An empty axis-label entry hints at the header name of the column on that axis.
void SidebarUI::_sync_axis_hints() {
    if (style_) style_->hint_axis_labels(graph_->x_header(), graph_->y_header());
}

bool SidebarUI::run_panel_action(const QString& name) {
    auto it = panel_actions.find(name);
    if (it == panel_actions.end()) return false;
    auto action = it->second;
    action();
    return true;
}

void SidebarUI::_append_color(const QString& color) {
    style_->append_color(color);
}

void SidebarUI::_pick_exp_color() {
    exp_color_btn->click();
}

void SidebarUI::_bind_fields() {
    auto bind = [this](auto*& field, const char* name) {
        using W = std::remove_pointer_t<std::remove_reference_t<decltype(field)>>;
        field = control<W>(QString::fromLatin1(name));
    };
#define VX_BIND(f) bind(f, #f)
    VX_BIND(file_label);
    VX_BIND(file_info_label);
    VX_BIND(load_data_btn);
    VX_BIND(col_x_selector);
    VX_BIND(col_y_selector);
    VX_BIND(col_err_selector);
    VX_BIND(legend_label);
    VX_BIND(exp_line_style);
    VX_BIND(exp_marker);
    VX_BIND(exp_marker_size);
    VX_BIND(exp_color_entry);
    VX_BIND(exp_color_btn);
    VX_BIND(calc_integral_graph_btn);
    VX_BIND(xmin);
    VX_BIND(xmax);
    VX_BIND(ymin);
    VX_BIND(ymax);
    VX_BIND(fix_axis_window);
    VX_BIND(apply_limits_exp);
    VX_BIND(add_textbox_btn);
    VX_BIND(add_arrow_btn);
    VX_BIND(title_entry);
    VX_BIND(xlabel_entry);
    VX_BIND(ylabel_entry);
    VX_BIND(zlabel_entry);
    VX_BIND(font_size_slider);
    VX_BIND(linewidth_slider);
    VX_BIND(curve_colors_entry);
    VX_BIND(cmap_selector);
    VX_BIND(dark_mode);
    VX_BIND(show_grid);
    VX_BIND(box_style);
    VX_BIND(log_x);
    VX_BIND(log_y);
    VX_BIND(show_residuals);
    VX_BIND(show_confidence);
    VX_BIND(show_x_labels);
    VX_BIND(show_y_labels);
    VX_BIND(show_z_labels);
    VX_BIND(show_legend);
    VX_BIND(legend_position);
    VX_BIND(legend_fontsize_slider);
    VX_BIND(legend_frame_cb);
    VX_BIND(legend_shadow_cb);
    VX_BIND(axis_3d_style);
    VX_BIND(resolution_slider);
    VX_BIND(alpha_slider);
    VX_BIND(alpha_floor_slider);
    VX_BIND(azim_slider);
    VX_BIND(elev_slider);
    VX_BIND(fit_type);
    VX_BIND(params_box);
    VX_BIND(norm_type);
    VX_BIND(apply_smooth);
    VX_BIND(smooth_window);
    VX_BIND(show_derivative);
    VX_BIND(show_integral);
    VX_BIND(calc_integral_btn);
    VX_BIND(apply_baseline);
    VX_BIND(baseline_method);
    VX_BIND(baseline_lambda);
    VX_BIND(tl_col_x);
    VX_BIND(tl_col_y);
    VX_BIND(tl_add_file_btn);
    VX_BIND(tl_files_label);
    VX_BIND(tl_files_list);
    VX_BIND(tl_remove_file_btn);
    VX_BIND(tl_show_std);
    VX_BIND(tl_average_btn);
    VX_BIND(tl_clear_btn);
    VX_BIND(tl_n_cycles);
    VX_BIND(tl_intra_normalize);
    VX_BIND(tl_intra_btn);
    VX_BIND(tl_edge);
    VX_BIND(batch_col_x);
    VX_BIND(batch_col_y);
    VX_BIND(batch_add_btn);
    VX_BIND(batch_clear_btn);
    VX_BIND(batch_files_label);
    VX_BIND(batch_param_keys);
    VX_BIND(batch_param_scale);
    VX_BIND(batch_beam_radius);
    VX_BIND(batch_avg_cycles);
    VX_BIND(batch_n_cycles);
    VX_BIND(batch_edge);
    VX_BIND(batch_geo_m);
    VX_BIND(batch_geo_M);
    VX_BIND(batch_geo_V);
    VX_BIND(batch_square);
    VX_BIND(batch_fit_btn);
    VX_BIND(batch_calib_key);
    VX_BIND(batch_calib_scale);
    VX_BIND(batch_calib_cats);
    VX_BIND(batch_calib_btn);
    VX_BIND(batch_normalize);
    VX_BIND(batch_offset);
    VX_BIND(batch_spectra_btn);
    VX_BIND(raman_n_peaks);
    VX_BIND(raman_peak_type);
    VX_BIND(raman_baseline);
    VX_BIND(raman_xmin);
    VX_BIND(raman_xmax);
    VX_BIND(raman_deconv_btn);
    VX_BIND(manual_baseline_label);
    VX_BIND(manual_baseline_btn);
    VX_BIND(manual_baseline_apply_btn);
    VX_BIND(manual_baseline_clear_btn);
    VX_BIND(_mosaic_header);
    VX_BIND(_mosaic_toggle_lbl);
    VX_BIND(_mosaic_container);
    VX_BIND(mosaic_rows);
    VX_BIND(mosaic_cols);
    VX_BIND(mosaic_expressions);
    VX_BIND(mosaic_titles);
    VX_BIND(mosaic_params);
    VX_BIND(mosaic_share_x);
    VX_BIND(mosaic_share_y);
    VX_BIND(mosaic_xmin);
    VX_BIND(mosaic_xmax);
    VX_BIND(mosaic_button);
    VX_BIND(mosaic_clear_btn);
    VX_BIND(save_proj_btn);
    VX_BIND(quick_save_btn);
    VX_BIND(load_proj_btn);
    VX_BIND(export_png);
    VX_BIND(export_fit_csv);
    VX_BIND(export_pdf);
    VX_BIND(shortcuts_label);
    VX_BIND(back_btn);
#undef VX_BIND
    palette_buttons = style_->palette_buttons();
}

}  // namespace vx

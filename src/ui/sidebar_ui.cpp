/*
 * Builds the fixed-width control panel: a banner, five tabs of sections, a plot button and an
 * overlay checkbox, stacked in one scrolled body. The constructor does all of this through _build,
 * which hands the Analysis tab to _build_analysis_tab. Sections receive the panel and the page
 * they live on, and _build wires the links between them, such as column changes in the graph
 * section updating the axis-label hints of the style section. Afterwards the panel answers queries
 * about its controls and runs actions stored by name in panel_actions_.
 */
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
#include "ui/version.h"

namespace vx {

namespace {

// A tab page: a vertical stack of sections that keeps its natural height.
QWidget* make_page(QWidget* parent) {
    auto* page = new QWidget(parent);
    // Callers reach this layout again through page->layout() and cast it to a box layout, so it
    // must remain one.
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
    // The frame grows with the viewport because the scroll area is resizable; this stretch absorbs
    // the spare height, so the stack isn't pulled taller.
    outer->addStretch(1);
    scroll->setWidget(frame);
    view->addTab(scroll, title);
    return stack;
}

}  // namespace

SidebarUI::SidebarUI(MainMenu* parent, const QString& mode)
    : QScrollArea(parent), app_parent_(parent), mode_(mode) {
    setFixedWidth(330);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Set on the scroll bar itself rather than on the panel, since a style sheet cascades to child
    // widgets and would also restyle the scroll bars inside the Analysis sub-tabs.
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
}

void SidebarUI::_build() {
    auto* body = new QWidget(this);
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(0);

    // Banner.
    auto* banner = new QFrame(body);
    banner->setObjectName("banner");
    // The #banner selector keeps the background on this frame; a bare rule would cascade to the
    // labels inside it.
    banner->setStyleSheet(QString("QFrame#banner { background-color: %1; }").arg(_DARK_BG));
    auto* blay = new QVBoxLayout(banner);
    blay->setContentsMargins(0, 10, 0, 8);
    blay->setSpacing(2);
    QLabel* title =
        make_label(banner, QString("⚛  VORNELUX  v%1").arg(app_version()), 14, true, "#ecf0f1");
    title->setObjectName("banner_title");
    title->setAlignment(Qt::AlignCenter);
    QLabel* badge = make_label(banner, "🔬  Física Experimental", 11, true, _PURPLE);
    badge->setAlignment(Qt::AlignCenter);
    blay->addWidget(title);
    blay->addWidget(badge);
    pack(body, banner, 0, 0, 0, 4);

    // Tab view.
    QTabWidget* tabs = tabs_ = named(new QTabWidget(body), "tabs");
    // 318 is what remains of the panel's 330 pixels when its 12-pixel vertical scroll bar shows.
    tabs->setFixedWidth(318);
    tabs->setDocumentMode(true);
    tabs->tabBar()->setExpanding(true);
    // Without scroll buttons all five tabs must share the bar's width, hence the small padding and
    // minimum width below.
    tabs->tabBar()->setUsesScrollButtons(false);
    tabs->tabBar()->setFont(ui_font(12));
    tabs->tabBar()->setStyleSheet("QTabBar::tab { padding: 5px 3px; min-width: 20px; }");
    QWidget* tab_graph = make_page(tabs);
    QWidget* tab_style = make_page(tabs);
    QWidget* tab_advanced = make_page(tabs);
    QWidget* tab_file = make_page(tabs);
    QWidget* tab_analysis = make_page(tabs);
    tabs->addTab(tab_graph, "Gráfico");
    tabs->addTab(tab_style, "Estilo");
    tabs->addTab(tab_advanced, "Avançado");
    tabs->addTab(tab_file, "Arquivo");
    tabs->addTab(tab_analysis, "Análise");
    pack(body, tabs, 4, 2, 4, 2);

    // The dialogs are looked up when a colour is requested, not while the panel is being built.
    graph_ = new GraphSection(this, tab_graph, [this](const QString& what, const QString& current) {
        return app_parent_->dialogs().choose_color(this, what, current);
    });
    mosaic_ = new MosaicSection(this, tab_graph);
    panel_actions_["_toggle_mosaic"] = [this] { mosaic_->toggle(); };
    // Must exist before the column callback below can run, because that callback dereferences
    // style_.
    style_ = new StyleSection(this, tab_style);
    // An empty axis-label entry hints at the header name of the column on that axis.
    graph_->on_columns_changed(
        [this] { style_->hint_axis_labels(graph_->x_header(), graph_->y_header()); });
    view3d_ = new View3dSection(this, tab_advanced);
    file_ = new FileSection(this, tab_file);
    _build_analysis_tab(tab_analysis);
    // Runs after the sections are in place, so each stretch lands at the end of its page and
    // pushes the content to the top.
    for (QWidget* page : {tab_graph, tab_style, tab_advanced, tab_file, tab_analysis})
        qobject_cast<QBoxLayout*>(page->layout())->addStretch(1);
    // The tab view takes the height of the tab shown, so the generate button follows its end.
    auto fit_to_current = [tabs](int current) {
        // A tab view normally asks for the size of its largest page. Pages with an Ignored height
        // count as zero in that hint, so with current = 4 pages 0 to 3 drop out and page 4 alone
        // sets the height.
        for (int i = 0; i < tabs->count(); ++i)
            tabs->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == current
                                                                       ? QSizePolicy::Preferred
                                                                       : QSizePolicy::Ignored);
        tabs->updateGeometry();
    };
    connect(tabs, &QTabWidget::currentChanged, this, fit_to_current);
    // The first addTab selected a page before the signal was connected, so the initial fit has to
    // be made by hand.
    fit_to_current(tabs->currentIndex());

    // Generate button and overlay box.
    plot_button_ = named(
        make_button(body, "▶  GERAR GRÁFICO  (Ctrl+G)", _GREEN, _GREEN_HOVER, 48, 8, true, 14),
        "plot_button");
    pack(body, plot_button_, 8, 8, 8, 4);
    overlay_mode_ =
        named(new QCheckBox("Sobreposição (Ctrl+A = nova curva)", body), "overlay_mode");
    overlay_mode_->setFont(ui_font(11));
    overlay_mode_->setStyleSheet("QCheckBox::indicator { width: 18px; height: 18px; }");
    pack(body, overlay_mode_, 10, 2, 8, 4);
    lay->addStretch(1);

    setWidget(body);
}

// The Analysis tab: five sub-tabs, each a scrolled stack of its sections.
void SidebarUI::_build_analysis_tab(QWidget* tab) {
    QTabWidget* analysis_subtabs = analysis_tabs_ = named(new QTabWidget(tab), "analysis_subtabs");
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
    // Relies on the tab coming from make_page, and on _build adding that page's stretch only after
    // this call.
    qobject_cast<QVBoxLayout*>(tab->layout())->addWidget(analysis_subtabs);

    fit_ = new FitSection(this, fit_page);
    preproc_ = new PreprocSection(this, pre_page);
    tl_ = new TlSection(this, tl_page);
    batch_ = new BatchSection(this, batch_page);
    raman_ = new RamanSection(this, raman_page);
    // Shares the Raman sub-tab; being created second places it below the Raman section.
    manual_baseline_ = new ManualBaselineSection(this, raman_page);
}

// Defined here because the header only forward-declares QPushButton, and converting to its base
// class needs the full type.
QAbstractButton* SidebarUI::plot_button() const {
    return plot_button_;
}

bool SidebarUI::overlay() const {
    return overlay_mode_->isChecked();
}

void SidebarUI::set_overlay(bool on) {
    // Qt emits the checkbox's toggled signal only if this changes its state.
    overlay_mode_->setChecked(on);
}

bool SidebarUI::run_panel_action(const QString& name) {
    auto it = panel_actions_.find(name);
    if (it == panel_actions_.end()) return false;
    // Runs a copy, so an action may replace its own entry through set_panel_action without
    // destroying the function being executed.
    auto action = it->second;
    action();
    // True means the name was found and the action returned; it says nothing about the action's
    // outcome.
    return true;
}

// The action must be callable: an empty std::function would still be found by name, and invoking
// it throws std::bad_function_call.
void SidebarUI::set_panel_action(const QString& name, std::function<void()> action) {
    panel_actions_[name] = std::move(action);
}

}  // namespace vx

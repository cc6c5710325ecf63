#include "ui/sidebar_ui.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/menu_ui.h"

namespace vx {

const LabelTable LINE_STYLES = {
    {"Contínua   ────", "-"},   {"Tracejada  ─ ─ ─", "--"},     {"Pontilhada ·····", ":"},
    {"Traço-Ponto ─·─·", "-."}, {"Sem linha (pontos)", "None"},
};

const LabelTable MARKERS = {
    {"Nenhum", "None"},   {"Círculo  ●", "o"}, {"Quadrado ■", "s"}, {"Triângulo ▲", "^"},
    {"Triângulo ▼", "v"}, {"Diamante ◆", "D"}, {"Cruz     +", "+"}, {"X        ✕", "x"},
    {"Estrela  ★", "*"},  {"Ponto    •", "."},
};

const QStringList CMAPS = {"viridis", "plasma",   "inferno",  "magma",    "cividis",
                           "hot",     "coolwarm", "RdBu",     "seismic",  "YlOrRd",
                           "Blues",   "Greens",   "Spectral", "twilight", "hsv",
                           "jet",     "turbo",    "rainbow",  "gnuplot2", "cubehelix"};

const QStringList PALETTE_COLORS = {
    "#2980b9", "#e74c3c", "#27ae60",  "#e67e22", "#8e44ad", "#16a085",   "#d35400", "#2c3e50",
    "#c0392b", "#1abc9c", "#f39c12",  "#7f8c8d", "#3498db", "#e91e63",   "#009688", "#ff5722",
    "#795548", "#607d8b", "#9c27b0",  "#4caf50", "black",   "white",     "gray",    "navy",
    "crimson", "teal",    "gold",     "salmon",  "orchid",  "turquoise", "coral",   "olive",
    "maroon",  "indigo",  "darkcyan", "lime",    "sienna",  "tomato",    "skyblue", "peru"};

const QStringList LEGEND_POSITIONS = {"best",         "upper right",  "upper left",  "lower left",
                                      "lower right",  "right",        "center left", "center right",
                                      "lower center", "upper center", "center"};

const QStringList FIT_MODELS = {
    "Nenhum",
    "Ajuste Inteligente (IA)",
    "Automático (Melhor Ajuste)",
    "── Polinomiais ──────────",
    "Linear",
    "Quadrático",
    "Cúbico",
    "Quártico",
    "── Exponenciais ─────────",
    "Exp. Decaimento",
    "Exp. Crescimento",
    "Duplo Exponencial",
    "Exp. Esticada (KWW)",
    "── Gaussianas ───────────",
    "Gaussiano",
    "Duplo Gaussiano",
    "Log-Normal",
    "── Lorentzianas ─────────",
    "Lorentziano",
    "Duplo Lorentziano",
    "Pseudo-Voigt",
    "── Oscilações ───────────",
    "Senoidal",
    "Oscilação Amortecida",
    "── Lente Térmica ────────",
    "Lente Térmica (Shen)",
    "Lente Térmica + Offset",
    "Lente Térmica (Shen Completo)",
    "── Especiais ────────────",
    "Lei de Potência",
    "Sigmoide",
    "Tangente Hiperbólica",
    "Função Erro (Erf)",
    "Fano",
    "Hill (Cooperatividade)",
    "Hipérbole (Michaelis)",
};

const QStringList NORM_TYPES = {"Nenhuma", "Pico  (÷ Máximo)", "Área  (÷ Integral)",
                                "Min-Max  ([0, 1])", "Z-Score  (μ=0, σ=1)"};

const QStringList BASELINE_METHODS = {"Linear  (ponto a ponto)", "Polinomial Grau 3",
                                      "ALS  (Asymmetric Least Squares)", "Mínimo Local"};

const QStringList AXIS_3D_STYLES = {"Cubo Completo", "Estética Wigner", "Invisível"};

void pack(QWidget* parent, QWidget* w, int left, int top, int right, int bottom) {
    auto* box = qobject_cast<QBoxLayout*>(parent->layout());
    auto* holder = new QHBoxLayout();
    holder->setContentsMargins(left, top, right, bottom);
    holder->setSpacing(0);
    holder->addWidget(w);
    box->addLayout(holder);
}

QFrame* _section_header(QWidget* parent, const QString& text, const QString& color,
                        const QString& icon) {
    auto* frame = new QFrame(parent);
    frame->setObjectName("section_header");
    frame->setStyleSheet(
        QString("QFrame#section_header { background-color: %1; border-radius: 6px; }")
            .arg(_DARK_BG));
    auto* lay = new QHBoxLayout(frame);
    lay->setContentsMargins(10, 5, 10, 5);
    QLabel* label = make_label(frame, icon.isEmpty() ? text : icon + "  " + text, 12, true, color);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lay->addWidget(label);
    pack(parent, frame, 6, 12, 6, 4);
    return frame;
}

SliderRow* _slider_row(QWidget* parent, const QString& label, double low, double high, int steps,
                       double initial, const QString& unit, SliderRow::Formatter formatter) {
    auto* row = new SliderRow(parent, label, low, high, steps, initial, unit, std::move(formatter));
    qobject_cast<QBoxLayout*>(parent->layout())->addWidget(row);
    return row;
}

QFrame* _sep(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background-color: %1; border: none;").arg(_GRAY_SEP));
    pack(parent, line, 8, 6, 8, 6);
    return line;
}

// A tab page: a vertical stack of sections that keeps its natural height.
static QWidget* make_page(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 6);
    lay->setSpacing(0);
    return page;
}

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

    _build_graph_tab_experimental(tab_graph);
    _build_graph_tab(tab_graph);
    _build_style_tab(tab_style);
    _build_advanced_tab(tab_advanced);
    _build_file_tab(tab_file);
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

bool SidebarUI::run_panel_action(const QString& name) {
    auto it = panel_actions.find(name);
    if (it == panel_actions.end()) return false;
    auto action = it->second;
    action();
    return true;
}

void SidebarUI::_append_color(const QString& color) {
    if (!curve_colors_entry) return;
    QString text = curve_colors_entry->text().trimmed();
    if (!text.isEmpty() && !text.endsWith(',')) text += ", ";
    curve_colors_entry->setText(text + color);
}

void SidebarUI::_pick_exp_color() {
    if (!exp_color_entry) return;
    auto color = app_parent_->dialogs().choose_color(this, "Cor da Curva Experimental",
                                                     exp_color_entry->text().trimmed());
    if (color) exp_color_entry->setText(*color);
}

}  // namespace vx

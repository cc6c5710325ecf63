/*
 * Holds the choice tables of the panel's selectors and the helpers that stack controls down a
 * page. The helpers append to the parent's layout, so the order of calls is the order on screen,
 * and that layout must exist before the first call. Headers and separators go through pack, which
 * supplies their outer margins, while slider rows are added directly. The sections look up initial
 * choices by their text, so a changed entry must be changed there too.
 */
#include "ui/panel/panel_widgets.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/model_names.h"

namespace vx {

// The spaces and line-drawing characters belong to the label, so a lookup by label needs the exact
// text.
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

// Hex codes and colour names are mixed. The Style section makes one swatch per entry, eight to a
// row, so these 40 fill five rows.
const QStringList PALETTE_COLORS = {
    "#2980b9", "#e74c3c", "#27ae60",  "#e67e22", "#8e44ad", "#16a085",   "#d35400", "#2c3e50",
    "#c0392b", "#1abc9c", "#f39c12",  "#7f8c8d", "#3498db", "#e91e63",   "#009688", "#ff5722",
    "#795548", "#607d8b", "#9c27b0",  "#4caf50", "black",   "white",     "gray",    "navy",
    "crimson", "teal",    "gold",     "salmon",  "orchid",  "turquoise", "coral",   "olive",
    "maroon",  "indigo",  "darkcyan", "lime",    "sienna",  "tomato",    "skyblue", "peru"};

const QStringList LEGEND_POSITIONS = {"best",         "upper right",  "upper left",  "lower left",
                                      "lower right",  "right",        "center left", "center right",
                                      "lower center", "upper center", "center"};

// The rows drawn with dashes are group headings kept as ordinary strings, so they take up indices
// too: "Linear" is at 4, after three special choices and one heading.
const QStringList FIT_MODELS = {
    model_names::kNoFit,
    model_names::kSmartFit,
    model_names::kBestFit,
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
    model_names::kShen,
    model_names::kShenOffset,
    model_names::kShenFull,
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

// The position is the meaning here: RamanSection::settings() reports the index, so "Baseline
// manual" is 2 and "Linear ajustada" is 4. Reordering changes what a stored or compared index
// stands for. The "none" entry must stay first, because 0 is also the result for an unknown text.
const QStringList RAMAN_BASELINES = {
    "Nenhuma (dados brutos)", "Corrigida (aba Análise)", "Baseline manual", "Constante ajustada",
    "Linear ajustada",        "Quadrática ajustada",     "Cúbica ajustada",
};

const QStringList AXIS_3D_STYLES = {"Cubo Completo", "Estética Wigner", "Invisível"};

// Display text only; editing a line here binds no key. The spaces line up the arrows in a
// fixed-width font, once for the keys and once for the mouse gestures.
const QStringList SHORTCUT_LINES = {
    "Ctrl+G   →  Gerar gráfico",
    "Ctrl+A   →  Adicionar curva (overlay)",
    "Ctrl+M   →  Mosaico (expandir/gerar)",
    "Ctrl+S   →  Salvar rápido",
    "Ctrl+O   →  Abrir projeto",
    "Ctrl+P   →  Exportar PNG",
    "Ctrl+E   →  Exportar PDF",
    "Ctrl+T   →  Caixa de texto",
    "Ctrl+R   →  Seta",
    "Ctrl+L   →  Limpar tela",
    "Esc      →  Menu principal",
    "2×clique na curva  →  Mover curva",
    "Arrastar seta      →  Mover seta",
};

// A box layout takes no margins for a single widget, so w gets a one-item layout of its own that
// carries them. The parent must already have a box layout, as the result of the cast is used
// directly.
void pack(QWidget* parent, QWidget* w, int left, int top, int right, int bottom) {
    auto* box = qobject_cast<QBoxLayout*>(parent->layout());
    auto* holder = new QHBoxLayout();
    holder->setContentsMargins(left, top, right, bottom);
    holder->setSpacing(0);
    holder->addWidget(w);
    box->addLayout(holder);
}

// The row joins the page's layout while still empty, so controls the caller adds afterwards become
// children of the page. The page needs a vertical box layout.
QHBoxLayout* add_row(QWidget* page, int left, int top, int right, int bottom) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(left, top, right, bottom);
    row->setSpacing(6);
    qobject_cast<QVBoxLayout*>(page->layout())->addLayout(row);
    return row;
}

QFrame* _section_header(QWidget* parent, const QString& text, const QString& color,
                        const QString& icon) {
    auto* frame = new QFrame(parent);
    // The name limits the style to this frame. QLabel derives from QFrame, so a plain QFrame rule
    // would also give the title label the background and corners.
    frame->setObjectName("section_header");
    frame->setStyleSheet(
        QString("QFrame#section_header { background-color: %1; border-radius: 6px; }")
            .arg(_DARK_BG));
    auto* lay = new QHBoxLayout(frame);
    lay->setContentsMargins(10, 5, 10, 5);
    QLabel* label = make_label(frame, icon.isEmpty() ? text : icon + "  " + text, 12, true, color);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lay->addWidget(label);
    // The larger gap above than below ties the header to the controls that follow it.
    pack(parent, frame, 6, 12, 6, 4);
    return frame;
}

SliderRow* _slider_row(QWidget* parent, const QString& label, double low, double high, int steps,
                       double initial, const QString& unit, SliderRow::Formatter formatter) {
    auto* row = new SliderRow(parent, label, low, high, steps, initial, unit, std::move(formatter));
    // No pack here: SliderRow sets its own inner margins, and more around it would indent it
    // twice.
    qobject_cast<QBoxLayout*>(parent->layout())->addWidget(row);
    return row;
}

QFrame* _sep(QWidget* parent) {
    auto* line = new QFrame(parent);
    // The line is simply a coloured frame one pixel high; with the margins below it takes 13
    // pixels of height.
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background-color: %1; border: none;").arg(_GRAY_SEP));
    pack(parent, line, 8, 6, 8, 6);
    return line;
}

}  // namespace vx

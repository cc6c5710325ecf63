/*
 * Builds the Style tab and the 3D controls, and reads them back as plain settings structures. Each
 * constructor adds its controls from top to bottom and gives the inputs object names, which serve
 * as their keys elsewhere, so renaming one breaks lookups by the old name. settings() copies the
 * current state of the controls on each call, and nothing is cached between calls. Two methods
 * work the other way and change the tab: one extends the colour list, the other replaces the
 * placeholders of the axis titles.
 */
#include "ui/panel/style_section.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panel/panel_widgets.h"

namespace vx {

// The tab must already have a vertical box layout, because the helpers and the rows added by hand
// all append to it. The controls belong to the tab and the section only points to them, so the tab
// must outlive any use of the section.
StyleSection::StyleSection(QObject* owner, QWidget* tab) : QObject(owner) {
    _section_header(tab, "Títulos e Rótulos", _ACCENT, "🏷");
    // Puts a caption above an empty entry and returns the entry. The caption has no bottom margin,
    // which keeps it close to its own field.
    auto labelled = [&](const QString& label, const QString& hint, const char* name) {
        pack(tab, make_label(tab, label + ":", 11), 12, 4, 12, 0);
        QLineEdit* e = named(make_entry(tab, hint, QString(), ui_font(11)), name);
        pack(tab, e, 12, 2, 12, 2);
        return e;
    };
    title_ = labelled("Título do gráfico", "Título", "title_entry");
    xlabel_ = labelled("Eixo X", "Rótulo X", "xlabel_entry");
    ylabel_ = labelled("Eixo Y", "Rótulo Y", "ylabel_entry");
    zlabel_ = labelled("Eixo Z (3D)", "Rótulo Z", "zlabel_entry");

    _section_header(tab, "Fonte e Linha", _GREEN, "✒");
    // 28 steps over 8 to 36 make one point per step, so 14 is step 6 and whole_with loses nothing
    // by rounding.
    font_size_ =
        named(_slider_row(tab, "Tamanho da Fonte", 8, 36, 28, 14, QString(), whole_with(" pt")),
              "font_size_slider");
    // One step is 7.5 / 31, about 0.24. The initial 2.0 falls between two steps: the slider stands
    // on step 6, so value() gives about 1.95 while the label reads "2.0 px".
    linewidth_ =
        named(_slider_row(tab, "Espessura da Linha", 0.5, 8, 31, 2.0, " px"), "linewidth_slider");

    _section_header(tab, "Cores das Curvas 2D", _ORANGE, "🎨");
    pack(tab,
         make_hint(tab,
                   "Cores separadas por vírgula (nome ou #hex).\n"
                   "Deixe vazio para usar a paleta automática.\n"
                   "Ex: #2980b9, #e74c3c, green"),
         12, 2, 12, 2);
    // One free text holds the whole list; the swatches below only append to it, so typing and
    // clicking can be mixed.
    curve_colors_ = named(make_entry(tab, "blue, red, green …", QString(), mono_font(11)),
                          "curve_colors_entry");
    pack(tab, curve_colors_, 12, 2, 12, 4);
    pack(tab, make_label(tab, "Clique para acrescentar à lista:", 10, false, hint_grey()), 12, 2,
         12, 2);
    auto* grid_holder = new QWidget(tab);
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    int i = 0;
    for (const QString& color : PALETTE_COLORS) {
        // A name Qt does not know gets no button. As i advances only for buttons really added, a
        // skipped entry leaves no gap in the grid.
        if (!QColor::isValidColorName(color)) continue;
        auto* b = new QPushButton(grid_holder);
        b->setFixedSize(22, 22);
        b->setToolTip(color);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid #555;"
                                 " border-radius: 3px; }"
                                 "QPushButton:hover { background-color: %1; }")
                             .arg(color));
        // The colour is captured by value, because the loop's reference is gone by the time of a
        // click.
        connect(b, &QPushButton::clicked, this, [this, color] { append_color(color); });
        // Eight to a row: button 10 lands in row 1, column 2, both counted from 0.
        grid->addWidget(b, i / 8, i % 8);
        palette_.push_back(b);
        ++i;
    }
    auto* grid_row = new QHBoxLayout();
    grid_row->setContentsMargins(12, 2, 12, 4);
    grid_row->addWidget(grid_holder);
    // The stretch takes the spare width, so the swatches stay together at the left.
    grid_row->addStretch(1);
    qobject_cast<QVBoxLayout*>(tab->layout())->addLayout(grid_row);

    _section_header(tab, "Mapa de Cores (Colormap)", _ACCENT, "🌈");
    // The box is editable, so settings() may return a colormap name that is not in CMAPS.
    cmap_ = named(make_combo(tab, CMAPS, "viridis"), "cmap_selector");
    pack(tab, cmap_, 12, 2, 12, 4);

    _section_header(tab, "Opções Visuais", _GREEN, "🖥");
    dark_mode_ = named(make_check(tab, "Modo Escuro", false), "dark_mode");
    grid_ = named(make_check(tab, "Mostrar Grade", false), "show_grid");
    box_style_ = named(make_check(tab, "Borda Completa (Box Style)", false), "box_style");
    // The boxes are created first and placed by this loop, so the order in the braces decides the
    // order on screen.
    for (QCheckBox* c : {dark_mode_, grid_, box_style_}) pack(tab, c, 12, 2, 12, 2);
    log_x_ = named(make_check(tab, "Eixo X logarítmico", false), "log_x");
    log_y_ = named(make_check(tab, "Eixo Y logarítmico", false), "log_y");
    residuals_ = named(make_check(tab, "Painel de resíduos do ajuste", false), "show_residuals");
    confidence_ =
        named(make_check(tab, "Banda de confiança de 95 % do ajuste", false), "show_confidence");
    for (QCheckBox* c : {log_x_, log_y_, residuals_, confidence_}) pack(tab, c, 12, 2, 12, 2);

    _section_header(tab, "Visibilidade dos Eixos", _ACCENT, "📊");
    // These three start ticked, unlike the visual options above, so the axis numbers show by
    // default.
    x_numbers_ = named(make_check(tab, "Mostrar números do Eixo X", true), "show_x_labels");
    y_numbers_ = named(make_check(tab, "Mostrar números do Eixo Y", true), "show_y_labels");
    z_numbers_ = named(make_check(tab, "Mostrar números do Eixo Z (3D)", true), "show_z_labels");
    for (QCheckBox* c : {x_numbers_, y_numbers_, z_numbers_}) pack(tab, c, 12, 2, 12, 2);

    _section_header(tab, "Legenda", _TEAL, "📋");
    legend_ = named(make_check(tab, "Mostrar Legenda", true), "show_legend");
    pack(tab, legend_, 12, 2, 12, 2);
    auto* pos_row = new QHBoxLayout();
    pos_row->setContentsMargins(12, 2, 12, 2);
    pos_row->addWidget(make_label(tab, "Posição:", 11));
    // Built with the tab as parent, the box has an owner before its row joins the tab's layout two
    // lines on.
    legend_position_ = named(make_combo(tab, LEGEND_POSITIONS, "best"), "legend_position");
    pos_row->addWidget(legend_position_, 1);
    qobject_cast<QVBoxLayout*>(tab->layout())->addLayout(pos_row);
    // One point per step again: 22 steps from 6 to 28, with 10 on step 4.
    legend_font_size_ =
        named(_slider_row(tab, "Fonte da Legenda", 6, 28, 22, 10, QString(), whole_with(" pt")),
              "legend_fontsize_slider");
    legend_frame_ = named(make_check(tab, "Exibir borda (frame)", true), "legend_frame_cb");
    legend_shadow_ = named(make_check(tab, "Sombra", false), "legend_shadow_cb");
    for (QCheckBox* c : {legend_frame_, legend_shadow_}) pack(tab, c, 12, 2, 12, 2);
}

// Nothing is checked or converted here. Titles, colours and the two selectors come back exactly as
// typed, empty texts included, and sliders give the value of the step they stand on, not the
// rounded text of their label.
StyleSettings StyleSection::settings() const {
    StyleSettings s;
    s.title = title_->text();
    s.xlabel = xlabel_->text();
    s.ylabel = ylabel_->text();
    s.zlabel = zlabel_->text();
    s.font_size = font_size_->value();
    s.linewidth = linewidth_->value();
    s.curve_colors = curve_colors_->text();
    s.cmap = cmap_->currentText();
    s.dark_mode = dark_mode_->isChecked();
    s.grid = grid_->isChecked();
    s.box_style = box_style_->isChecked();
    s.log_x = log_x_->isChecked();
    s.log_y = log_y_->isChecked();
    s.residuals = residuals_->isChecked();
    s.confidence = confidence_->isChecked();
    s.x_numbers = x_numbers_->isChecked();
    s.y_numbers = y_numbers_->isChecked();
    s.z_numbers = z_numbers_->isChecked();
    s.legend = legend_->isChecked();
    s.legend_position = legend_position_->currentText();
    s.legend_font_size = legend_font_size_->value();
    s.legend_frame = legend_frame_->isChecked();
    s.legend_shadow = legend_shadow_->isChecked();
    return s;
}

// Adds a separator only where one is needed. An empty list becomes "red", "blue" becomes "blue,
// red", and "blue, " is trimmed to "blue," and becomes "blue,red". The same colour may be added
// more than once, which gives several curves that colour.
void StyleSection::append_color(const QString& color) {
    QString text = curve_colors_->text().trimmed();
    if (!text.isEmpty() && !text.endsWith(',')) text += ", ";
    curve_colors_->setText(text + color);
}

// Shows the given headers as placeholders of the X and Y titles. Only the placeholder changes, so
// an untouched field still reads as empty in settings() and a typed title is kept.
void StyleSection::hint_axis_labels(const QString& x_header, const QString& y_header) {
    auto hint = [](QLineEdit* e, const QString& header) {
        // The first call saves the original placeholder on the widget itself. Without the check, a
        // second call would save the previous header instead, and the original could not be
        // restored.
        if (!e->property("vx_plain_hint").isValid())
            e->setProperty("vx_plain_hint", e->placeholderText());
        // An empty header brings the saved text back, such as "Rótulo X" for the X axis.
        e->setPlaceholderText(header.isEmpty() ? e->property("vx_plain_hint").toString() : header);
    };
    hint(xlabel_, x_header);
    hint(ylabel_, y_header);
}

// Has the same needs as StyleSection: a tab with a vertical box layout that outlives the section's
// use.
View3dSection::View3dSection(QObject* owner, QWidget* tab) : QObject(owner) {
    _section_header(tab, "Controles 3D", _ACCENT, "🔷");
    auto* style_row = new QHBoxLayout();
    style_row->setContentsMargins(12, 2, 12, 2);
    style_row->addWidget(make_label(tab, "Estilo 3D:", 11));
    axis_style_ = named(make_combo(tab, AXIS_3D_STYLES, "Cubo Completo"), "axis_3d_style");
    style_row->addWidget(axis_style_, 1);
    qobject_cast<QVBoxLayout*>(tab->layout())->addLayout(style_row);
    // 70 steps over 50 to 400 make 5 points per step, so the initial 200 is step 30.
    resolution_ = named(
        _slider_row(tab, "Resolução da Malha", 50, 400, 70, 200, QString(), whole_with(" pts")),
        "resolution_slider");
    // Steps of 0.05, which two decimals show exactly; 0.9 is step 18, and 0.85 in the next slider
    // is step 17.
    alpha_ = named(
        _slider_row(tab, "Transparência Superfície", 0.0, 1.0, 20, 0.9, QString(), decimals(2)),
        "alpha_slider");
    alpha_floor_ =
        named(_slider_row(tab, "Transparência do Piso", 0.0, 1.0, 20, 0.85, QString(), decimals(2)),
              "alpha_floor_slider");
    // The historical default azimuth 250° lies outside the slider's range; the same view angle
    // within it is -110°, and the slider wraps any angle it is given by whole turns.
    azim_ = named(_slider_row(tab, "Azimute (Rot. Horizontal)", -180, 180, 360, -110, QString(),
                              whole_with("°")),
                  "azim_slider");
    // Set after construction, so it applies to later set_value() calls; the initial angle has to
    // lie in the range by itself. A later 250 loses one turn and becomes -110, step 70, where
    // without a period it would be clamped to 180.
    azim_->set_period(360.0);
    // No period here: an elevation beyond the range is clamped, so 100 becomes 90 rather than
    // turning over.
    elev_ = named(
        _slider_row(tab, "Elevação (Rot. Vertical)", -90, 90, 180, 30, QString(), whole_with("°")),
        "elev_slider");
}

// The angles are whole degrees and the two alphas run from 0 to 1. An azimuth of -180 and one of
// 180 are the same view, but they come back as different numbers.
View3dSettings View3dSection::settings() const {
    View3dSettings v;
    v.axis_style = axis_style_->currentText();
    v.resolution = resolution_->value();
    v.alpha = alpha_->value();
    v.alpha_floor = alpha_floor_->value();
    v.azim = azim_->value();
    v.elev = elev_->value();
    return v;
}

}  // namespace vx

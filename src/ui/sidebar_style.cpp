// The Style and Advanced tabs: titles, font and line, curve colours, colour map, visual options,
// axes visibility, legend, and the 3-D controls.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/sidebar_ui.h"

namespace vx {

// Builds the pages for the plot's appearance: one for titles, fonts, colours, axes and legend, the
// other for the 3-D view. Both methods add widgets from top to bottom to a page that must already
// have a QVBoxLayout, and keep the inputs in members with their starting values. Most inputs are
// left unconnected here; the palette swatches are the exception, as a click on one calls
// _append_color. The X and Y label entries made here are also the ones whose placeholders
// _sync_axis_hints changes when the columns change.
void SidebarUI::_build_style_tab(QWidget* tab) {
    _section_header(tab, "Títulos e Rótulos", _ACCENT, "🏷");
    // Packs a caption, with the colon added, above an empty entry and returns the entry, so that
    // the four text fields share one look.
    auto labelled = [&](const QString& label, const QString& hint, const char* name) {
        pack(tab, make_label(tab, label + ":", 11), 12, 4, 12, 0);
        QLineEdit* e = named(make_entry(tab, hint, QString(), ui_font(11)), name);
        pack(tab, e, 12, 2, 12, 2);
        return e;
    };
    title_entry = labelled("Título do gráfico", "Título", "title_entry");
    // The placeholders given here for X and Y are the ones _sync_axis_hints saves and restores; a
    // column header takes their place while the chosen column has one. Title and Z keep theirs.
    xlabel_entry = labelled("Eixo X", "Rótulo X", "xlabel_entry");
    ylabel_entry = labelled("Eixo Y", "Rótulo Y", "ylabel_entry");
    zlabel_entry = labelled("Eixo Z (3D)", "Rótulo Z", "zlabel_entry");

    _section_header(tab, "Fonte e Linha", _GREEN, "✒");
    // 8 to 36 in 28 steps gives 1 pt per step, in line with the whole-number readout.
    font_size_slider =
        named(_slider_row(tab, "Tamanho da Fonte", 8, 36, 28, 14, QString(), whole_with(" pt")),
              "font_size_slider");
    linewidth_slider =
        named(_slider_row(tab, "Espessura da Linha", 0.5, 8, 31, 2.0, " px"), "linewidth_slider");

    _section_header(tab, "Cores das Curvas 2D", _ORANGE, "🎨");
    pack(tab,
         make_hint(tab,
                   "Cores separadas por vírgula (nome ou #hex).\n"
                   "Deixe vazio para usar a paleta automática.\n"
                   "Ex: #2980b9, #e74c3c, green"),
         12, 2, 12, 2);
    curve_colors_entry = named(make_entry(tab, "blue, red, green …", QString(), mono_font(11)),
                               "curve_colors_entry");
    pack(tab, curve_colors_entry, 12, 2, 12, 4);
    pack(tab, make_label(tab, "Clique para acrescentar à lista:", 10, false, hint_grey()), 12, 2,
         12, 2);
    auto* grid_holder = new QWidget(tab);
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    int i = 0;
    for (const QString& color : PALETTE_COLORS) {
        // A name Qt cannot read as a colour gets no button. i advances only for buttons really
        // made, so a skipped name leaves no gap in the grid.
        if (!QColor::isValidColorName(color)) continue;
        auto* b = new QPushButton(grid_holder);
        b->setFixedSize(22, 22);
        b->setToolTip(color);
        b->setCursor(Qt::PointingHandCursor);
        // The single arg() replaces both %1, so the swatch keeps its own colour under the pointer.
        b->setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid #555;"
                                 " border-radius: 3px; }"
                                 "QPushButton:hover { background-color: %1; }")
                             .arg(color));
        // color is captured by value: each button keeps its own copy of the string, independent of
        // the loop variable.
        connect(b, &QPushButton::clicked, this, [this, color] { _append_color(color); });
        // Eight swatches per row: the button with i = 10 goes to row 1, column 2, both counted
        // from 0.
        grid->addWidget(b, i / 8, i % 8);
        // The list holds plain pointers; the buttons belong to grid_holder and are deleted with
        // it.
        palette_buttons.push_back(b);
        ++i;
    }
    auto* grid_row = new QHBoxLayout();
    grid_row->setContentsMargins(12, 2, 12, 4);
    grid_row->addWidget(grid_holder);
    // The stretch takes up the spare width, so the swatches stay together at the left edge.
    grid_row->addStretch(1);
    qobject_cast<QVBoxLayout*>(tab->layout())->addLayout(grid_row);

    _section_header(tab, "Mapa de Cores (Colormap)", _ACCENT, "🌈");
    cmap_selector = named(make_combo(tab, CMAPS, "viridis"), "cmap_selector");
    pack(tab, cmap_selector, 12, 2, 12, 4);

    _section_header(tab, "Opções Visuais", _GREEN, "🖥");
    dark_mode = named(make_check(tab, "Modo Escuro", false), "dark_mode");
    show_grid = named(make_check(tab, "Mostrar Grade", false), "show_grid");
    box_style = named(make_check(tab, "Borda Completa (Box Style)", false), "box_style");
    // The order in this list, not the order of creation above, sets the order on the page; a check
    // box left out of it would not be packed.
    for (QCheckBox* c : {dark_mode, show_grid, box_style}) pack(tab, c, 12, 2, 12, 2);
    log_x = named(make_check(tab, "Eixo X logarítmico", false), "log_x");
    log_y = named(make_check(tab, "Eixo Y logarítmico", false), "log_y");
    show_residuals =
        named(make_check(tab, "Painel de resíduos do ajuste", false), "show_residuals");
    show_confidence =
        named(make_check(tab, "Banda de confiança de 95 % do ajuste", false), "show_confidence");
    for (QCheckBox* c : {log_x, log_y, show_residuals, show_confidence})
        pack(tab, c, 12, 2, 12, 2);

    _section_header(tab, "Visibilidade dos Eixos", _ACCENT, "📊");
    // The axis numbers start switched on, unlike the visual options above, which start off.
    show_x_labels = named(make_check(tab, "Mostrar números do Eixo X", true), "show_x_labels");
    show_y_labels = named(make_check(tab, "Mostrar números do Eixo Y", true), "show_y_labels");
    show_z_labels = named(make_check(tab, "Mostrar números do Eixo Z (3D)", true), "show_z_labels");
    for (QCheckBox* c : {show_x_labels, show_y_labels, show_z_labels}) pack(tab, c, 12, 2, 12, 2);

    _section_header(tab, "Legenda", _TEAL, "📋");
    show_legend = named(make_check(tab, "Mostrar Legenda", true), "show_legend");
    pack(tab, show_legend, 12, 2, 12, 2);
    auto* pos_row = new QHBoxLayout();
    pos_row->setContentsMargins(12, 2, 12, 2);
    pos_row->addWidget(make_label(tab, "Posição:", 11));
    // The position starts at "best", passed as text, so it should be kept in step with the entries
    // of LEGEND_POSITIONS.
    legend_position = named(make_combo(tab, LEGEND_POSITIONS, "best"), "legend_position");
    pos_row->addWidget(legend_position, 1);
    qobject_cast<QVBoxLayout*>(tab->layout())->addLayout(pos_row);
    legend_fontsize_slider =
        named(_slider_row(tab, "Fonte da Legenda", 6, 28, 22, 10, QString(), whole_with(" pt")),
              "legend_fontsize_slider");
    legend_frame_cb = named(make_check(tab, "Exibir borda (frame)", true), "legend_frame_cb");
    legend_shadow_cb = named(make_check(tab, "Sombra", false), "legend_shadow_cb");
    for (QCheckBox* c : {legend_frame_cb, legend_shadow_cb}) pack(tab, c, 12, 2, 12, 2);
}

// Creates the controls of the 3-D view: axis style, mesh resolution, the two surface and floor
// sliders, and the two viewing angles. Only the azimuth slider needs a further call after it is
// made.
void SidebarUI::_build_advanced_tab(QWidget* tab) {
    _section_header(tab, "Controles 3D", _ACCENT, "🔷");
    auto* style_row = new QHBoxLayout();
    style_row->setContentsMargins(12, 2, 12, 2);
    style_row->addWidget(make_label(tab, "Estilo 3D:", 11));
    axis_3d_style = named(make_combo(tab, AXIS_3D_STYLES, "Cubo Completo"), "axis_3d_style");
    style_row->addWidget(axis_3d_style, 1);
    qobject_cast<QVBoxLayout*>(tab->layout())->addLayout(style_row);
    // 50 to 400 in 70 steps moves 5 points at a time, and the start of 200 falls on a step: 50 +
    // 30 × 5.
    resolution_slider = named(
        _slider_row(tab, "Resolução da Malha", 50, 400, 70, 200, QString(), whole_with(" pts")),
        "resolution_slider");
    // 0 to 1 in 20 steps moves by 0.05, so the readout needs two decimals to tell 0.85 from 0.90.
    alpha_slider = named(
        _slider_row(tab, "Transparência Superfície", 0.0, 1.0, 20, 0.9, QString(), decimals(2)),
        "alpha_slider");
    alpha_floor_slider =
        named(_slider_row(tab, "Transparência do Piso", 0.0, 1.0, 20, 0.85, QString(), decimals(2)),
              "alpha_floor_slider");
    // The historical default azimuth 250° lies outside the slider's range; the same view angle
    // within it is -110°, and the slider wraps any angle it is given by whole turns.
    azim_slider = named(_slider_row(tab, "Azimute (Rot. Horizontal)", -180, 180, 360, -110,
                                    QString(), whole_with("°")),
                        "azim_slider");
    // The period equals the width of the range, 180 - (-180) = 360, so every angle has an
    // equivalent on the slider: 270 becomes -90 and -200 becomes 160. Changing the range means
    // checking this value too.
    azim_slider->set_period(360.0);
    // No period here: the range spans just 180° of a full turn, so whole turns could not bring
    // every angle into it.
    elev_slider = named(
        _slider_row(tab, "Elevação (Rot. Vertical)", -90, 90, 180, 30, QString(), whole_with("°")),
        "elev_slider");
}

}  // namespace vx

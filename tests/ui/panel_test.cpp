// The control panel: tabs, defaults, slider rows, the palette, the colour chooser.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using PanelTest = Workspace;

// Gathers the titles in tab order, so a single comparison covers wording, order and number; an
// added or lost tab fails it too.
QStringList tab_titles(const QTabWidget* t) {
    QStringList r;
    for (int i = 0; i < t->count(); ++i) r << t->tabText(i);
    return r;
}

TEST_F(PanelTest, TabsAndSubTabsInOrder) {
    EXPECT_EQ(tab_titles(s().tabs()),
              QStringList({"Gráfico", "Estilo", "Avançado", "Arquivo", "Análise"}));
    EXPECT_EQ(tab_titles(s().analysis_tabs()),
              QStringList({"Ajuste", "Pré-proc", "Lente Térmica", "Raman", "Lote"}));
    EXPECT_EQ(s().plot_button()->text(), "▶  GERAR GRÁFICO  (Ctrl+G)");
    EXPECT_EQ(ctl<QCheckBox>("overlay_mode")->text(), "Sobreposição (Ctrl+A = nova curva)");
    EXPECT_FALSE(ctl<QCheckBox>("overlay_mode")->isChecked());
    EXPECT_EQ(s().mode(), "experimental");
    EXPECT_FALSE(s().mosaic().expanded());
    // The title and the banner show the version the build declares, both the same.
    EXPECT_EQ(window->windowTitle(), QString("VORNELUX v%1").arg(VX_PROJECT_VERSION));
    EXPECT_EQ(window->findChild<QLabel*>("banner_title")->text(),
              QString("⚛  VORNELUX  v%1").arg(VX_PROJECT_VERSION));
    EXPECT_EQ(window->minimumSize(), QSize(1400, 850));
}

// Compares the shown text of many kinds of widget through one table, then the check boxes grouped
// by their expected state, then the number of entries in the lists. It runs on a fresh workspace,
// so a deliberate change of a default has to be repeated here.
TEST_F(PanelTest, ControlsStartAtTheirDefaults) {
    // field name -> the text it shows at start
    const std::vector<std::pair<const char*, QString>> texts = {
        {"file_label", "Nenhum arquivo carregado"},
        {"load_data_btn", "📂  Abrir Arquivo de Dados"},
        {"col_x_selector", "--"},
        {"col_y_selector", "--"},
        {"legend_label", "Dados"},
        {"exp_line_style", "Contínua   ────"},
        {"exp_marker", "Nenhum"},
        {"exp_color_entry", ""},
        {"xmin", "-10"},
        {"xmax", "10"},
        {"ymin", "-10"},
        {"ymax", "10"},
        {"add_textbox_btn", "+ Texto  (Ctrl+T)"},
        {"add_arrow_btn", "↗ Seta  (Ctrl+R)"},
        {"cmap_selector", "viridis"},
        {"legend_position", "best"},
        {"axis_3d_style", "Cubo Completo"},
        {"fit_type", "Nenhum"},
        {"norm_type", "Nenhuma"},
        {"baseline_method", "Linear  (ponto a ponto)"},
        {"baseline_lambda", "100000"},
        {"calc_integral_btn", "∫  Calcular Área Total"},
        {"calc_integral_graph_btn", "∫  Calcular Área Total"},
    };
    for (const auto& [name, expected] : texts) {
        // Fetched as a plain QWidget because the table mixes several widget classes. The ASSERT
        // ends the test at an unknown name before the null pointer is used.
        QWidget* w = s().control<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        QString shown;
        // These classes do not derive from one another, so at most one of the casts succeeds and
        // sets the text.
        if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) shown = b->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) shown = c->currentText();
        if (auto* e = qobject_cast<QLineEdit*>(w)) shown = e->text();
        EXPECT_EQ(shown, expected) << name;
    }
    EXPECT_EQ(ctl<QPlainTextEdit>("params_box")->toPlainText(), "BOX=");
    // The check is shared by the whole list, so the object name in the message is what tells which
    // box failed.
    for (QCheckBox* c : {ctl<QCheckBox>("fix_axis_window"), ctl<QCheckBox>("apply_limits_exp"),
                         ctl<QCheckBox>("dark_mode"), ctl<QCheckBox>("show_grid"),
                         ctl<QCheckBox>("box_style"), ctl<QCheckBox>("legend_shadow_cb"),
                         ctl<QCheckBox>("apply_smooth"), ctl<QCheckBox>("show_derivative"),
                         ctl<QCheckBox>("show_integral"), ctl<QCheckBox>("apply_baseline")})
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    for (QCheckBox* c : {ctl<QCheckBox>("show_x_labels"), ctl<QCheckBox>("show_y_labels"),
                         ctl<QCheckBox>("show_z_labels"), ctl<QCheckBox>("show_legend"),
                         ctl<QCheckBox>("legend_frame_cb")})
        EXPECT_TRUE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_EQ(ctl<QComboBox>("fit_type")->count(), 36);
    EXPECT_EQ(ctl<QComboBox>("exp_line_style")->count(), 5);
    EXPECT_EQ(ctl<QComboBox>("exp_marker")->count(), 10);
    EXPECT_EQ(ctl<QComboBox>("cmap_selector")->count(), 20);
    EXPECT_EQ(ctl<QComboBox>("legend_position")->count(), 11);
}

// Needs no window, as it reads only constant tables. size() counts UTF-16 units, and the
// line-drawing dash is a single unit, so the length equals the number of characters. The table has
// 7 headings against 10 separators, so _FIT_SEPARATORS also holds entries that are not headings.
TEST(PanelTables, GroupHeadingsAreTwentyFiveCharacters) {
    int headings = 0;
    for (const QString& m : FIT_MODELS) {
        if (!m.startsWith("──")) continue;
        ++headings;
        EXPECT_EQ(m.size(), 25) << m.toStdString();
        EXPECT_TRUE(_FIT_SEPARATORS.contains(m)) << m.toStdString();
    }
    EXPECT_EQ(headings, 7);
    EXPECT_EQ(_FIT_SEPARATORS.size(), 10);
}

// The slider's value is its grid point; the label shows the default as given until moved.
TEST_F(PanelTest, SliderRowsSnapAndLabel) {
    struct Case {
        SliderRow* row;
        double value;
        QString label;
    };
    // The line width shows the difference between value and label. Its grid starts at 0.5 and has
    // 31 steps of 7.5 / 31, about 0.242. The default 2.0 falls between two points; step 6, about
    // 1.95, is nearer than step 7, about 2.19. The value is therefore 1.95 while the label still
    // reads 2.0.
    const std::vector<Case> cases = {
        {ctl<SliderRow>("linewidth_slider"), 0.5 + 6 * 7.5 / 31, "2.0 px"},
        {ctl<SliderRow>("font_size_slider"), 14, "14 pt"},
        {ctl<SliderRow>("exp_marker_size"), 6, "6 pt"},
        {ctl<SliderRow>("alpha_slider"), 0.9, "0.90"},
        {ctl<SliderRow>("alpha_floor_slider"), 0.85, "0.85"},
        {ctl<SliderRow>("smooth_window"), 11, "11 pts"},
        {ctl<SliderRow>("resolution_slider"), 200, "200 pts"},
        {ctl<SliderRow>("legend_fontsize_slider"), 10, "10 pt"},
        {ctl<SliderRow>("elev_slider"), 30, "30°"},
        {ctl<SliderRow>("azim_slider"), -110, "-110°"},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.row->value(), c.value, 1e-12) << c.label.toStdString();
        EXPECT_EQ(c.row->value_label()->text(), c.label);
    }
    // Moving the slider shows the grid value.
    ctl<SliderRow>("linewidth_slider")->slider()->setValue(7);
    EXPECT_EQ(ctl<SliderRow>("linewidth_slider")->value_label()->text(), "2.2 px");
    // The smoothing window only takes odd values.
    ctl<SliderRow>("smooth_window")->set_value(12.2);
    EXPECT_EQ(ctl<SliderRow>("smooth_window")->value(), 13);
    // Angles outside the range are the same view turned by whole turns.
    ctl<SliderRow>("azim_slider")->set_value(250);
    EXPECT_EQ(ctl<SliderRow>("azim_slider")->value(), -110);
    EXPECT_EQ(ctl<SliderRow>("azim_slider")->value_label()->text(), "-110°");
    // This is -1330, and four whole turns added give -1330 + 1440 = 110.
    ctl<SliderRow>("azim_slider")->set_value(-250 - 3 * 360);
    EXPECT_EQ(ctl<SliderRow>("azim_slider")->value(), 110);
    // A huge angle lands somewhere on the slider at once instead of turning forever.
    for (double huge : {1e300, -1e300, 1e17}) {
        ctl<SliderRow>("azim_slider")->set_value(huge);
        EXPECT_GE(ctl<SliderRow>("azim_slider")->value(), -180);
        EXPECT_LE(ctl<SliderRow>("azim_slider")->value(), 180);
    }
    // Other sliders stop at their ends.
    ctl<SliderRow>("elev_slider")->set_value(500);
    EXPECT_EQ(ctl<SliderRow>("elev_slider")->value(), 90);
}

TEST_F(PanelTest, PaletteAppendsColours) {
    ASSERT_EQ(s().style().palette_buttons().size(), 40u);
    // The indices count from zero in palette order, so reordering the colours breaks these two
    // clicks.
    s().style().palette_buttons()[23]->click();  // navy
    s().style().palette_buttons()[26]->click();  // gold
    EXPECT_EQ(ctl<QLineEdit>("curve_colors_entry")->text(), "navy, gold");
    // Once trimmed, the entry ends in a comma, so the new colour follows it directly: "red," and
    // "teal" give "red,teal". Without that comma, as with navy and gold above, ", " goes between
    // them.
    ctl<QLineEdit>("curve_colors_entry")->setText(" red, ");
    s().style().append_color("teal");
    EXPECT_EQ(ctl<QLineEdit>("curve_colors_entry")->text(), "red,teal");
}

TEST_F(PanelTest, ColourChooserFillsTheEntryOrLeavesIt) {
    // The answer is queued before the click, because the chooser is asked for it while the click
    // is handled.
    dialogs->color_answers().push_back(QString("#12ab34"));
    ctl<QPushButton>("exp_color_btn")->click();
    EXPECT_EQ(ctl<QLineEdit>("exp_color_entry")->text(), "#12ab34");
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].title, "Cor da Curva Experimental");
    // std::nullopt stands for a cancelled chooser, which must keep the earlier colour instead of
    // emptying the entry.
    dialogs->color_answers().push_back(std::nullopt);
    ctl<QPushButton>("exp_color_btn")->click();
    EXPECT_EQ(ctl<QLineEdit>("exp_color_entry")->text(), "#12ab34");
}

}  // namespace
}  // namespace vx::test

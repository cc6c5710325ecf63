// The function-panel mosaic: its section on the Graph tab and the drawing of the panels.
#include <QPlainTextEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figure/axes3d.h"
#include "figure/line.h"
#include "figure/polar_axes.h"
#include "figure/quiver.h"
#include "figure/text.h"
#include "ui/annotations/text_manager.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Types into the controls of the mosaic section, draws, and inspects the axes that result. A panel
// that fails still gets its axes and shows the error as text in them, so has_error() searches what
// texts() collects. Ranges, resolution, shared parameters and the sharing boxes are not arguments
// of draw(); a test sets them beforehand.
class MosaicTest : public Workspace {
  protected:
    // The grid size is passed as text because the boxes are editable, so a test can enter what a
    // user might type, such as "abc" or "-1".
    void draw(const QString& panels, const QString& rows = "2", const QString& cols = "2") {
        ctl<QPlainTextEdit>("mosaic_expressions")->setPlainText(panels);
        ctl<QComboBox>("mosaic_rows")->setEditText(rows);
        ctl<QComboBox>("mosaic_cols")->setEditText(cols);
        plot().draw_mosaic();
    }
    // Checks kind() before the static_cast, which is valid only for Text artists. The strings keep
    // the order of the artists, on which a caller reading front() depends.
    std::vector<std::string> texts(const fig::Axes& ax) {
        std::vector<std::string> r;
        for (const auto& a : ax.artists())
            if (a->kind() == fig::ArtistKind::Text)
                r.push_back(static_cast<const fig::Text&>(*a).text());
        return r;
    }
    bool has_error(const fig::Axes& ax) {
        // rfind() with position 0 can match only at the very start, so a note that merely contains
        // "Erro:" further on is not taken for an error.
        for (const auto& t : texts(ax))
            if (t.rfind("Erro:\n", 0) == 0) return true;
        return false;
    }
    // Saves the figure when a directory for screenshots is given.
    void shot(const char* name) {
        const QByteArray shots = qgetenv("VX_MOSAIC_SHOTS");
        // Returns before the figure is resized, so a run without the variable neither writes a
        // file nor changes the figure.
        if (shots.isEmpty()) return;
        figure().set_size_inches(14, 8.5);
        figure().save_png(QString("%1/%2.png").arg(QString::fromUtf8(shots), name), 100, false);
    }
};

// One unreadable box discards both values: "3" by "x" gives the default four panels, not some grid
// with three rows. Whole numbers out of range are limited instead, so "9" by "1" becomes six rows
// of one column.
TEST_F(MosaicTest, GridIsTwoByTwoWhenEitherBoxIsNotAWholeNumber) {
    struct Case {
        const char *rows, *cols;
        size_t panels;
    } cases[] = {{"abc", "3", 4}, {"3", "x", 4}, {"2.5", "2.5", 4}, {"", "1", 4},
                 {"3", "2", 6},   {"1", "3", 3}, {"9", "1", 6}};
    for (const Case& c : cases) {
        // The same single expression serves each grid, so the number of axes has to come from the
        // boxes and not from the lines typed.
        draw("2D:x", c.rows, c.cols);
        EXPECT_EQ(figure().axes().size(), c.panels) << c.rows << " × " << c.cols;
    }
}

TEST_F(MosaicTest, SectionStartsCollapsedAndTogglesByItsHeader) {
    EXPECT_EQ(ctl<QLabel>("_mosaic_toggle_lbl")->text(), "▶  Mosaico de Gráficos  (Ctrl+M)");
    // isHidden() reads the widget's own state, whereas isVisible() would also depend on whether
    // the tab around it is being shown.
    EXPECT_TRUE(ctl<QFrame>("_mosaic_container")->isHidden());
    EXPECT_EQ(ctl<QComboBox>("mosaic_rows")->currentText(), "2");
    EXPECT_EQ(ctl<QComboBox>("mosaic_cols")->count(), 6);
    EXPECT_EQ(ctl<QLineEdit>("mosaic_xmin")->text(), "-10");
    EXPECT_EQ(ctl<QLineEdit>("mosaic_xmax")->text(), "10");
    EXPECT_EQ(ctl<QPlainTextEdit>("mosaic_expressions")->toPlainText(),
              "# Modo experimental: use o formato\n# col_y|Título\n"
              "# ou deixe vazio para usar a coluna Y selecionada");
    EXPECT_EQ(ctl<QPushButton>("mosaic_button")->text(), "▶  GERAR  (Ctrl+M)");
    EXPECT_EQ(ctl<QPushButton>("mosaic_clear_btn")->text(), "🗑 Limpar");

    QTest::mouseClick(ctl<QLabel>("_mosaic_toggle_lbl"), Qt::LeftButton);
    EXPECT_TRUE(s().mosaic().expanded());
    EXPECT_FALSE(ctl<QFrame>("_mosaic_container")->isHidden());
    EXPECT_EQ(ctl<QLabel>("_mosaic_toggle_lbl")->text(), "▼  Mosaico de Gráficos  (Ctrl+M)");
    // Sent to the header frame itself, so the toggle has to work beside the label as well as on
    // it.
    QTest::mouseClick(ctl<QFrame>("_mosaic_header"), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(s().mosaic().expanded());
    EXPECT_TRUE(ctl<QFrame>("_mosaic_container")->isHidden());
}

// The same command acts by state: with the section collapsed it only opens it, and with the
// section open it draws. Hence the two calls.
TEST_F(MosaicTest, CtrlMOpensTheSectionThenTheButtonsDrawAndClear) {
    plot()._toggle_or_mosaic();
    EXPECT_TRUE(s().mosaic().expanded());
    EXPECT_TRUE(figure().axes().size() <= 1);  // opening draws nothing
    ctl<QPlainTextEdit>("mosaic_expressions")->setPlainText("sin(x)\ncos(x)\nx\nx**2");
    plot()._toggle_or_mosaic();
    EXPECT_EQ(figure().axes().size(), 4u);
    ctl<QPushButton>("mosaic_clear_btn")->click();
    EXPECT_TRUE(figure().axes().empty());
    ctl<QPushButton>("mosaic_button")->click();
    EXPECT_EQ(figure().axes().size(), 4u);
}

// The starting text has only lines that begin with "#", so none of them becomes a panel. Each of
// the four cells then gets the fallback "--", which cannot be calculated as an expression.
TEST_F(MosaicTest, DefaultBoxGivesFourFallbackErrorPanels) {
    // A text box is added first, so that the empty list below shows that drawing a mosaic removes
    // the boxes.
    plot().text_manager()->add_box();
    plot().draw_mosaic();
    ASSERT_EQ(figure().axes().size(), 4u);
    EXPECT_TRUE(plot().text_manager()->boxes().empty());
    for (const auto& ax : figure().axes()) {
        ASSERT_TRUE(has_error(*ax));
        EXPECT_EQ(texts(*ax).front().rfind("Erro:\nErro no cálculo 1D: ", 0), 0u);
        EXPECT_EQ(ax->title(), "--");
        // The plain title sets a failed panel apart; panels that draw have a bold one, as the
        // mixed example checks.
        EXPECT_FALSE(ax->title_props().bold);
    }
    shot("mosaic_default");
}

TEST_F(MosaicTest, MixedExampleGivesEachPanelItsAxesAndIgnoresSharing) {
    ctl<QCheckBox>("mosaic_share_x")->setChecked(true);
    ctl<QCheckBox>("mosaic_share_y")->setChecked(true);
    ctl<SliderRow>("font_size_slider")->set_value(14);
    draw(
        "2D:sin(x)|Seno\nPolar:1+cos(x)\nContourf:sin(x)*cos(y)\n"
        "3D Superfície:sin(sqrt(x**2+y**2))");
    const auto& axes = figure().axes();
    ASSERT_EQ(axes.size(), 4u);
    EXPECT_FALSE(axes[0]->is_polar() || axes[0]->is_3d());
    EXPECT_TRUE(axes[1]->is_polar());
    EXPECT_FALSE(axes[2]->is_polar() || axes[2]->is_3d());
    EXPECT_TRUE(axes[3]->is_3d());
    for (const auto& ax : axes) {
        EXPECT_FALSE(has_error(*ax)) << ax->title();
        EXPECT_TRUE(ax->title_props().bold);
        // The title takes the slider's 14 as it is, while the tick labels come out at 11.
        EXPECT_EQ(ax->title_props().fontsize, 14);
        EXPECT_EQ(ax->xaxis().labelsize, 11);
    }
    EXPECT_EQ(axes[0]->title(), "Seno");
    EXPECT_EQ(axes[0]->lines().at(0)->picker(), 8.0);
    // With the X range at its default of -10 to 10, a polar panel covers one full turn, 0 to 2π,
    // and not the X range itself.
    const auto& theta = axes[1]->lines().at(0)->xdata();
    EXPECT_NEAR(*std::min_element(theta.begin(), theta.end()), 0, 1e-12);
    EXPECT_NEAR(*std::max_element(theta.begin(), theta.end()), 2 * std::numbers::pi, 1e-9);
    shot("mosaic_mixed_2x2");
    // No sharing in a mixed mosaic.
    const auto before = axes[2]->get_xlim();
    // If x were shared, this would also move panel 2, whose lower limit must stay as read just
    // before.
    axes[0]->set_xlim(100, 200);
    EXPECT_EQ(axes[2]->get_xlim().lo, before.lo);
}

// Only x is shared, so the x change must reach panel 3 and the y change must not. Panel 3 is the
// last cell of the grid, in another row and column than panel 0, so sharing has to span the whole
// grid.
TEST_F(MosaicTest, PlainGridSharesAxesWhenAsked) {
    ctl<QCheckBox>("mosaic_share_x")->setChecked(true);
    draw("sin(x)\ncos(x)");
    ASSERT_EQ(figure().axes().size(), 4u);
    figure().axes()[0]->set_xlim(-1, 1);
    EXPECT_EQ(figure().axes()[3]->get_xlim().hi, 1);
    figure().axes()[0]->set_ylim(-5, 5);
    EXPECT_NE(figure().axes()[3]->get_ylim().hi, 5);
}

TEST_F(MosaicTest, SixBySixOfEveryPanelType) {
    // Type names with and without accents stand side by side, so both spellings must be accepted.
    // A ";" separates the curves, or the components of a field, within one panel.
    const QStringList lines = {"2D:sin(x);cos(x)|Curvas",
                               "Múltiplas Curvas 2D:x;x**2/10",
                               "Multiplas Curvas 2D:exp(-x**2)",
                               "Polar:1+cos(x)",
                               "Paramétrico:cos(3*x);sin(2*x)",
                               "Parametrico:cos(x)",
                               "Contour:x**2-y**2",
                               "Mapa de Calor:sin(x)*y",
                               "Contourf:sin(x)*cos(y)",
                               "Imshow:exp(-(x**2+y**2)/20)",
                               "3D Superfície:sin(sqrt(x**2+y**2))",
                               "3D Superficie:x*y/10",
                               "Campo Vetorial:y;-x|Rotação",
                               "Streamplot:-y;x"};
    QStringList all;
    // The 14 lines repeat over the 36 panels: 0 to 13, again in 14 to 27, and the first eight in
    // 28 to 35. Panel 10 is thus the first 3D surface and panel 12 the vector field with a title;
    // the checks below use these positions.
    for (int i = 0; i < 36; ++i) all << lines[i % lines.size()];
    ctl<SliderRow>("resolution_slider")->set_value(100);
    draw(all.join('\n'), "6", "6");
    ASSERT_EQ(figure().axes().size(), 36u);
    for (const auto& ax : figure().axes()) EXPECT_FALSE(has_error(*ax)) << ax->title();
    EXPECT_TRUE(figure().axes()[10]->is_3d());
    EXPECT_EQ(figure().axes()[12]->title(), "Rotação");
    EXPECT_EQ(figure().axes()[0]->lines().size(), 2u);
    shot("mosaic_6x6");
}

// The cases fit a side of resolution / 10 but at least 20: 400 gives 40, and 100 gives 20 rather
// than 10. The grid is square, so a side of 40 means 1600 arrows.
TEST_F(MosaicTest, FieldGridsFollowTheResolution) {
    for (const auto& [res, side] : {std::pair{200, 20}, std::pair{400, 40}, std::pair{100, 20}}) {
        ctl<SliderRow>("resolution_slider")->set_value(res);
        draw("Campo Vetorial:y", "1", "1");
        // Stays zero if the panel holds no Quiver, and the comparison then fails.
        std::size_t arrows = 0;
        for (const auto& a : figure().axes().at(0)->artists())
            if (auto q = std::dynamic_pointer_cast<fig::Quiver>(a)) arrows = q->size();
        EXPECT_EQ(arrows, std::size_t(side * side)) << res;
    }
}

// The first panel has parameters of its own (b=1) and the second has none. Both get a = 2 from the
// shared box, but the shared note appears only in the panel without its own parameters.
TEST_F(MosaicTest, ParametersAndTheirNotes) {
    ctl<QPlainTextEdit>("mosaic_params")->setPlainText("a=2\nBOX=nota compartilhada");
    draw("2D:a+x|Reta|b=1\nsin(a*x)", "1", "2");
    const auto& axes = figure().axes();
    ASSERT_EQ(axes.size(), 2u);
    const auto line = axes[0]->lines().at(0);
    // Checks points spread along the curve. y = x + 2 holds only if the shared a reached this
    // panel in spite of its own b=1.
    for (std::size_t k = 0; k < line->xdata().size(); k += 37)
        EXPECT_NEAR(line->ydata()[k], line->xdata()[k] + 2, 1e-12);
    EXPECT_EQ(axes[0]->title(), "Reta");
    const auto has_note = [&](const fig::Axes& ax) {
        for (const auto& t : texts(ax))
            if (t.find("nota compartilhada") != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(has_note(*axes[0]));
    EXPECT_TRUE(has_note(*axes[1]));
}

// The two ends of a range are taken as a pair. mosaic_xmax still holds a valid 10, yet the polar
// panel ends at 3, because "abc" in mosaic_xmin sends both ends to the Graph tab.
TEST_F(MosaicTest, RangesFallBackToTheGraphTabThenToTen) {
    ctl<QLineEdit>("mosaic_xmin")->setText("abc");
    ctl<QLineEdit>("xmin")->setText("-3");
    ctl<QLineEdit>("xmax")->setText("3");
    draw("x\nPolar:1", "1", "2");
    EXPECT_NEAR(figure().axes()[0]->lines()[0]->xdata().front(), -3, 1e-12);
    EXPECT_NEAR(figure().axes()[1]->lines()[0]->xdata().back(), 3, 1e-12);
    ctl<QLineEdit>("xmax")->setText("x");
    // Now neither pair can be read in full, so the curve ends at 10.
    draw("x", "1", "1");
    EXPECT_NEAR(figure().axes()[0]->lines()[0]->xdata().back(), 10, 1e-12);
    // Away from -10..10 a polar panel runs over the X range itself.
    ctl<QLineEdit>("mosaic_xmin")->setText("-10");
    ctl<QLineEdit>("mosaic_xmax")->setText("11");
    draw("Polar:1", "1", "1");
    // A full turn would end near 6.28, so an end at 11 tells the two polar ranges apart.
    EXPECT_NEAR(figure().axes()[0]->lines()[0]->xdata().back(), 11, 1e-12);
}

TEST_F(MosaicTest, FailingPanelsShowTheirErrorAndTheOthersDraw) {
    // Four lines for six cells. "Calor" alone is not accepted as a type, and its whole line
    // becomes the title, while "Mapa de Calor" draws. The "|" with nothing after it gives an empty
    // title and no error. "nome_fora" is an unknown name and fails in its own panel only.
    draw("Calor:x+y\nMapa de Calor:x+y\nsin(x)|\n2D:nome_fora", "9", "-1");
    const auto& axes = figure().axes();
    ASSERT_EQ(axes.size(), 6u);  // six rows of one column, as typed sizes are clamped
    EXPECT_TRUE(has_error(*axes[0]));
    EXPECT_EQ(axes[0]->title(), "Calor:x+y");
    EXPECT_FALSE(has_error(*axes[1]));
    EXPECT_FALSE(has_error(*axes[2]));
    EXPECT_EQ(axes[2]->title(), "");
    EXPECT_TRUE(has_error(*axes[3]));
    EXPECT_TRUE(has_error(*axes[4]));  // the fallback "--"
}

}  // namespace
}  // namespace vx::test

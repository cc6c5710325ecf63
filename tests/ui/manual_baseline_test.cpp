// The hand-placed baseline: marking mode, clicks and the Enter key on the canvas, "Aplicar" and
// "Limpar Pontos", with their boxes. Clicks are real mouse events on the canvas widget.
#include <QLabel>
#include <cmath>

#include "core/experimental_engine.h"
#include "ui/canvas/figure_canvas.h"
#include "workspace_fixture.h"

using namespace vx;

namespace {

// The two leading spaces belong to the text, because marking mode appends it directly to the title
// already shown. The tests compare the whole title with before + SUFFIX, so a changed space or
// dash fails them.
const QString SUFFIX = "  [clique para marcar baseline — Enter para sair]";

// A peak on a sloping background.
double spectrum(double x) {
    return 20 + 0.5 * x + 80 * std::exp(-(x - 50) * (x - 50) / 50.0);
}

// Lets the tests work in data coordinates. plot_spectrum() loads and draws the curve, start()
// enters marking mode, and click() turns a data point into a canvas pixel for a real mouse event.
// The conversion goes through the figure's first axes, so a test has to plot, or add axes of its
// own, before it clicks.
class ManualBaseline : public test::Workspace {
  protected:
    void plot_spectrum() {
        // 201 samples over 0 to 100 are 0.5 apart, so sample i lies at x = i / 2. The checks at
        // samples 20 and 180 rely on this.
        open(write_curve("spectrum.txt", 201, 0, 100, spectrum));
        s().plot_button()->click();
        // Pending layout and paint events run here, so that the pixels computed by at() come from
        // a settled canvas.
        QApplication::processEvents();
    }
    // Rounds to whole pixels, as the mouse event takes an integer position. A marked point can
    // therefore differ slightly from the one asked for, and the tests compare it with a tolerance.
    QPoint at(double x, double y) {
        const QPointF p = figure().first_axes()->to_display(x, y);
        return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
    }
    // The axes are looked up again on each call, so a click after a redraw lands on the axes now
    // shown.
    void click(double x, double y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(plot().canvas(), b, {}, at(x, y));
        QTest::qWait(5);  // keep separate clicks from reading as double-clicks
    }
    // Drops the dialogs recorded while the mode starts, so that a later messages() check sees only
    // what came afterwards.
    void start() {
        ctl<QPushButton>("manual_baseline_btn")->click();
        dialogs->clear();
    }
    QString count() { return ctl<QLabel>("manual_baseline_label")->text(); }
    std::string title() { return figure().first_axes()->title(); }
};

TEST_F(ManualBaseline, PanelSection) {
    EXPECT_EQ(count(), "0 pontos marcados");
    EXPECT_EQ(ctl<QPushButton>("manual_baseline_btn")->text(), "✏️  Modo Marcar");
    EXPECT_EQ(ctl<QPushButton>("manual_baseline_apply_btn")->text(), "✅  Aplicar");
    EXPECT_EQ(ctl<QPushButton>("manual_baseline_clear_btn")->text(), "🗑  Limpar Pontos");
}

// Without a plot the button may only warn. A handler left connected here would let later clicks
// mark points outside the mode.
TEST_F(ManualBaseline, StartNeedsAPlot) {
    ctl<QPushButton>("manual_baseline_btn")->click();
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Gere o gráfico antes de marcar o baseline."});
    EXPECT_FALSE(plot().manual_baseline().marking());
    EXPECT_FALSE(plot().manual_baseline().click_handler());
}

// Goes through one whole session: start, mark, apply, and the clear that applying ends with. The
// marker checks and the copy of the points must come before "Aplicar", which empties both lists.
TEST_F(ManualBaseline, MarkApplyAndClear) {
    plot_spectrum();
    const std::string before = title();
    ctl<QPushButton>("manual_baseline_btn")->click();
    EXPECT_EQ(messages(),
              std::vector<QString>{"Modo Baseline Manual|Clique sobre os pontos do background no "
                                   "gráfico.\nClique em '✅ Aplicar' quando terminar."});
    EXPECT_TRUE(plot().manual_baseline().marking());
    EXPECT_EQ(title(), before + SUFFIX.toStdString());
    EXPECT_DOUBLE_EQ(figure().first_axes()->title_props().fontsize, 9);
    EXPECT_EQ(figure().first_axes()->title_props().color, "red");
    dialogs->clear();

    click(10, spectrum(10));
    EXPECT_EQ(count(), "1 ponto marcado");
    // Neither a right click nor a click outside the axes marks anything.
    click(40, 40, Qt::RightButton);
    QTest::mouseClick(plot().canvas(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(count(), "1 ponto marcado");
    click(90, spectrum(90));
    EXPECT_EQ(count(), "2 pontos marcados");
    ASSERT_EQ(plot().manual_baseline().points().size(), 2u);
    EXPECT_NEAR(plot().manual_baseline().points()[0].first, 10, 0.5);
    EXPECT_NEAR(plot().manual_baseline().points()[1].second, spectrum(90), 1.0);

    ASSERT_EQ(plot().manual_baseline().markers().size(), 2u);
    // The cast gives null if the marker is not a Line2D, and the ASSERT then ends the test before
    // the pointer is used.
    auto marker = std::dynamic_pointer_cast<fig::Line2D>(plot().manual_baseline().markers()[0]);
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->marker(), fig::Marker::TriangleDown);
    EXPECT_EQ(marker->color().hex(), "#ff0000");
    EXPECT_DOUBLE_EQ(marker->markersize(), 9);
    EXPECT_DOUBLE_EQ(marker->zorder(), 200);
    EXPECT_FALSE(marker->clip_on());

    // A copy, not a reference: "Aplicar" empties the list, and the expected baseline below is
    // computed from these same points.
    const auto pts = plot().manual_baseline().points();
    ctl<QPushButton>("manual_baseline_apply_btn")->click();
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(figure().axes().size(), 1u);
    auto ax = figure().first_axes();
    EXPECT_EQ(ax->title(), "Correção de Baseline Manual");
    EXPECT_DOUBLE_EQ(ax->title_props().fontsize, 12);
    EXPECT_DOUBLE_EQ(ax->title_props().pad, 8);
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 4u);  // three curves and the zero line
    EXPECT_EQ(lines[0]->label(), "Original");
    EXPECT_EQ(lines[0]->color().hex(), "#808080");
    EXPECT_DOUBLE_EQ(lines[0]->alpha(), 0.5);
    EXPECT_EQ(lines[1]->label(), "Baseline");
    EXPECT_EQ(lines[1]->linestyle(), fig::LineStyle::Dashed);
    EXPECT_EQ(lines[1]->color().hex(), "#e74c3c");
    EXPECT_EQ(lines[2]->label(), "Corrigido");
    EXPECT_EQ(lines[2]->color().hex(), "#2980b9");
    EXPECT_EQ(lines[3]->linestyle(), fig::LineStyle::Dotted);
    // Corrected = raw Y − the line through the clicked points.
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    // Computed from the points as clicked, not from the ideal (10, 25) and (90, 65). Pixel
    // rounding is then the same on both sides, and the curves can be compared to double precision.
    const Array b = ExperimentalEngine::compute_manual_baseline(x, pts);
    // Takes samples 0, 25 and so on up to 200, which include both ends and the peak at sample 100.
    for (Eigen::Index i = 0; i < x.size(); i += 25) {
        EXPECT_DOUBLE_EQ(lines[1]->ydata()[i], b[i]);
        EXPECT_DOUBLE_EQ(lines[2]->ydata()[i], y[i] - b[i]);
    }
    // The sloping background is gone at the marked points and held constant beyond them.
    EXPECT_NEAR(lines[2]->ydata()[20], 0, 1.0);   // x = 10
    EXPECT_NEAR(lines[2]->ydata()[180], 0, 1.0);  // x = 90
    // Left of the first mark the baseline stays at that mark's height, so the corrected value at x
    // = 0 is about 20 - 25 = -5. Extending the line outwards would give 0 instead. At x = 100 it
    // is about 70 - 65 = 5.
    EXPECT_NEAR(lines[2]->ydata().front(), spectrum(0) - spectrum(10), 1.0);
    EXPECT_NEAR(lines[2]->ydata().back(), spectrum(100) - spectrum(90), 1.0);

    // "Aplicar" ends with a clear: no points, no mode, no handler.
    EXPECT_EQ(count(), "0 pontos marcados");
    EXPECT_TRUE(plot().manual_baseline().points().empty());
    EXPECT_TRUE(plot().manual_baseline().markers().empty());
    EXPECT_FALSE(plot().manual_baseline().marking());
    EXPECT_FALSE(plot().manual_baseline().click_handler());
    // One more click shows that the handler no longer acts, beyond what click_handler() reports.
    click(50, 0);
    EXPECT_EQ(count(), "0 pontos marcados");
}

TEST_F(ManualBaseline, ClearRemovesMarkersAndKeepsTheTitle) {
    plot_spectrum();
    start();
    click(20, 40);
    click(80, 70);
    // Copies the shared pointers, which keep the markers alive after the clear so that their axes
    // can still be read as null.
    auto markers = plot().manual_baseline().markers();
    ctl<QPushButton>("manual_baseline_clear_btn")->click();
    EXPECT_EQ(count(), "0 pontos marcados");
    EXPECT_TRUE(plot().manual_baseline().points().empty());
    EXPECT_FALSE(plot().manual_baseline().marking());
    for (const auto& m : markers) EXPECT_EQ(m->axes(), nullptr);
    // The suffix stays although marking has ended, so the title alone does not tell whether the
    // mode is on.
    EXPECT_NE(title().find(SUFFIX.toStdString()), std::string::npos);
    click(50, 50);
    EXPECT_TRUE(plot().manual_baseline().points().empty());
}

// The title gets the suffix twice, but a second handler would store two points for one click and
// the label would read "2 pontos marcados".
TEST_F(ManualBaseline, StartingTwiceKeepsOneHandler) {
    plot_spectrum();
    const std::string before = title();
    start();
    start();
    EXPECT_EQ(title(), before + (SUFFIX + SUFFIX).toStdString());
    click(30, 40);
    EXPECT_EQ(plot().manual_baseline().points().size(), 1u);
    EXPECT_EQ(count(), "1 ponto marcado");
}

// Enter ends only the clicking. The points and their markers stay, so "Aplicar" can still use them
// after the mode is off.
TEST_F(ManualBaseline, EnterEndsMarkingAndApplyStillUsesThePoints) {
    plot_spectrum();
    start();
    click(10, spectrum(10));
    click(90, spectrum(90));
    // Enter as the user presses it: to whichever widget has the keyboard (the canvas, since the
    // mode started).
    ASSERT_EQ(QApplication::focusWidget(), plot().canvas());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(plot().manual_baseline().marking());
    EXPECT_FALSE(plot().manual_baseline().click_handler());
    EXPECT_NE(title().find(SUFFIX.toStdString()), std::string::npos);
    click(50, 50);
    EXPECT_EQ(plot().manual_baseline().points().size(), 2u);
    EXPECT_EQ(plot().manual_baseline().markers().size(), 2u);
    ctl<QPushButton>("manual_baseline_apply_btn")->click();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(figure().first_axes()->title(), "Correção de Baseline Manual");
}

TEST_F(ManualBaseline, RedrawWhileMarkingKeepsThePoints) {
    plot_spectrum();
    start();
    click(10, spectrum(10));
    // Holding the pointer keeps the first marker alive when the redraw replaces its axes.
    auto marker = plot().manual_baseline().markers()[0];
    s().plot_button()->click();
    EXPECT_EQ(marker->axes(), nullptr);  // gone with the old axes
    EXPECT_TRUE(plot().manual_baseline().marking());
    click(90, spectrum(90));  // on the new axes
    EXPECT_EQ(count(), "2 pontos marcados");
    ctl<QPushButton>("manual_baseline_clear_btn")->click();  // the vanished marker is skipped
    // A second round of marking shows that the mode still works after a clear that met a marker
    // without axes.
    ctl<QPushButton>("manual_baseline_btn")->click();
    dialogs->clear();
    click(10, spectrum(10));
    click(90, spectrum(90));
    ctl<QPushButton>("manual_baseline_apply_btn")->click();
    EXPECT_TRUE(messages().empty());
}

TEST_F(ManualBaseline, ApplyWarningsAndErrors) {
    // Fewer than two points.
    plot_spectrum();
    start();
    click(10, 30);
    ctl<QPushButton>("manual_baseline_apply_btn")->click();
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Marque ao menos 2 pontos no gráfico."});
    // A refused "Aplicar" does not cancel the mode, so the user can go on and add the second
    // point, as the click at (90, 60) does below.
    EXPECT_TRUE(plot().manual_baseline().marking());

    // A column the table lacks: mode, points and figure stay.
    dialogs->clear();
    click(90, 60);
    // Kept to compare identity: the same axes object after the error means that the figure was not
    // rebuilt.
    const auto ax = figure().first_axes();
    ctl<QComboBox>("col_y_selector")->setEditText("Canal 9");
    ctl<QPushButton>("manual_baseline_apply_btn")->click();
    EXPECT_EQ(messages(),
              std::vector<QString>{
                  "Erro no Baseline Manual|Colunas inválidas ou arquivo não carregado."});
    EXPECT_TRUE(plot().manual_baseline().marking());
    EXPECT_EQ(plot().manual_baseline().points().size(), 2u);
    EXPECT_EQ(figure().first_axes(), ax);
}

// Axes made by hand allow marking with no file loaded, so two valid points exist and the absent
// file is what stops "Aplicar". The limits of 0 to 10 place both clicks inside the axes.
TEST_F(ManualBaseline, ApplyWithoutFile) {
    auto ax = figure().add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    plot().canvas()->draw();
    start();
    click(2, 2);
    click(8, 3);
    ctl<QPushButton>("manual_baseline_apply_btn")->click();
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Nenhum arquivo carregado."});
    EXPECT_EQ(plot().manual_baseline().points().size(), 2u);
}

}  // namespace

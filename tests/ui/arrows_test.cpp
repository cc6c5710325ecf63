// Arrows over the plot: two-click placing, dragging, editing with real mouse events on the
// canvas, the editor dialog, 3-D axes, and the arrows' life across redraws and clearing.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cmath>

#include "figure/arrow.h"
#include "figure/axes.h"
#include "figure/axes3d.h"
#include "figure/text.h"
#include "ui/annotations/arrow_editor.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/panel/slider_row.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Drives the arrow tool through synthetic key and mouse events on the canvas, then compares three
// views of the result: the manager's records, the shapes drawn on the axes and the editor dialog.
// The helpers turn data points into pixels, so a test can speak in plot coordinates while the
// canvas receives ordinary clicks. The manager's state runs from 0 (idle) to 1 (waiting for the
// origin) to 2 (waiting for the destination) and back to 0. Apart from the check of the
// missing-plot warning, a plot must exist before the tool is armed, because the helpers
// dereference the last axes.
class Arrows : public Workspace {
  protected:
    ArrowManager& am() { return *plot().arrow_manager(); }
    fig::Axes& ax() { return *figure().last_axes(); }
    // Rounds to a whole pixel, so a click lands near the requested data point and not exactly on
    // it. Hence the tolerances of 0.05 wherever a test compares with the nominal coordinates.
    QPoint at(double x, double y) { return ax().to_display(x, y).toPoint(); }
    // The data point the canvas reports for the pixel nearest (x, y).
    QPointF data_at(double x, double y) { return *ax().to_data(QPointF(at(x, y))); }
    void ctrl(Qt::Key k) { QTest::keyClick(plot().canvas(), k, Qt::ControlModifier); }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(plot().canvas(), b, {}, p);
        QTest::qWait(5);  // separate clicks, not a double-click
    }
    void move(QPoint p) { QTest::mouseMove(plot().canvas(), p); }
    // Ctrl+R, then origin and destination clicks at data points.
    ArrowData& place(double x1, double y1, double x2, double y2) {
        // Expects an idle tool: the shortcut arms it, the first click fixes the origin and the
        // second ends the drawing in state 0.
        ctrl(Qt::Key_R);
        click(at(x1, y1));
        // Moves the pointer between the clicks, so the arrow passes through its pointer-following
        // step as it would for a user.
        move(at((x1 + x2) / 2, y2));
        click(at(x2, y2));
        settle();
        // The list holds pointers, so this reference stays valid when further arrows are added,
        // but only while something still owns the record.
        return *am().arrows().back();
    }
    // Finds the dialog by type among the top-level windows, since the canvas opens it itself and
    // hands nothing back. The visibility test keeps a closed dialog that still exists from being
    // taken for an open one. Returns null when no editor is showing.
    static ArrowEditor* open_editor() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<ArrowEditor*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
    // Counts drawn shapes, not records. A redraw that left the old shape behind would give 2 here
    // while the manager still listed one arrow.
    std::size_t arrows_on_axes() {
        std::size_t n = 0;
        for (const auto& a : ax().artists()) n += a->kind() == fig::ArtistKind::Arrow;
        return n;
    }
};

TEST_F(Arrows, CtrlRNeedsAPlotThenTwoClicksPlaceADefaultArrow) {
    // Without a plot the shortcut must only warn and leave the tool idle, so that a later click
    // cannot start an arrow.
    ctrl(Qt::Key_R);
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Gere um gráfico primeiro."});
    EXPECT_EQ(am().state(), 0);

    plot_line();
    ctl<QPushButton>("add_arrow_btn")->click();
    EXPECT_EQ(am().state(), 1);
    // Outside every axes, and with the right button, the tool keeps waiting.
    click(QPoint(3, 3));
    click(at(5, 5), Qt::RightButton);
    EXPECT_EQ(am().state(), 1);
    EXPECT_TRUE(am().arrows().empty());

    click(at(1, 2));
    EXPECT_EQ(am().state(), 2);
    // The record enters the list at the first click, before the arrow has a destination.
    ASSERT_EQ(am().arrows().size(), 1u);
    ArrowData& a = *am().arrows()[0];
    EXPECT_EQ(am().current_arrow().get(), &a);
    EXPECT_DOUBLE_EQ(a.x1, a.x2);  // zero length at first
    // The destination follows the pointer; stray clicks do not end the drawing.
    move(at(3, 7));
    EXPECT_NEAR(a.x2, 3, 0.05);
    // The drawn shape is compared with the record as well, because moving the pointer has to
    // update both.
    EXPECT_NEAR(a.artist->x2(), a.x2, 1e-12);
    click(QPoint(3, 3));
    EXPECT_EQ(am().state(), 2);
    click(at(4, 6));
    EXPECT_EQ(am().state(), 0);
    EXPECT_FALSE(am().current_arrow());

    // The expected ends come from the same rounded pixels that were clicked, which allows an exact
    // comparison. The looser checks further down tie them to the nominal points (1, 2) and (4, 6).
    const QPointF o = data_at(1, 2), d = data_at(4, 6);
    EXPECT_DOUBLE_EQ(a.x1, o.x());
    EXPECT_DOUBLE_EQ(a.y1, o.y());
    EXPECT_DOUBLE_EQ(a.x2, d.x());
    EXPECT_DOUBLE_EQ(a.y2, d.y());
    EXPECT_NEAR(a.x1, 1, 0.05);
    EXPECT_NEAR(a.y2, 6, 0.05);
    EXPECT_EQ(a.color, "darkred");
    EXPECT_DOUBLE_EQ(a.linewidth, 2.0);
    EXPECT_EQ(a.arrowstyle, "-|>");
    EXPECT_DOUBLE_EQ(a.mutation, 20);
    EXPECT_TRUE(a.label.isEmpty());
    EXPECT_FALSE(a.text_artist);
    ASSERT_TRUE(a.artist);
    const fig::Arrow& shape = *a.artist;
    // On 2-D axes the shape is held in data coordinates, so it can follow a change of limits
    // without being recalculated.
    EXPECT_EQ(shape.coords(), fig::Coords::Data);
    EXPECT_DOUBLE_EQ(shape.x2(), a.x2);
    EXPECT_DOUBLE_EQ(shape.y1(), a.y1);
    EXPECT_EQ(shape.arrowstyle(), "-|>");
    EXPECT_DOUBLE_EQ(shape.mutation_scale(), 20);
    EXPECT_DOUBLE_EQ(shape.linewidth(), 2.0);
    EXPECT_DOUBLE_EQ(shape.zorder(), 300);
    EXPECT_EQ(shape.color().hex(), "#8b0000");
    // The pointer moves and stray clicks above must not have left extra shapes behind.
    EXPECT_EQ(arrows_on_axes(), 1u);
}

// Arming the tool in state 2 starts over at state 1 but does not discard the unfinished arrow,
// which keeps the end it had when the pointer last moved it. The two clicks that follow therefore
// make a second record.
TEST_F(Arrows, ArmingAgainDuringPlacementLeavesTheHalfArrow) {
    plot_line();
    ctrl(Qt::Key_R);
    click(at(1, 1));
    move(at(2, 3));
    ctrl(Qt::Key_R);
    EXPECT_EQ(am().state(), 1);
    ASSERT_EQ(am().arrows().size(), 1u);
    EXPECT_NEAR(am().arrows()[0]->x2, 2, 0.05);
    move(at(8, 8));  // state 1: nothing follows the pointer
    EXPECT_NEAR(am().arrows()[0]->x2, 2, 0.05);
    click(at(5, 5));
    click(at(6, 6));
    EXPECT_EQ(am().arrows().size(), 2u);
    EXPECT_EQ(am().state(), 0);
}

TEST_F(Arrows, DragMovesBothEndsKeepingTheGrabOffset) {
    plot_line();
    ArrowData& a = place(2, 2, 6, 4);
    // Copies of the starting ends, because the drag changes the record that the reference points
    // to.
    const double x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    const QPoint grab = at((x1 + x2) / 2, (y1 + y2) / 2);
    // The data point of the rounded grab pixel, from which the shift is measured. Using the exact
    // midpoint instead would add the rounding error to each expected end.
    const QPointF g = *ax().to_data(QPointF(grab));
    QTest::mousePress(plot().canvas(), Qt::LeftButton, {}, grab);
    EXPECT_EQ(am().dragged().get(), &a);
    EXPECT_EQ(plot().canvas()->cursor().shape(), Qt::SizeAllCursor);
    const QPoint to = at(g.x() + 1, g.y() - 1);
    move(to);
    const QPointF t = *ax().to_data(QPointF(to));
    // The real shift between the two pixels, close to (1, -1). Both ends must move by just this
    // much, which also keeps the arrow's length and direction.
    const double dx = t.x() - g.x(), dy = t.y() - g.y();
    EXPECT_NEAR(dx, 1, 0.05);
    EXPECT_NEAR(dy, -1, 0.05);
    EXPECT_NEAR(a.x1, x1 + dx, 1e-9);
    EXPECT_NEAR(a.y1, y1 + dy, 1e-9);
    EXPECT_NEAR(a.x2, x2 + dx, 1e-9);
    EXPECT_NEAR(a.y2, y2 + dy, 1e-9);
    EXPECT_NEAR(a.artist->x2(), a.x2, 1e-12);
    QTest::mouseRelease(plot().canvas(), Qt::LeftButton, {}, to);
    EXPECT_FALSE(am().dragged());
    EXPECT_EQ(plot().canvas()->cursor().shape(), Qt::ArrowCursor);
    // After the release the arrow must no longer follow the pointer.
    move(at(9, 9));
    EXPECT_NEAR(a.x1, x1 + dx, 1e-9);
}

TEST_F(Arrows, RightClickOrDoubleClickOpensTheEditorLastAddedFirst) {
    plot_line();
    ArrowData& first = place(2, 5, 8, 5);
    ArrowData& second = place(5, 2, 5, 8);  // crosses the first at (5, 5)
    // Both arrows lie under this pixel, so the hit search has to choose, and the one added last
    // wins.
    click(at(5, 5), Qt::RightButton);
    ArrowEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->arrow().get(), &second);
    EXPECT_EQ(e->windowTitle(), "Editor de Seta — VORNELUX");
    EXPECT_TRUE(e->isModal());
    EXPECT_TRUE(e->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(e->size(), QSize(420, 580));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(e->minimumSize(), e->maximumSize());
    e->close();
    QApplication::processEvents();

    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at(3, 5));  // only the first there
    QTest::mouseRelease(plot().canvas(), Qt::LeftButton, {}, at(3, 5));
    e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->arrow().get(), &first);
    e->close();
    QApplication::processEvents();
    // Beside every arrow nothing opens.
    click(at(9, 1), Qt::RightButton);
    EXPECT_EQ(open_editor(), nullptr);
}

TEST_F(Arrows, EditorApplyLabelStyleSizesAndColour) {
    plot_line();
    ArrowData& a = place(2, 2, 6, 6);
    click(at(4, 4), Qt::RightButton);
    ArrowEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(child<QLabel>(e, "lbl_lw")->text(), "2.0");
    EXPECT_EQ(child<QLabel>(e, "lbl_mut")->text(), "20");
    ASSERT_EQ(child<QComboBox>(e, "cb_style")->count(), 10);
    EXPECT_EQ(child<QComboBox>(e, "cb_style")->itemText(0), "->");
    EXPECT_EQ(child<QComboBox>(e, "cb_style")->itemText(9), "wedge");
    EXPECT_EQ(child<QComboBox>(e, "cb_style")->currentText(), "-|>");
    // The largest values the sliders give, and whole head sizes only.
    child<SliderRow>(e, "sl_lw")
        ->slider()
        ->setValue(child<SliderRow>(e, "sl_lw")->slider()->maximum());
    child<SliderRow>(e, "sl_mut")
        ->slider()
        ->setValue(child<SliderRow>(e, "sl_mut")->slider()->maximum());
    EXPECT_DOUBLE_EQ(child<SliderRow>(e, "sl_lw")->value(), 8.0);
    EXPECT_DOUBLE_EQ(child<SliderRow>(e, "sl_mut")->value(), 60);
    EXPECT_EQ(child<QLabel>(e, "lbl_lw")->text(), "8.0");
    EXPECT_EQ(child<QLabel>(e, "lbl_mut")->text(), "60");
    // One slider step below the maximum of 60 must read 59, which shows that head sizes move in
    // whole units.
    child<SliderRow>(e, "sl_mut")
        ->slider()
        ->setValue(child<SliderRow>(e, "sl_mut")->slider()->maximum() - 1);
    EXPECT_DOUBLE_EQ(child<SliderRow>(e, "sl_mut")->value(), 59);
    // Slider positions are not widths: position 1 stands for 0.75.
    child<SliderRow>(e, "sl_lw")->slider()->setValue(1);
    EXPECT_DOUBLE_EQ(child<SliderRow>(e, "sl_lw")->value(), 0.75);
    EXPECT_DOUBLE_EQ(a.linewidth, 2.0);  // nothing before Apply

    // Empties the dialog log so that the colour dialog is the first recorded call. The answer has
    // to be queued before the button is pressed, because the click asks for it at once.
    dialogs->clear();
    dialogs->color_answers() = {QString("#00aa44")};
    child<QPushButton>(e, "color_btn")->click();
    // The colour reaches the record as soon as it is picked, unlike the width checked above, which
    // waits for Apply.
    EXPECT_EQ(a.color, "#00aa44");
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].title, "Cor da Seta");
    child<QLineEdit>(e, "e_label")->setText("  pico  ");
    child<QComboBox>(e, "cb_style")->setCurrentText("fancy");
    child<QPushButton>(e, "apply_btn")->click();
    QApplication::processEvents();
    EXPECT_EQ(open_editor(), nullptr);
    // The spaces typed around the label are trimmed before it is stored.
    EXPECT_EQ(a.label, "pico");
    EXPECT_DOUBLE_EQ(a.linewidth, 0.75);
    EXPECT_DOUBLE_EQ(a.mutation, 59);
    EXPECT_EQ(a.arrowstyle, "fancy");
    ASSERT_TRUE(a.artist && a.text_artist);
    EXPECT_EQ(a.artist->arrowstyle(), "fancy");
    EXPECT_EQ(a.artist->color().hex(), "#00aa44");
    const fig::Text& t = *a.text_artist;
    EXPECT_EQ(t.text(), "pico");
    // The label is anchored at the middle of the arrow, here near (4, 4) for ends near (2, 2) and
    // (6, 6), and its z-order of 301 puts it just above the shape's 300.
    EXPECT_DOUBLE_EQ(t.x(), (a.x1 + a.x2) / 2);
    EXPECT_DOUBLE_EQ(t.y(), (a.y1 + a.y2) / 2);
    EXPECT_EQ(t.ha(), fig::HAlign::Left);
    EXPECT_EQ(t.va(), fig::VAlign::Bottom);
    EXPECT_DOUBLE_EQ(t.fontsize(), 12);
    EXPECT_DOUBLE_EQ(t.zorder(), 301);
    EXPECT_EQ(t.color().hex(), "#00aa44");
    EXPECT_EQ(arrows_on_axes(), 1u);

    // A typed style that names none of the ten keeps the previous one; an emptied label goes.
    {
        // Built directly on the record and never shown, so the apply step can be called without
        // going through the window.
        ArrowEditor ed(am().arrows()[0], am(), plot().canvas());
        EXPECT_EQ(child<QLineEdit>(&ed, "e_label")->text(), "pico");
        child<QComboBox>(&ed, "cb_style")->setCurrentText("-->>");
        // Blanks alone count as an empty label after trimming, so the text drawn for the old label
        // has to leave the axes too.
        child<QLineEdit>(&ed, "e_label")->setText("   ");
        ed._apply();
    }
    EXPECT_EQ(a.arrowstyle, "fancy");
    EXPECT_TRUE(a.label.isEmpty());
    EXPECT_FALSE(a.text_artist);
    EXPECT_TRUE(ax().texts().empty() || std::none_of(ax().texts().begin(), ax().texts().end(),
                                                     [](auto& x) { return x->text() == "pico"; }));
}

TEST_F(Arrows, DeleteRemovesShapesAndRecord) {
    plot_line();
    place(2, 2, 6, 6);
    // A second owner of the record: deleting takes it out of the manager's list, and the check of
    // its artists at the end still needs it alive.
    ArrowPtr a = am().arrows()[0];
    a->label = "x";
    // The label was set on the record directly, so a render is needed before a text artist exists
    // to be deleted.
    am().render_all(figure().last_axes());
    ASSERT_TRUE(a->text_artist);
    ArrowEditor e(a, am(), plot().canvas());
    e._delete();
    EXPECT_TRUE(am().arrows().empty());
    EXPECT_EQ(arrows_on_axes(), 0u);
    EXPECT_FALSE(a->artist || a->text_artist);
}

TEST_F(Arrows, EveryStyleDrawsAndHits) {
    plot_line();
    ArrowData& a = place(2, 2, 8, 8);
    // The style is changed on the record and rendered again each time. The middle of the arrow
    // must then register a hit, otherwise an arrow of that style could not be grabbed or opened
    // for editing there.
    for (const char* style : fig::ARROW_STYLES) {
        a.arrowstyle = style;
        am().render_all(figure().last_axes());
        settle();
        EXPECT_EQ(a.artist->arrowstyle(), style);
        EXPECT_TRUE(a.artist->contains(QPointF(at(5, 5)))) << style;
    }
    EXPECT_EQ(arrows_on_axes(), 1u);
}

TEST_F(Arrows, SurviveRedrawsOnDataCoordinatesAndGoOnClear) {
    plot_line();
    ArrowData& a = place(1, 2, 4, 6);
    const double x1 = a.x1, y2 = a.y2;
    // Widening the x range moves the pixels of the arrow while its data coordinates must stay the
    // same.
    ctl<QLineEdit>("xmin")->setText("-20");
    ctl<QLineEdit>("xmax")->setText("20");
    ctrl(Qt::Key_G);
    settle();
    ASSERT_EQ(arrows_on_axes(), 1u);
    EXPECT_EQ(a.artist->axes(), &ax());
    // The record refers to its axes weakly, so after the redraw that reference must lock to the
    // axes now in the figure.
    EXPECT_EQ(a.ax.lock().get(), &ax());
    EXPECT_DOUBLE_EQ(a.artist->x1(), x1);
    EXPECT_DOUBLE_EQ(a.artist->y2(), y2);
    // Still grabbable where the data point now lies.
    EXPECT_TRUE(a.artist->contains(QPointF(at((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2))));

    // Arms the tool before clearing, to see what the clear does to a drawing that has just been
    // started.
    ctrl(Qt::Key_R);
    ctrl(Qt::Key_L);
    EXPECT_TRUE(am().arrows().empty());
    EXPECT_EQ(am().state(), 1);  // emptying the list leaves the drawing state
    // Another redraw must not bring the cleared arrow back.
    ctrl(Qt::Key_G);
    EXPECT_EQ(arrows_on_axes(), 0u);
}

// Repeats the placement on 3-D axes, where a record keeps x and y on the floor of the box while
// its shape is drawn in fractions of the axes.
class Arrows3D : public Arrows {
  protected:
    std::shared_ptr<fig::Axes3D> make_3d() {
        // The 2-D axes have to go first, so that the 3-D one is the last axes and the one under
        // the clicks.
        figure().clear();
        auto a3 = figure().add_subplot_as<fig::Axes3D>(1, 1, 1);
        a3->set_xlim(0, 10);
        a3->set_ylim(0, 10);
        a3->set_zlim(-1, 1);
        settle();
        return a3;
    }
};

TEST_F(Arrows3D, ClicksOnThe3DFloorDrawInAxesFractions) {
    plot_line();
    auto a3 = make_3d();
    ctrl(Qt::Key_R);
    // The floor lies at z = -1, the lower z limit set by the fixture, so the point is projected at
    // that height.
    const QPoint p1 = a3->project_display(2, 3, -1).toPoint();
    const QPoint p2 = a3->project_display(7, 8, -1).toPoint();
    click(p1);
    click(p2);
    ASSERT_EQ(am().arrows().size(), 1u);
    ArrowData& a = *am().arrows()[0];
    EXPECT_EQ(am().state(), 0);
    EXPECT_NEAR(a.x1, 2, 0.1);
    EXPECT_NEAR(a.y2, 8, 0.1);
    ASSERT_TRUE(a.artist);
    EXPECT_EQ(a.artist->coords(), fig::Coords::Axes);
    // The drawn ends are where the pointer was.
    const QPointF f1 = a3->to_axes_fraction(QPointF(p1)), f2 = a3->to_axes_fraction(QPointF(p2));
    EXPECT_NEAR(a.artist->x1(), f1.x(), 0.01);
    EXPECT_NEAR(a.artist->y1(), f1.y(), 0.01);
    EXPECT_NEAR(a.artist->x2(), f2.x(), 0.01);
    EXPECT_NEAR(a.artist->y2(), f2.y(), 0.01);
    // A view turned later is taken up at the next drawing.
    a3->view_init(60, 30);
    // Read after the view has turned but before the redraw. That these values differ from the new
    // projection shows that the shape changes only when it is drawn again.
    const auto before = std::make_pair(a.artist->x1(), a.artist->y1());
    am().redraw(a);
    const auto [fx, fy] = floor_fraction_3d(*a3, a.x1, a.y1);
    EXPECT_DOUBLE_EQ(a.artist->x1(), fx);
    EXPECT_DOUBLE_EQ(a.artist->y1(), fy);
    EXPECT_NE(before, std::make_pair(fx, fy));
    settle();
    EXPECT_TRUE(a.artist->contains(a3->to_display((a.artist->x1() + a.artist->x2()) / 2,
                                                  (a.artist->y1() + a.artist->y2()) / 2,
                                                  fig::Coords::Axes)));
}

TEST_F(Arrows3D, ProjectionClampsAndFallsBack) {
    plot_line();
    auto a3 = make_3d();
    EXPECT_TRUE(is_3d_axes(a3.get()));
    // A null pointer is a valid question and gets the answer no.
    EXPECT_FALSE(is_3d_axes(nullptr));
    // Far outside the box: clamped to its edges.
    for (auto [x, y] : {std::pair{1e6, 5.0}, std::pair{-1e6, 5.0}, std::pair{5.0, 1e6}}) {
        auto [fx, fy] = floor_fraction_3d(*a3, x, y);
        EXPECT_GE(fx, 0.0);
        EXPECT_LE(fx, 1.0);
        EXPECT_GE(fy, 0.0);
        EXPECT_LE(fy, 1.0);
        // Clamping has to put at least one fraction exactly on an edge, not merely somewhere
        // inside the box.
        EXPECT_TRUE(fx == 0 || fx == 1 || fy == 0 || fy == 1) << x << " " << y;
    }
    // A projection that cannot be computed: the linear place inside the limits.
    a3->set_xlim(0, 10);
    auto [fx, fy] = floor_fraction_3d(*a3, NAN, 2.5);
    // The NaN in x gives the middle, 0.5, while y keeps its linear place between the limits: 2.5
    // on 0 to 10 is 0.25.
    EXPECT_DOUBLE_EQ(fx, 0.5);
    EXPECT_DOUBLE_EQ(fy, 0.25);
}

}  // namespace
}  // namespace vx::test

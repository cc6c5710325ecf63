// Curve dragging with real mouse events on the canvas: a double-click on the data curve starts
// the move, the curve follows the pointer with or without a button held, a single left press
// ends it, and a redraw brings the data back.
#include <QMouseEvent>

#include "figure/line.h"
#include "ui/annotations/curve_drag.h"
#include "ui/canvas/figure_canvas.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

class CurveDragTest : public Workspace {
  protected:
    void SetUp() override {
        Workspace::SetUp();
        open(write_curve("d.txt", 11, 0, 10, [](double x) { return 0.5 * x; }));
        ctl<QCheckBox>("fix_axis_window")
            ->setChecked(true);  // the axes keep -10..10 while the curve moves
        s().plot_button()->click();
        ax = figure().axes().back();
        curve = ax->lines().front();
        original = curve->ydata();
    }
    // A pointer move over the canvas as the window system delivers it, with buttons held.
    void move_to(QPoint p, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), plot().canvas()->mapToGlobal(QPointF(p)),
                      Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(plot().canvas(), &e);
    }
    QPoint at(double x, double y) { return ax->to_display(x, y).toPoint(); }
    // The pointer's y in data units, as the canvas sees it at that pixel.
    double y_at(QPoint p) { return ax->to_data(QPointF(p))->y(); }
    std::vector<double> shifted(double dy) {
        std::vector<double> r = original;
        for (double& v : r) v += dy;
        return r;
    }
    void expect_shift(double dy) {
        ASSERT_EQ(curve->ydata().size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i)
            EXPECT_NEAR(curve->ydata()[i], original[i] + dy, 1e-9) << i;
    }

    std::shared_ptr<fig::Axes> ax;
    std::shared_ptr<fig::Line2D> curve;
    std::vector<double> original;
};

TEST_F(CurveDragTest, DoubleClickMovesTheCurveUntilASingleClick) {
    CurveDragManager& drag = *plot().curve_drag();
    const QPoint start = at(4, 2);
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, start);
    ASSERT_TRUE(drag.active());
    EXPECT_EQ(plot().canvas()->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(drag.line(), curve);

    const QPoint up = at(4, 4);
    move_to(up, Qt::LeftButton);
    const double dy = y_at(up) - y_at(start);
    EXPECT_NEAR(dy, 2, 0.1);
    expect_shift(dy);
    EXPECT_EQ(curve->xdata().front(), 0);  // x never moves
    EXPECT_TRUE(plot().canvas()->draw_pending());

    // Releasing changes nothing: the curve keeps following, measured from the double-click.
    QTest::mouseRelease(plot().canvas(), Qt::LeftButton, {}, up);
    const QPoint further = at(6, 5);
    move_to(further);
    expect_shift(y_at(further) - y_at(start));

    // Over no axes the curve stays.
    move_to(QPoint(2, 2));
    expect_shift(y_at(further) - y_at(start));

    QTest::mouseClick(plot().canvas(), Qt::LeftButton, {}, further);
    EXPECT_FALSE(drag.active());
    EXPECT_NE(plot().canvas()->cursor().shape(), Qt::SizeAllCursor);
    move_to(at(6, -3));
    expect_shift(y_at(further) - y_at(start));

    s().plot_button()->click();  // the redraw draws the data again
    EXPECT_EQ(figure().axes().back()->lines().front()->ydata(), original);
}

TEST_F(CurveDragTest, ClicksOffTheCurveOrOnUnpickableCurvesDoNothing) {
    CurveDragManager& drag = *plot().curve_drag();
    auto fit = ax->plot({0, 10}, {-5, -5}, {.label = "ajuste"});  // drawn without a tolerance
    plot().canvas()->draw();
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at(4, -5));
    EXPECT_FALSE(drag.active());
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at(4, 7));  // empty space
    EXPECT_FALSE(drag.active());
    QTest::mouseClick(plot().canvas(), Qt::RightButton, {}, at(4, 2));  // not a double-click
    EXPECT_FALSE(drag.active());
    EXPECT_EQ(curve->ydata(), original);
}

TEST_F(CurveDragTest, RedrawWhileMovingLeavesTheNewCurveAlone) {
    CurveDragManager& drag = *plot().curve_drag();
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at(4, 2));
    ASSERT_TRUE(drag.active());
    s().plot_button()->click();
    auto fresh = figure().axes().back()->lines().front();
    ax = figure().axes().back();
    move_to(at(4, 6));
    EXPECT_EQ(fresh->ydata(), original);
    QTest::mouseClick(plot().canvas(), Qt::LeftButton, {}, at(1, 1));
    EXPECT_FALSE(drag.active());
}

}  // namespace
}  // namespace vx::test

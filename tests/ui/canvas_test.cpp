// The figure canvas: event delivery to every callback, disconnection, picking, coalesced
// redraws, resizing, 3-D drag rotation, and the navigation toolbar.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "figure/axes3d.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/canvas/navigation_toolbar.h"
#include "workspace_fixture.h"

using namespace vx;
using vx::ui::FigureCanvas;
using vx::ui::NavigationToolbar;

namespace {

// Fixture that shows a real canvas over a shared figure with one axes of 0..10 on both sides.
// Tests name points in data units and let at() turn them into pixels, so a test that clears the
// figure must also set ax again.
class CanvasTest : public ::testing::Test {
  protected:
    // The application object has to exist before the first widget. Pending events run after
    // show(), so the resize is delivered before the axes is added and measured.
    void SetUp() override {
        vx::test::app();
        fig = std::make_shared<fig::Figure>();
        canvas = std::make_unique<FigureCanvas>(fig);
        canvas->resize(1000, 700);
        canvas->show();
        QApplication::processEvents();
        ax = fig->add_subplot();
        ax->set_xlim(0, 10);
        ax->set_ylim(0, 10);
    }
    // Rounds to the whole pixel that QTest accepts, so a position read back in data units can be
    // off by up to half a pixel; the tolerances of 0.02 and 0.05 allow for that. It asks the axes
    // at the time of the call, so the result changes with its limits and size.
    QPoint at(double x, double y) const {
        QPointF p = ax->to_display(x, y);
        return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
    }
    std::shared_ptr<fig::Figure> fig;
    std::unique_ptr<FigureCanvas> canvas;
    fig::AxesPtr ax;
};

TEST_F(CanvasTest, EveryCallbackGetsEveryEventUntilDisconnected) {
    std::vector<std::string> log;
    // Each entry holds a letter, the button number and a "d" for a double-click: "a3" is a right
    // press, "a1d" a left double-click.
    int a = canvas->on_button_press([&](const fig::MouseEvent& e) {
        log.push_back("a" + std::to_string(e.button) + (e.dblclick ? "d" : ""));
    });
    int b = canvas->on_button_press([&](const fig::MouseEvent& e) {
        // A failed ASSERT leaves only this lambda, not the test. The "b" entry is then missing, so
        // the log comparison below fails as well.
        ASSERT_EQ(e.inaxes, ax);
        ASSERT_TRUE(e.xdata && e.ydata);
        EXPECT_NEAR(*e.xdata, 2, 0.05);
        EXPECT_NEAR(*e.ydata, 3, 0.05);
        log.push_back("b");
    });
    canvas->on_button_release(
        [&](const fig::MouseEvent& e) { log.push_back("r" + std::to_string(e.button)); });
    canvas->on_motion([&](const fig::MouseEvent& e) { log.push_back(e.inaxes ? "m" : "m-"); });
    EXPECT_NE(a, b);

    QTest::mousePress(canvas.get(), Qt::RightButton, {}, at(2, 3));
    QTest::mouseRelease(canvas.get(), Qt::RightButton, {}, at(2, 3));
    // This pixel in the corner lies outside the axes, so the motion still arrives but with a null
    // inaxes, logged as "m-".
    QTest::mouseMove(canvas.get(), QPoint(3, 3));
    EXPECT_EQ(log, (std::vector<std::string>{"a3", "b", "r3", "m-"}));

    log.clear();
    // Qt turns the second press of a double-click into its own event: it arrives flagged.
    QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at(2, 3));
    QTest::mouseDClick(canvas.get(), Qt::LeftButton, {}, at(2, 3));
    // The clicks also log "b" and releases; only the entries of the first callback are compared,
    // one per press.
    std::vector<std::string> presses;
    for (const auto& s : log)
        if (s[0] == 'a') presses.push_back(s);
    EXPECT_EQ(presses, (std::vector<std::string>{"a1", "a1d"}));

    log.clear();
    // The id works once: the second call finds nothing to remove and returns false. The callback
    // registered as b must stay connected.
    EXPECT_TRUE(canvas->disconnect_callback(a));
    EXPECT_FALSE(canvas->disconnect_callback(a));
    canvas->dispatch_press(QPointF(at(2, 3)), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
}

TEST_F(CanvasTest, CallbacksMayDisconnectThemselvesWhileBeingCalled) {
    int calls = 0, other = 0;
    int id = 0;
    // The id is known only after registration returns, so the lambda captures the variable by
    // reference and reads it when called.
    id = canvas->on_button_press([&](const fig::MouseEvent&) {
        ++calls;
        canvas->disconnect_callback(id);
    });
    canvas->on_button_press([&](const fig::MouseEvent&) { ++other; });
    canvas->dispatch_press(QPointF(at(5, 5)), 1);
    canvas->dispatch_press(QPointF(at(5, 5)), 1);
    // The first callback leaves during the first press, yet the second one must still be reached
    // in that same pass: one call against two.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(other, 2);
}

TEST_F(CanvasTest, PickComesBeforeThePressThatCausedIt) {
    // The picker value is a tolerance in pixels: a press 6 px away is within 8 and hits the line.
    auto line = ax->plot({0, 10}, {5, 5}, {.picker = 8.0});
    ax->plot({0, 10}, {2, 2});  // not pickable
    std::vector<std::string> log;
    canvas->on_pick([&](const fig::PickEvent& e) {
        EXPECT_EQ(e.artist, line);
        // The pick event carries the mouse event that caused it, including its double-click flag.
        EXPECT_TRUE(e.mouseevent.dblclick);
        log.push_back("pick");
    });
    canvas->on_button_press([&](const fig::MouseEvent&) { log.push_back("press"); });
    canvas->dispatch_press(QPointF(at(4, 5)) + QPointF(0, 6), 1, true);  // 6 px off the line
    canvas->dispatch_press(QPointF(at(4, 2)), 1, true);
    // The first press gives "pick" and then "press"; the second lands exactly on the line without
    // a picker and gives "press" alone.
    EXPECT_EQ(log, (std::vector<std::string>{"pick", "press", "press"}));
}

TEST_F(CanvasTest, KeysArriveByName) {
    std::vector<std::string> keys;
    // Only presses are recorded. keyClick also sends a release, which must add no entry here.
    canvas->on_key_press([&](const fig::KeyEvent& e) { keys.push_back(e.key); });
    QTest::keyClick(canvas.get(), Qt::Key_Return);
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    QTest::keyClick(canvas.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(canvas.get(), Qt::Key_A);
    // The modifier itself arrives as a key too, before the combination.
    EXPECT_EQ(keys, (std::vector<std::string>{"enter", "escape", "control", "ctrl+z", "a"}));
}

TEST_F(CanvasTest, DrawIdleCoalescesRequests) {
    // Runs any redraw still waiting from the set-up, so that the count taken next is a settled
    // baseline.
    QApplication::processEvents();
    int before = canvas->render_count();
    for (int i = 0; i < 5; ++i) canvas->draw_idle();
    EXPECT_TRUE(canvas->draw_pending());
    EXPECT_EQ(canvas->render_count(), before);  // nothing yet
    QApplication::processEvents();
    EXPECT_EQ(canvas->render_count(), before + 1);
    EXPECT_FALSE(canvas->draw_pending());
    // Unlike draw_idle(), draw() renders before it returns: the count is checked without running
    // the event loop again.
    canvas->draw();
    EXPECT_EQ(canvas->render_count(), before + 2);
}

TEST_F(CanvasTest, FigureFollowsTheWidgetSize) {
    canvas->resize(640, 480);
    QApplication::processEvents();
    // Pixels divided by the resolution give inches: 640 / 100 = 6.4 and 480 / 100 = 4.8. The
    // resolution itself must not change.
    EXPECT_NEAR(fig->width_in(), 6.4, 1e-9);
    EXPECT_NEAR(fig->height_in(), 4.8, 1e-9);
    EXPECT_NEAR(fig->dpi(), 100, 1e-12);
    // The pointer's data coordinates follow the new geometry.
    double got = 0;
    // A pointer outside the axes has no xdata; -1 then stands in and fails the check.
    canvas->on_motion([&](const fig::MouseEvent& e) { got = e.xdata.value_or(-1); });
    canvas->dispatch_motion(QPointF(at(7, 1)));
    EXPECT_NEAR(got, 7, 0.02);
}

TEST_F(CanvasTest, ToolbarZoomsPansAndWalksTheHistory) {
    NavigationToolbar bar(canvas.get());
    EXPECT_EQ(bar.height(), NavigationToolbar::HEIGHT);
    bar.set_mode(NavigationToolbar::Mode::Zoom);
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
    // The press and release are opposite corners of the zoom rectangle, so (2, 2) to (4, 6)
    // becomes x 2..4 and y 2..6.
    canvas->dispatch_press(QPointF(at(2, 2)), 1);
    canvas->dispatch_motion(QPointF(at(4, 6)), 1);
    canvas->dispatch_release(QPointF(at(4, 6)), 1);
    EXPECT_NEAR(ax->get_xlim().lo, 2, 0.02);
    EXPECT_NEAR(ax->get_xlim().hi, 4, 0.02);
    EXPECT_NEAR(ax->get_ylim().lo, 2, 0.02);
    EXPECT_NEAR(ax->get_ylim().hi, 6, 0.02);
    EXPECT_TRUE(bar.coordinates_text().contains("x=4.0"));

    bar.set_mode(NavigationToolbar::Mode::Pan);
    EXPECT_EQ(canvas->cursor().shape(), Qt::OpenHandCursor);
    // Taken once, before the press: the limits move during the drag, so a later to_display(3, 4)
    // would give another pixel.
    QPointF from = ax->to_display(3, 4);
    canvas->dispatch_press(from, 1);
    canvas->dispatch_motion(from + QPointF(ax->box().width() / 2, 0), 1);  // half the box right
    canvas->dispatch_release(from + QPointF(ax->box().width() / 2, 0), 1);
    // The view is 2 units wide, so half a box is 1 unit. The content follows the pointer to the
    // right, which lowers the limits from 2..4 to 1..3.
    EXPECT_NEAR(ax->get_xlim().lo, 1, 0.02);
    EXPECT_NEAR(ax->get_xlim().hi, 3, 0.02);

    // The history now holds 0..10, the zoomed 2..4 and the panned 1..3. Going back gives 2..4 and
    // forward 1..3, while home jumps to the first view and must restore it exactly.
    bar.back();
    EXPECT_NEAR(ax->get_xlim().lo, 2, 0.02);
    bar.forward();
    EXPECT_NEAR(ax->get_xlim().lo, 1, 0.02);
    bar.home();
    EXPECT_EQ(ax->get_xlim(), (fig::Interval{0, 10}));
    bar.set_mode(NavigationToolbar::Mode::Pan);  // same mode again: off
    EXPECT_EQ(bar.mode(), NavigationToolbar::Mode::None);

    // After the figure is rebuilt, home returns to the new axes' first view.
    fig->clear();
    // at() reads this member, so it must point at the new axes before any position is computed.
    ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    bar.set_mode(NavigationToolbar::Mode::Zoom);
    // No motion is sent in between: the release position alone has to complete the rectangle, here
    // 5..8.
    canvas->dispatch_press(QPointF(at(5, 5)), 1);
    canvas->dispatch_release(QPointF(at(8, 8)), 1);
    EXPECT_NEAR(ax->get_xlim().lo, 5, 0.02);
    bar.home();
    EXPECT_EQ(ax->get_xlim(), (fig::Interval{0, 10}));
}

TEST_F(CanvasTest, ToolbarSavesThroughTheChosenPath) {
    NavigationToolbar bar(canvas.get());
    EXPECT_FALSE(bar.save());  // no chooser: nothing happens
    QTemporaryDir dir;
    QString target = dir.filePath("figura.png");
    bar.set_save_path_chooser([&] { return std::optional<QString>(target); });
    EXPECT_TRUE(bar.save());
    // Loading the file again proves that a readable image was written, not just that save()
    // returned true.
    EXPECT_FALSE(QImage(target).isNull());
    bar.set_save_path_chooser([] { return std::optional<QString>(); });  // cancelled
    EXPECT_FALSE(bar.save());
    QString failed;
    bar.set_save_error_handler([&](const QString& p) { failed = p; });
    // These folders do not exist in the fresh temporary directory, so the write fails and the
    // handler receives the path that was tried.
    bar.set_save_path_chooser(
        [&] { return std::optional<QString>(dir.filePath("no/such/x.png")); });
    EXPECT_FALSE(bar.save());
    EXPECT_TRUE(failed.endsWith("x.png"));
}

// A left drag that starts over a 3-D axes turns its view with the pointer: right lowers the
// azimuth and down raises the elevation, half a box per 90°. A drag over a 2-D axes, another
// button, or moving once the button is up leaves the view alone.
TEST_F(CanvasTest, LeftDragOverA3DAxesTurnsItsView) {
    fig->clear();
    ax = fig->add_subplot(1, 2, 1);
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    auto ax3 = fig->add_subplot_as<fig::Axes3D>(1, 2, 2);
    ax3->view_init(30, -60);
    QApplication::processEvents();
    QRectF b = ax3->box();
    // The same rounding as at(), for points already in pixels. The expected angles below are
    // computed from the rounded points, which is why they can be checked to 1e-9.
    auto pt = [](QPointF p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); };
    QPoint from = pt(b.center());
    QPoint right = pt(b.center() + QPointF(b.width() / 4, 0));
    QPoint down = pt(b.center() + QPointF(b.width() / 4, b.height() / 4));
    // Half a box is 90°, so a full box is 180°. A quarter box gives about 45° and takes the
    // azimuth from -60 to about -105.
    double dx = (right.x() - from.x()) / b.width() * 180;
    double dy = (down.y() - right.y()) / b.height() * 180;

    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas.get(), right);
    EXPECT_NEAR(ax3->azim(), -60 - dx, 1e-9);
    EXPECT_NEAR(ax3->elev(), 30, 1e-9);
    // Only y differs from the previous point, so the azimuth must stay while the elevation rises
    // from 30 to about 75.
    QTest::mouseMove(canvas.get(), down);
    EXPECT_NEAR(ax3->azim(), -60 - dx, 1e-9);
    EXPECT_NEAR(ax3->elev(), 30 + dy, 1e-9);
    EXPECT_GT(dx, 40);  // a quarter box is about 45°
    EXPECT_GT(dy, 40);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, down);
    QApplication::processEvents();  // the redraw it asked for
    QTest::mouseMove(canvas.get(), from);
    EXPECT_NEAR(ax3->azim(), -60 - dx, 1e-9);
    EXPECT_NEAR(ax3->elev(), 30 + dy, 1e-9);

    // Not a 3-D drag: the right button, or a left drag begun over the 2-D axes, even when it
    // ends over the 3-D one.
    ax3->view_init(30, -60);
    QTest::mousePress(canvas.get(), Qt::RightButton, {}, from);
    QTest::mouseMove(canvas.get(), right);
    QTest::mouseRelease(canvas.get(), Qt::RightButton, {}, right);
    QTest::mousePress(canvas.get(), Qt::LeftButton, {}, at(5, 5));
    QTest::mouseMove(canvas.get(), at(8, 2));
    QTest::mouseMove(canvas.get(), right);
    QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, right);
    // Exact comparisons, since none of these drags may touch the view. The 2-D limits are checked
    // too: a plain drag without a toolbar mode must not pan them.
    EXPECT_EQ(ax3->azim(), -60);
    EXPECT_EQ(ax3->elev(), 30);
    EXPECT_EQ(ax->get_xlim(), (fig::Interval{0, 10}));
    EXPECT_EQ(ax->get_ylim(), (fig::Interval{0, 10}));
}

}  // namespace

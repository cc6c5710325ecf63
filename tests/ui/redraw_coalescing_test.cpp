// Ctrl+G presses that pile up while a draw holds the window are answered by one more draw, not
// one each; presses one after the other still draw each time.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using RedrawCoalescing = Workspace;

TEST_F(RedrawCoalescing, QueuedPressesCoalesceIntoOneMoreDraw) {
    open(write_curve("d.txt", 200, 0, 10, [](double x) { return x * x; }));
    settle();
    const int before = plot().canvas()->render_count();
    // Twenty presses waiting in the queue, as when they were pressed during a long draw.
    for (int k = 0; k < 20; ++k)
        QCoreApplication::postEvent(
            ctl<QLineEdit>("legend_label"),
            new QKeyEvent(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier, "g"));
    QApplication::processEvents();
    const int drawn = plot().canvas()->render_count() - before;
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 2);
    EXPECT_FALSE(figure().axes().empty());
    EXPECT_TRUE(dialogs->messages().empty());

    // Presses one at a time each draw again.
    const int now = plot().canvas()->render_count();
    QTest::keyClick(ctl<QLineEdit>("legend_label"), Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(ctl<QLineEdit>("legend_label"), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(plot().canvas()->render_count() - now, 2);
}

}  // namespace
}  // namespace vx::test

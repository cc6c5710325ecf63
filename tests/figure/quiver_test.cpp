// Arrow fields: pivot, equal lengths, direction on the screen, colours.
#include <gtest/gtest.h>

#include "figure/axes.h"
#include "figure/quiver.h"
#include "figure_fixture.h"

namespace vx::fig {
namespace {

using test::FigureTest;

TEST_F(FigureTest, ArrowsTurnAboutTheirMiddle) {
    auto ax = fig->add_subplot();
    ax->set_xlim(-2, 2), ax->set_ylim(-2, 2);
    auto q = quiver(*ax, {0, 1, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 3},
                    {.cmap = "plasma", .pivot = Pivot::Middle});
    fig->render_image();
    const auto& arrows = q->drawn_arrows();
    ASSERT_EQ(arrows.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        // Tail (midpoint of the first and last vertex) and tip are symmetric about the node.
        QPointF tail = (arrows[k][0] + arrows[k][6]) / 2, tip = arrows[k][3];
        QPointF node = ax->to_display(k == 0 ? 0 : 1, k == 0 ? 0 : 1);
        EXPECT_NEAR((tail.x() + tip.x()) / 2, node.x(), 1e-9);
        EXPECT_NEAR((tail.y() + tip.y()) / 2, node.y(), 1e-9);
        EXPECT_NEAR(std::hypot(tip.x() - tail.x(), tip.y() - tail.y()), q->unit_length_px(), 1e-9);
    }
    // (1, 0) points right, (0, 1) points up on the screen.
    EXPECT_GT(arrows[0][3].x(), arrows[0][0].x());
    EXPECT_LT(arrows[1][3].y(), arrows[1][0].y());
    EXPECT_TRUE(arrows[2].isEmpty());  // a zero vector draws nothing
    EXPECT_EQ(q->color_at(0), Colormap("plasma")(0.0));
    EXPECT_EQ(q->color_at(2), Colormap("plasma")(1.0));
}

}  // namespace
}  // namespace vx::fig

// Stream lines: they follow the field, stay apart, and take the colour of their speed.
#include <gtest/gtest.h>

#include "figure/axes.h"
#include "figure/streamplot.h"
#include "figure_fixture.h"

namespace vx::fig {
namespace {

using test::FigureTest;
using test::linspace;

TEST_F(FigureTest, StreamLinesOfARotationAreCircles) {
    auto ax = fig->add_subplot();
    const int n = 40;
    auto x = linspace(-2, 2, n), y = linspace(-2, 2, n);
    GridData U(n, n), V(n, n), S(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            U(i, j) = y[i], V(i, j) = -x[j], S(i, j) = std::hypot(x[j], y[i]);
    auto sl = streamplot(*ax, x, y, U, V, &S, {.density = 1.2, .linewidth = 1.5, .cmap = "plasma"});
    ASSERT_GE(sl->trajectories().size(), 5u);
    std::size_t points = 0;
    for (const auto& t : sl->trajectories()) {
        double r0 = std::hypot(t.pts.front().x(), t.pts.front().y());
        for (std::size_t k = 0; k < t.pts.size(); ++k) {
            EXPECT_NEAR(std::hypot(t.pts[k].x(), t.pts[k].y()), r0, 0.05 + 0.02 * r0);
            EXPECT_NEAR(t.values[k], std::hypot(t.pts[k].x(), t.pts[k].y()), 0.02);
        }
        points += t.pts.size();
    }
    EXPECT_GT(points, 500u);
    ASSERT_TRUE(sl->mapping());
    EXPECT_EQ(sl->mapping()->cmap.name(), "plasma");
    EXPECT_EQ(ax->get_xlim(), (Interval{-2, 2}));
    // A higher density packs more lines.
    auto dense = streamplot(*ax, x, y, U, V, &S, {.density = 2.5});
    EXPECT_GT(dense->trajectories().size(), sl->trajectories().size());
    // A field that vanishes everywhere has no line, and draws without trouble.
    auto none = streamplot(*ax, x, y, GridData(n, n), GridData(n, n), nullptr);
    EXPECT_TRUE(none->trajectories().empty());
    fig->render_image();
}

}  // namespace
}  // namespace vx::fig

// Image maps: row order, extent, stretching.
#include <gtest/gtest.h>

#include <QImage>

#include "figure/axes.h"
#include "figure/image.h"
#include "figure_fixture.h"

namespace vx::fig {
namespace {

using test::FigureTest;

TEST_F(FigureTest, FirstRowAtTheBottomStretchedOverTheExtent) {
    auto ax = fig->add_subplot();
    // Three rows: low, middle, high values; four columns, all equal per row.
    GridData z(3, 4, {0, 0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10});
    auto im = imshow(*ax, z, {-1, 3, 10, 40}, "viridis");
    EXPECT_EQ(ax->get_xlim(), (Interval{-1, 3}));
    EXPECT_EQ(ax->get_ylim(), (Interval{10, 40}));
    EXPECT_EQ(im->cell_color(0, 0).qcolor().rgb(), Colormap("viridis")(0.0).qcolor().rgb());
    QImage img = fig->render_image();
    QRectF b = ax->box();
    auto pix = [&](double fy) {
        return img.pixel(int(b.center().x()), int(b.bottom() - fy * b.height()));
    };
    EXPECT_EQ(pix(0.1), Colormap("viridis")(0.0).qcolor().rgb());  // first row, at y = 10
    EXPECT_EQ(pix(0.5), Colormap("viridis")(0.5).qcolor().rgb());
    EXPECT_EQ(pix(0.9), Colormap("viridis")(1.0).qcolor().rgb());
    // Stretched: the image fills the whole box, whatever its pixel shape.
    EXPECT_EQ(img.pixel(int(b.left()) + 2, int(b.top()) + 2),
              Colormap("viridis")(1.0).qcolor().rgb());
    EXPECT_EQ(img.pixel(int(b.right()) - 2, int(b.bottom()) - 2),
              Colormap("viridis")(0.0).qcolor().rgb());
}

}  // namespace
}  // namespace vx::fig

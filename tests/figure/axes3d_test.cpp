// 3-D axes: projection against reference numbers, pointer inversion on the floor, view
// rotation, surface strides and colours, depth order, box decorations.
#include <gtest/gtest.h>

#include <QImage>

#include "figure/axes3d.h"
#include "figure_fixture.h"

namespace vx::fig {
namespace {

using test::FigureTest;

// Axes fractions at which the usual scientific 3-D plot draws the corners of the data box
// (tools/refgen/projection3d.py).
struct Corner {
    // Elevation and azimuth of the view, in degrees.
    double elev, azim;
    Interval xl, yl, zl;
    // The corner in data coordinates, then its expected position as fractions of the axes box,
    // with fy growing upwards.
    double x, y, z, fx, fy;
};
// Three views: the unit cube from above, a box with three different ranges and offsets, and a view
// from below the floor. The unequal ranges show whether each axis is normalised by its own limits.
const Corner CORNERS[] = {
    {30, -60, {0, 1}, {0, 1}, {0, 1}, 0, 0, 0, 0.092969273, 0.257210495},
    {30, -60, {0, 1}, {0, 1}, {0, 1}, 0, 0, 1, 0.074203926, 0.663540528},
    {30, -60, {0, 1}, {0, 1}, {0, 1}, 0, 1, 0, 0.409698088, 0.523013284},
    {30, -60, {0, 1}, {0, 1}, {0, 1}, 1, 1, 1, 0.936855246, 0.771521479},
    {30, -60, {0, 1}, {0, 1}, {0, 1}, 1, 0, 0, 0.632044379, 0.081996628},
    {45, 30, {-2, 3}, {10, 20}, {-1, 1}, -2, 10, -1, 0.409360584, 0.637462758},
    {45, 30, {-2, 3}, {10, 20}, {-1, 1}, -2, 20, 1, 0.942101368, 0.761107542},
    {45, 30, {-2, 3}, {10, 20}, {-1, 1}, 3, 20, -1, 0.629457538, 0.039552062},
    {-20, 120, {0, 5}, {0, 5}, {0, 2}, 0, 0, 2, 0.921454443, 0.686595929},
    {-20, 120, {0, 5}, {0, 5}, {0, 2}, 5, 5, 0, 0.076583044, 0.328131328},
    {-20, 120, {0, 5}, {0, 5}, {0, 2}, 5, 0, 2, 0.409600742, 0.580955961},
};

TEST_F(FigureTest, ProjectionOfBoxCornersMatchesReference) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    for (const Corner& c : CORNERS) {
        // One axes serves all the rows, so the view and all three limits are set anew before
        // projecting.
        ax->view_init(c.elev, c.azim);
        ax->set_xlim(c.xl.lo, c.xl.hi), ax->set_ylim(c.yl.lo, c.yl.hi),
            ax->set_zlim(c.zl.lo, c.zl.hi);
        Projected p = ax->project(c.x, c.y, c.z);
        SCOPED_TRACE(testing::Message()
                     << c.elev << "/" << c.azim << " at " << c.x << "," << c.y << "," << c.z);
        // project gives coordinates that run from -1 to 1 across the box; (p + 1) / 2 turns them
        // into fractions, so -1 becomes 0 and 1 becomes 1.
        EXPECT_NEAR((p.x + 1) / 2, c.fx, 1e-6);
        EXPECT_NEAR((p.y + 1) / 2, c.fy, 1e-6);
        QPointF d = ax->project_display(c.x, c.y, c.z);
        // The second route goes through display pixels and back, which ties project_display to the
        // same reference numbers.
        QPointF f = ax->to_axes_fraction(d);
        EXPECT_NEAR(f.x(), c.fx, 1e-6);
        EXPECT_NEAR(f.y(), c.fy, 1e-6);
    }
}

TEST_F(FigureTest, NearerCornerHasSmallerDepth) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    ax->set_xlim(0, 1), ax->set_ylim(0, 1), ax->set_zlim(0, 1);
    // From azimuth −60° and above, the camera sits on the +x, −y, +z side.
    EXPECT_LT(ax->project(1, 0, 1).depth, ax->project(0, 1, 0).depth);
    // 120° is half a turn from -60°, so the camera stands on the opposite side and the order of
    // the two depths flips.
    ax->view_init(30, 120);
    EXPECT_GT(ax->project(1, 0, 1).depth, ax->project(0, 1, 0).depth);
}

TEST_F(FigureTest, PointerOnTheFloorInvertsTheProjection) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    // The lower z limit, -1, is the floor. It differs from 0 so that a floor fixed at z = 0 would
    // be noticed.
    ax->set_xlim(-3, 7), ax->set_ylim(0, 2), ax->set_zlim(-1, 4);
    // The last view looks from below, where the floor is seen from its underside; the inversion
    // has to hold there too.
    for (auto [e, a] : {std::pair{30.0, -60.0}, {60.0, 15.0}, {-25.0, 200.0}}) {
        ax->view_init(e, a);
        QPointF d = ax->to_display(1.5, 0.7);  // a 2-D data point lies on the floor
        EXPECT_EQ(d, ax->project_display(1.5, 0.7, -1));
        // A pixel alone matches a whole line of sight. Taking the point to lie on the floor leaves
        // a single x and y, which should be the ones projected above.
        auto back = ax->to_data(d);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x(), 1.5, 1e-9);
        EXPECT_NEAR(back->y(), 0.7, 1e-9);
    }
}

TEST_F(FigureTest, DragAcrossTheBoxTurnsHalfAView) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    QRectF b = ax->box();
    // Half the box width is a quarter turn: dragging right takes 90° off the azimuth, from -60 to
    // -150, and leaves the elevation alone.
    ax->drag_rotate(b.center(), b.center() + QPointF(b.width() / 2, 0));
    EXPECT_NEAR(ax->azim(), -150, 1e-9);
    EXPECT_NEAR(ax->elev(), 30, 1e-9);
    // Drags add to the current view. A quarter of the height downwards adds 45° to the elevation,
    // 30 + 45 = 75.
    ax->drag_rotate(b.center(), b.center() + QPointF(0, b.height() / 4));
    EXPECT_NEAR(ax->elev(), 75, 1e-9);
}

GridData grid_of(int n, double lo, double hi, bool along_x) {
    // Builds an n by n grid rising evenly from lo to hi, along the columns if along_x is set and
    // along the rows otherwise. n must be at least 2, since the step divides by n - 1; n = 11 over
    // 0 to 10 gives steps of 1.
    GridData g(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) g(i, j) = lo + (hi - lo) * (along_x ? j : i) / (n - 1);
    return g;
}

TEST_F(FigureTest, SurfaceStridesKeepTheLastRowAndColourByFaceMean) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    const int n = 11;
    GridData X = grid_of(n, 0, 10, true), Y = grid_of(n, 0, 10, false), Z(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) Z(i, j) = X(i, j);
    // Eleven points make ten cells per direction. Stride 3 takes rows 0, 3, 6, 9 and then the last
    // row, 10, which gives 4 strips each way and 16 faces. A stride of 20 exceeds the grid and
    // still leaves one face from the first to the last row.
    struct Case {
        int stride;
        std::size_t faces;
    } cases[] = {{1, 100}, {2, 25}, {3, 16}, {10, 1}, {20, 1}};
    for (auto c : cases) {
        auto s = ax->plot_surface(X, Y, Z, {.rstride = c.stride, .cstride = c.stride});
        EXPECT_EQ(s->faces().size(), c.faces) << c.stride;
        s->remove();
    }
    ScalarMapping m{Colormap("viridis"), {0, 10}};
    auto s = ax->plot_surface(X, Y, Z, {.mapping = m});
    // The corners of the first face have z = 0 and z = 1, so its mean is 0.5. The mapping takes
    // this data value and scales it by its own range of 0 to 10.
    EXPECT_EQ(s->faces().front().color, m(0.5));  // face between x = 0 and 1
    auto b = s->bounds3();
    EXPECT_EQ(b.z0, 0);
    EXPECT_EQ(b.z1, 10);
    // The limits equal the data range exactly, without the 5 % margin that a 2-D plot adds.
    EXPECT_EQ(ax->get_zlim(), (Interval{0, 10}));
}

// Pixel of an image at a display position.
QColor at(const QImage& img, QPointF d) {
    // Truncation picks the pixel that contains the position. The position must lie inside the
    // image, as Qt returns an invalid colour otherwise.
    return img.pixelColor(int(d.x()), int(d.y()));
}

TEST_F(FigureTest, NearerFacesCoverFartherOnes) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    // With the box decorations off, nothing but the faces can colour the pixel that is read back.
    ax->set_panes_visible(false), ax->set_ticks_visible(false), ax->set_axis_lines_visible(false);
    ax->set_xlim(0, 1), ax->set_ylim(0, 1), ax->set_zlim(0, 1);
    ax->view_init(90, -90);  // straight from above: higher is nearer
    // A folded strip: the first face rises from the floor to z = 0.9 over y = 0.8 -> 0.2, the
    // second lies flat on the floor below it. Listed first, the raised face must still win.
    GridData X(3, 2, {0.2, 0.8, 0.2, 0.8, 0.2, 0.8});
    GridData Y(3, 2, {0.2, 0.2, 0.8, 0.8, 0.2, 0.2});
    // The mean z is (0.9 + 0.9 + 0.1 + 0.1) / 4 = 0.5 for the first face and 0.1 for the second,
    // so the pixel's colour tells which one was painted last.
    GridData Z(3, 2, {0.9, 0.9, 0.1, 0.1, 0.1, 0.1});
    ScalarMapping m{Colormap("viridis"), {0, 1}};
    // Antialiasing would blend colours along the edges; without it the pixel can be compared
    // exactly.
    auto s = ax->plot_surface(X, Y, Z, {.mapping = m, .antialiased = false});
    ASSERT_EQ(s->faces().size(), 2u);
    QImage img = fig->render_image();
    // At y = 0.3 the raised face is at about z = 0.77, so this point lies close to it and over the
    // flat face as well.
    QColor seen = at(img, ax->project_display(0.5, 0.3, 0.8));
    EXPECT_EQ(seen.rgb(), m(0.5).qcolor().rgb());
}

TEST_F(FigureTest, HiddenBoxDrawsNothingButArtists) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    QImage with = fig->render_image();
    ax->set_panes_visible(false), ax->set_ticks_visible(false), ax->set_axis_lines_visible(false);
    QImage without = fig->render_image();
    int inked_with = 0, inked_without = 0;
    for (int y = 0; y < with.height(); y += 2)
        for (int x = 0; x < with.width(); x += 2) {
            // The comparison adds 1 for each pixel that is not white. Steps of 2 sample a quarter
            // of the image, and the same coordinates serve both images because the figure size
            // does not change.
            inked_with += with.pixel(x, y) != qRgb(255, 255, 255);
            inked_without += without.pixel(x, y) != qRgb(255, 255, 255);
        }
    EXPECT_GT(inked_with, 1000);
    // No artist was added, so a single coloured pixel would mean that some part of the box is
    // still drawn.
    EXPECT_EQ(inked_without, 0);
}

TEST_F(FigureTest, OverlayTextStaysPutWhateverTheView) {
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    auto t = ax->text(0.98, 0.02, "nota",
                      {.coords = Coords::Axes, .ha = HAlign::Right, .va = VAlign::Bottom});
    QPointF a = t->anchor_display();
    ax->view_init(70, 200);
    EXPECT_EQ(t->anchor_display(), a);
    auto t3 = ax->text3d(0, 0, 0, "o");
    fig->render_image();
    ax->set_xlim(0, 1), ax->set_ylim(0, 1), ax->set_zlim(0, 1);
    // The limits have changed since the last drawing, so the figure is drawn again before the 3-D
    // text's anchor is compared with a fresh projection.
    fig->render_image();
    EXPECT_EQ(t3->anchor_display(), ax->project_display(0, 0, 0));
}

}  // namespace
}  // namespace vx::fig

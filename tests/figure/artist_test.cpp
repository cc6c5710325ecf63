// Hit tests and picking of lines, texts, arrows and tables, and replaceable y data.
#include "base/error.h"
#include "figure_fixture.h"

using namespace vx::fig;
using vx::test::linspace;

namespace {

using ArtistTest = vx::test::FigureTest;

// Probes hit testing from the outside: each test fixes or derives axes limits, turns a data or
// axes position into display pixels with to_display, and passes that point to contains or, through
// make_mouse_event, to pick. Distances given in points become pixels by dpi / 72. Text and table
// extents are those of the last drawing, so the tests call render_image after a change and before
// they read them.
TEST_F(ArtistTest, LinePickToleranceIsInPoints) {
    auto ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    auto line = ax->plot({0, 10}, {5, 5}, {.linewidth = 1.0, .picker = 8.0});
    // Its 0.3 data units put it above the first line, and the probes below step downwards, away
    // from it.
    auto other = ax->plot({0, 10}, {5.3, 5.3});  // no picker: never picked
    QPointF on = ax->to_display(5, 5);
    double px_per_pt = fig->dpi() / 72.0;
    auto picked = [&](double dy_pt) {
        // Display y grows downwards, so a positive dy_pt moves the pointer below the line. 7.5 pt
        // is about 10.4 px at 100 dpi and 31.25 px at 300 dpi.
        auto e =
            fig->make_mouse_event(MouseEventType::Press, on + QPointF(0, dy_pt * px_per_pt), 1);
        auto p = fig->pick(e);
        // The size check matters as much as the identity: a second artist in the result would fail
        // the probe too.
        return p.size() == 1 && p[0].artist == line;
    };
    EXPECT_TRUE(picked(0));
    EXPECT_TRUE(picked(7.5));
    // 7.5 and 9.5 bracket the 8 pt picker with enough room that half of the 1 pt line width cannot
    // decide the result.
    EXPECT_FALSE(picked(9.5));
    // At 300 dpi the same distance in points still picks: tolerance follows the dpi.
    fig->set_dpi(300);
    // The same data point has another pixel position after the dpi change. The lambda captures by
    // reference, so assigning on and px_per_pt is enough to update it.
    on = ax->to_display(5, 5);
    px_per_pt = fig->dpi() / 72.0;
    EXPECT_TRUE(picked(7.5));
    EXPECT_FALSE(picked(9.5));
    EXPECT_NE(other->picker(), std::optional<double>(8.0));
}

TEST_F(ArtistTest, MarkerOnlyLineIsHitNearItsPointsOnly) {
    auto ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    auto pts = ax->plot({2, 8}, {5, 5}, {.linestyle = LineStyle::None, .marker = Marker::Circle});
    EXPECT_TRUE(pts->contains(ax->to_display(2, 5), 3));
    // The point lies 3 data units from either marker, far more than the 3 px tolerance, so only a
    // connecting line could be hit here.
    EXPECT_FALSE(pts->contains(ax->to_display(5, 5), 3));  // between the markers
}

TEST_F(ArtistTest, ReplacedYDataMovesTheCurve) {
    auto ax = fig->add_subplot();
    auto line = ax->plot({0, 1, 2}, {0, 1, 0});
    line->set_ydata({2, 3, 2});
    EXPECT_EQ(line->ydata(), (std::vector<double>{2, 3, 2}));
    // The new data span 2 to 3, and the 5 % margin adds 0.05 above the maximum.
    EXPECT_NEAR(ax->get_ylim().hi, 3.05, 1e-12);  // limits follow the new data
    // The line has three x values, so two y values are refused.
    EXPECT_THROW(line->set_ydata({1, 2}), std::invalid_argument);
}

TEST_F(ArtistTest, TextHitIncludesItsFrameAndFollowsRotation) {
    auto ax = fig->add_subplot();
    auto plain = ax->text(
        0.5, 0.5, "Anotação",
        {.coords = Coords::Axes, .ha = HAlign::Center, .va = VAlign::Center, .fontsize = 12});
    fig->render_image();
    QRectF t = plain->drawn_extent().boundingRect();
    QPointF c = ax->to_display(0.5, 0.5, Coords::Axes);
    EXPECT_NEAR(t.center().x(), c.x(), 1.0);
    EXPECT_NEAR(t.center().y(), c.y(), 1.0);
    EXPECT_GT(t.width(), t.height());
    // 4 px beyond the bare text, yet within the 6 pt (about 8.3 px) that the frame adds later; the
    // same point therefore tests both states.
    QPointF just_outside(t.right() + 4, c.y());
    EXPECT_FALSE(plain->contains(just_outside));
    // A frame with pad 0.5 (of the 12 pt size) extends the hit area by 6 pt on each side.
    plain->set_bbox(BoxProps{.pad = 0.5, .edgecolor = "gray", .alpha = 0.7});
    fig->render_image();
    EXPECT_TRUE(plain->contains(just_outside));
    // The width grows on both sides: 2 * 6 pt at 100 dpi is about 16.7 px.
    EXPECT_NEAR(plain->drawn_extent().boundingRect().width(), t.width() + 2 * 6 * 100 / 72.0, 0.5);
    // Rotated by 90 degrees the extent stands upright.
    plain->set_rotation(90);
    fig->render_image();
    QRectF r = plain->drawn_extent().boundingRect();
    EXPECT_GT(r.height(), r.width());
    // Half the old text width above the centre, less 2 px, is reached only if the hit area has
    // turned with the text.
    EXPECT_TRUE(plain->contains(QPointF(c.x(), c.y() - t.width() / 2 + 2)));
}

TEST_F(ArtistTest, TextAnchorsInDataCoordinatesMoveWithTheLimits) {
    auto ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    auto t = ax->text(5, 5, "x", {.ha = HAlign::Left, .va = VAlign::Bottom});
    QPointF before = t->anchor_display();
    ax->set_xlim(0, 20);
    // Doubling the x range moves x = 5 from the middle of the box to a quarter of its width.
    EXPECT_LT(t->anchor_display().x(), before.x());
    auto frac = ax->text(0.02, 0.98, "y", {.coords = Coords::Axes});
    QPointF f0 = frac->anchor_display();
    ax->set_xlim(-100, 100);
    // Axes fractions do not depend on the limits, so exact equality is expected.
    EXPECT_EQ(frac->anchor_display(), f0);
    EXPECT_THROW(ax->text(0, 0, "z", {.color = "nocolour"}), vx::Error);
}

TEST_F(ArtistTest, ArrowsOfEveryStyleAreHitOnTheirShapeOnly) {
    auto ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    for (const char* style : ARROW_STYLES) {
        SCOPED_TRACE(style);
        auto a = ax->arrow(
            1, 2, 4, 6,
            {.arrowstyle = style, .mutation_scale = 20, .linewidth = 2, .color = "darkred"});
        // (2.5, 4) is the midpoint of the shaft from (1, 2) to (4, 6).
        EXPECT_TRUE(a->contains(ax->to_display(2.5, 4)));     // midway along
        EXPECT_FALSE(a->contains(ax->to_display(4, 2)));      // well aside
        EXPECT_FALSE(a->contains(ax->to_display(6.5, 9.3)));  // beyond the head
        // Removed before the next style, so that each pass has only its own arrow on the axes.
        a->remove();
    }
    EXPECT_THROW(ax->arrow(0, 0, 1, 1, {.arrowstyle = "=>"}), vx::Error);
    // Moving the ends moves the hit area; a zero-length arrow hits nothing and draws fine.
    auto a = ax->arrow(1, 1, 1, 1);
    // With tolerance 0 only the shape itself could be hit, and equal ends give it no extent.
    EXPECT_FALSE(a->contains(ax->to_display(1, 1), 0));
    a->set_positions(1, 1, 9, 1);
    EXPECT_TRUE(a->contains(ax->to_display(5, 1)));
    fig->render_image();
}

TEST_F(ArtistTest, TableFitsColumnsToTextAndCentresInTheAxes) {
    auto ax = fig->add_subplot();
    ax->set_axis_off();
    auto t = ax->table({{"Amostra 1", "1.0"}, {"B", "2.00000"}}, {"Amostra", "Valor muito longo"},
                       {.fontsize = 11, .row_scale = 1.6});
    // The header counts as row 0, so two body rows give three, and index 3 below is the first one
    // out of range.
    ASSERT_EQ(t->rows(), 3);
    ASSERT_EQ(t->cols(), 2);
    t->cell(0, 0).bold = true;
    t->cell(0, 0).facecolor = to_color("#1a2a3a");
    EXPECT_THROW(t->cell(3, 0), std::out_of_range);
    fig->render_image();
    QRectF whole = t->drawn_rect();
    EXPECT_NEAR(whole.center().x(), ax->box().center().x(), 1);
    EXPECT_NEAR(whole.center().y(), ax->box().center().y(), 1);
    // The second column is wider: it holds the longest text.
    EXPECT_GT(t->cell(0, 1).drawn.width(), t->cell(0, 0).drawn.width());
    EXPECT_EQ(t->cell(1, 0).drawn.width(), t->cell(0, 0).drawn.width());
    // Row height scaling.
    double h16 = t->cell(1, 0).drawn.height();
    // The factors are for width and height. 1 / 1.6 cancels the row_scale of 1.6, so the old
    // height is 1.6 times the new one, up to rounding.
    t->scale(1, 1 / 1.6);
    fig->render_image();
    EXPECT_NEAR(t->cell(1, 0).drawn.height() * 1.6, h16, 0.5);
    EXPECT_TRUE(t->contains(whole.center()));
}

TEST_F(ArtistTest, MouseEventsCarryTheAxesAndDataUnderThePointer) {
    auto left = fig->add_subplot(1, 2, 1);
    auto right = fig->add_subplot(1, 2, 2);
    right->set_xlim(0, 1);
    right->set_ylim(10, 20);
    auto e = fig->make_mouse_event(MouseEventType::Press, right->to_display(0.25, 12), 3, true);
    EXPECT_EQ(e.inaxes, right);
    EXPECT_EQ(e.button, 3);
    EXPECT_TRUE(e.dblclick);
    // Both values are optional and are dereferenced below, so the test has to stop here if either
    // is absent.
    ASSERT_TRUE(e.xdata && e.ydata);
    EXPECT_NEAR(*e.xdata, 0.25, 1e-9);
    EXPECT_NEAR(*e.ydata, 12, 1e-9);
    // (2, 2) is in the top left corner of the figure, outside both boxes, so there are no axes and
    // no data position.
    auto outside = fig->make_mouse_event(MouseEventType::Motion, QPointF(2, 2));
    EXPECT_EQ(outside.inaxes, nullptr);
    EXPECT_FALSE(outside.xdata);
    (void)left;
}

}  // namespace

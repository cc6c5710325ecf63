// Limits, margins, transforms, layouts and shared axes.
#include "figure_fixture.h"

using namespace vx::fig;
using vx::test::linspace;

namespace {

using AxesTest = vx::test::FigureTest;

TEST_F(AxesTest, AutomaticLimitsAddFivePercentMargins) {
    auto ax = fig->add_subplot();
    EXPECT_EQ(ax->get_xlim(), (Interval{0, 1}));  // empty axes
    ax->plot({0, 10}, {2, 4});
    EXPECT_NEAR(ax->get_xlim().lo, -0.5, 1e-12);
    EXPECT_NEAR(ax->get_xlim().hi, 10.5, 1e-12);
    EXPECT_NEAR(ax->get_ylim().lo, 1.9, 1e-12);
    EXPECT_NEAR(ax->get_ylim().hi, 4.1, 1e-12);
    // A band widens them; NaN points are ignored.
    ax->fill_between({0, 10}, {0, 0}, {5, 5});
    ax->plot({NAN, 3}, {1e9, NAN});
    EXPECT_NEAR(ax->get_ylim().hi, 5.25, 1e-12);
    // Fixed limits win, per axis; autoscale can be turned back on.
    ax->set_xlim(-1, 1);
    EXPECT_EQ(ax->get_xlim(), (Interval{-1, 1}));
    EXPECT_NEAR(ax->get_ylim().hi, 5.25, 1e-12);
    ax->set_autoscale(Which::X);
    EXPECT_NEAR(ax->get_xlim().hi, 10.5, 1e-12);
}

TEST_F(AxesTest, SinglePointAndHorizontalLineGetANonEmptyRange) {
    auto ax = fig->add_subplot();
    ax->plot({5}, {0});
    Interval x = ax->get_xlim(), y = ax->get_ylim();
    EXPECT_LT(x.lo, 5);
    EXPECT_GT(x.hi, 5);
    EXPECT_LT(y.lo, 0);
    EXPECT_GT(y.hi, 0);
    // axhline counts for y only.
    auto ax2 = fig->add_subplot();
    ax2->plot({0, 1}, {0, 1});
    ax2->axhline(3.0);
    EXPECT_NEAR(ax2->get_xlim().hi, 1.05, 1e-12);
    EXPECT_GT(ax2->get_ylim().hi, 3.0);
}

TEST_F(AxesTest, TransformsRoundTripBetweenDataAxesAndDisplay) {
    auto ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(-1, 1);
    QRectF b = ax->box();
    // 10 x 7 in at 100 dpi with the default subplot margins.
    EXPECT_NEAR(b.left(), 125, 1e-9);
    EXPECT_NEAR(b.right(), 900, 1e-9);
    EXPECT_NEAR(b.top(), 700 * 0.12, 1e-9);
    EXPECT_NEAR(b.bottom(), 700 * 0.89, 1e-9);
    QPointF p = ax->to_display(0, -1);
    EXPECT_NEAR(p.x(), b.left(), 1e-9);
    EXPECT_NEAR(p.y(), b.bottom(), 1e-9);  // y grows downwards on the figure
    QPointF q = ax->to_display(1, 1, Coords::Axes);
    EXPECT_NEAR(q.x(), b.right(), 1e-9);
    EXPECT_NEAR(q.y(), b.top(), 1e-9);
    auto d = ax->to_data(ax->to_display(7.25, 0.3));
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->x(), 7.25, 1e-9);
    EXPECT_NEAR(d->y(), 0.3, 1e-9);
    QPointF f = ax->to_axes_fraction(ax->to_display(5, 0));
    EXPECT_NEAR(f.x(), 0.5, 1e-12);
    EXPECT_NEAR(f.y(), 0.5, 1e-12);
    // Resizing the figure moves the box with it.
    fig->set_size_inches(5, 5);
    EXPECT_NEAR(ax->box().right(), 450, 1e-9);
    // A square box is centred in the space given.
    fig->set_size_inches(10, 7);
    ax->set_box_aspect(1.0);
    QRectF s = ax->box();
    EXPECT_NEAR(s.width(), s.height(), 1e-9);
    EXPECT_NEAR(s.center().x(), b.center().x(), 1e-9);
}

TEST_F(AxesTest, TwoRowColumnHonoursHeightRatioAndSpacing) {
    GridSpec g;
    g.height_ratios = {2.2, 1};
    g.hspace = 0.35;
    auto axes = fig->subplots(2, 1, g);
    ASSERT_EQ(axes.size(), 2u);
    QRectF top = axes[0]->position(), bottom = axes[1]->position();
    EXPECT_NEAR(top.height() / bottom.height(), 2.2, 1e-9);
    double mean = (top.height() + bottom.height()) / 2;
    double gap = top.y() - (bottom.y() + bottom.height());
    EXPECT_NEAR(gap, 0.35 * mean, 1e-9);
    EXPECT_NEAR(top.y() + top.height(), g.top, 1e-12);
    EXPECT_NEAR(bottom.y(), g.bottom, 1e-12);
    EXPECT_EQ(fig->first_axes(), axes[0]);
    EXPECT_EQ(fig->last_axes(), axes[1]);
}

TEST_F(AxesTest, GridCellsRunRowByRowAndShareLimits) {
    GridSpec g;
    g.sharex = true;
    g.sharey = true;
    g.wspace = 0.3;
    auto axes = fig->subplots(2, 3, g);
    ASSERT_EQ(axes.size(), 6u);
    EXPECT_LT(axes[0]->position().x(), axes[1]->position().x());
    EXPECT_GT(axes[0]->position().y(), axes[3]->position().y());
    EXPECT_NEAR(axes[0]->position().x(), axes[3]->position().x(), 1e-12);
    axes[0]->plot({0, 1}, {0, 1});
    axes[5]->plot({-10, 20}, {5, 6});
    // Every member shows the union of the data.
    for (const auto& a : axes) {
        EXPECT_NEAR(a->get_xlim().lo, -11.5, 1e-9);
        EXPECT_NEAR(a->get_ylim().hi, 6.3, 1e-9);
    }
    axes[4]->set_xlim(0, 2);
    EXPECT_EQ(axes[1]->get_xlim(), (Interval{0, 2}));
    // Inner tick labels are hidden, outer ones kept.
    EXPECT_FALSE(axes[0]->xaxis().ticklabels_visible);
    EXPECT_TRUE(axes[3]->xaxis().ticklabels_visible);
    EXPECT_TRUE(axes[3]->yaxis().ticklabels_visible);
    EXPECT_FALSE(axes[4]->yaxis().ticklabels_visible);
}

TEST_F(AxesTest, TickDensityFollowsTheBoxAndCustomTicksReplaceIt) {
    auto ax = fig->add_subplot();
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 10);
    auto xt = ax->xticks();
    EXPECT_EQ(xt.front(), 0);
    EXPECT_EQ(xt.back(), 10);
    fig->set_size_inches(1.5, 1.5);
    EXPECT_LT(ax->xticks().size(), xt.size());
    ax->set_xticks({1, 2, 30}, {"a", "b", "c"});
    EXPECT_EQ(ax->xticks(), (std::vector<double>{1, 2}));  // 30 is outside the view
    EXPECT_EQ(ax->xticklabels().labels, (std::vector<std::string>{"a", "b"}));
    ax->set_yticks({});
    EXPECT_TRUE(ax->yticks().empty());
}

TEST_F(AxesTest, HiddenTickLabelsLeaveTicksAndAxisLabel) {
    // Geometry as drawn: the ink below the axes shrinks when the labels go, but not to nothing.
    auto ax = fig->add_subplot();
    ax->plot({0, 1}, {0, 1});
    ax->set_xlabel("Tempo");
    double with = fig->ink_rect().bottom();
    ax->set_ticklabels_visible(Which::X, false);
    double without = fig->ink_rect().bottom();
    EXPECT_LT(without, with - 5);
    EXPECT_GT(without, ax->box().bottom() + 5);  // the label is still there
    EXPECT_FALSE(ax->xticks().empty());
    ax->set_axis_off();
    ax->set_xlabel("");
    EXPECT_LE(fig->ink_rect().bottom(), ax->box().bottom() + 3);
}

TEST_F(AxesTest, ClearedFigureDetachesAxesAndArtists) {
    auto ax = fig->add_subplot();
    auto line = ax->plot({0, 1}, {0, 1}, {.label = "a"});
    auto text = ax->text(0.5, 0.5, "t");
    ax->legend();
    fig->clear();
    EXPECT_TRUE(fig->axes().empty());
    EXPECT_EQ(ax->figure(), nullptr);
    EXPECT_TRUE(line->remove());  // still on its (detached) axes
    EXPECT_FALSE(line->remove());
    ax.reset();  // the axes goes: its artists are orphaned, not dangling
    EXPECT_EQ(text->axes(), nullptr);
    EXPECT_FALSE(text->remove());
    EXPECT_EQ(fig->render_image().width(), 1000);
}

}  // namespace

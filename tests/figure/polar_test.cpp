// Polar axes: the angle and radius transform, radial autoscale and ticks, inversion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figure/polar_axes.h"
#include "figure_fixture.h"

namespace vx::fig {
namespace {

using test::FigureTest;
constexpr double PI = std::numbers::pi;

TEST_F(FigureTest, PolarAnglesRunAnticlockwiseFromTheRight) {
    auto ax = fig->add_subplot_as<PolarAxes>(1, 1, 1);
    ax->plot({0, PI / 2}, {2, 2});
    ASSERT_EQ(ax->get_rlim().lo, 0);  // no negative radius: the centre is 0
    QPointF o = ax->center();
    double R = ax->radius_px() * 2 / ax->get_rlim().hi;
    struct Case {
        double theta;
        QPointF expect;
    } cases[] = {{0, {o.x() + R, o.y()}},
                 {PI / 2, {o.x(), o.y() - R}},
                 {PI, {o.x() - R, o.y()}},
                 {3 * PI / 2, {o.x(), o.y() + R}}};
    for (auto c : cases) {
        QPointF d = ax->to_display(c.theta, 2);
        EXPECT_NEAR(d.x(), c.expect.x(), 1e-9) << c.theta;
        EXPECT_NEAR(d.y(), c.expect.y(), 1e-9) << c.theta;
        auto back = ax->to_data(d);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x(), c.theta, 1e-9);
        EXPECT_NEAR(back->y(), 2, 1e-9);
    }
    EXPECT_FALSE(ax->to_data(o + QPointF(ax->radius_px() * 1.01, 0)));
    // Axes fractions are those of the square box, as on any axes.
    EXPECT_EQ(ax->to_display(1, 1, Coords::Axes), ax->box().topRight());
}

TEST_F(FigureTest, PolarRadiusFollowsTheDataWithRoundTicks) {
    auto ax = fig->add_subplot_as<PolarAxes>(1, 1, 1);
    auto th = test::linspace(0, 2 * PI, 50);
    std::vector<double> r(th.size());
    for (std::size_t k = 0; k < th.size(); ++k) r[k] = 1 + std::cos(th[k]);
    ax->plot(th, r);
    Interval rl = ax->get_rlim();
    EXPECT_EQ(rl.lo, 0);
    EXPECT_GT(rl.hi, 2);
    EXPECT_LT(rl.hi, 2.2);
    auto t = ax->rticks();
    ASSERT_GE(t.size(), 3u);
    for (double v : t) {
        EXPECT_GT(v, 0);
        EXPECT_LE(v, rl.hi);
        EXPECT_NEAR(v * 4, std::round(v * 4), 1e-12);  // 0.25, 0.5, 0.75 ...
    }
    // Negative radii move the centre below zero.
    ax->plot({0, 1}, {-1, 1});
    EXPECT_LT(ax->get_rlim().lo, -1 + 1e-12);
    ax->set_rlim(0, 5);
    EXPECT_EQ(ax->get_rlim(), (Interval{0, 5}));
    QImage img = fig->render_image();  // draws with labels and legend without trouble
    EXPECT_FALSE(img.isNull());
}

// Small panels thin their radius ticks until the labels clear each other; a full-size axes keeps
// every quarter. The extents must be where the glyphs really land: outside them, along the label
// ray, the image shows nothing but the axes face.
TEST_F(FigureTest, PolarRadiusLabelsNeverCrowdTheirRay) {
    struct Case {
        int rows, cols;
    } cases[] = {{6, 6}, {2, 2}, {1, 1}};
    std::size_t previous = 0;
    for (auto c : cases) {
        auto f = std::make_shared<Figure>();
        auto ax = f->add_subplot_as<PolarAxes>(c.rows, c.cols, 1);
        ax->set_rlim(0, 2.2);
        ax->grid(true, Which::Both, {.linewidth = 0});  // nothing but the labels on the ray
        ax->set_ticklabels_visible(Which::X, false);
        auto t = ax->rticks();
        auto ext = ax->rticklabel_extents();
        ASSERT_EQ(ext.size(), t.size());
        ASSERT_GE(t.size(), 2u) << c.rows;
        EXPECT_GE(t.size(), previous) << c.rows;  // more room, never fewer ticks
        previous = t.size();
        for (std::size_t i = 0; i < ext.size(); ++i) {
            EXPECT_GT(ext[i].width(), 0);
            for (std::size_t j = i + 1; j < ext.size(); ++j)
                EXPECT_FALSE(ext[i].intersects(ext[j])) << c.rows << ": " << t[i] << " " << t[j];
        }
        QImage img = f->render_image();
        QPointF o = ax->center();
        double R = ax->radius_px() - 3;
        int ink_outside = 0, ink_inside = 0;
        for (int y = int(o.y() - R); y < int(o.y()); ++y)
            for (int x = int(o.x()); x < int(o.x() + R); ++x) {
                if (std::hypot(x + 0.5 - o.x(), y + 0.5 - o.y()) > R) continue;
                if (qGray(img.pixel(x, y)) > 200) continue;
                QRectF px(x, y, 1, 1);
                bool covered = false;
                for (const QRectF& e : ext) covered |= e.adjusted(-1, -1, 1, 1).intersects(px);
                (covered ? ink_inside : ink_outside) += 1;
            }
        EXPECT_GT(ink_inside, 0) << c.rows;
        EXPECT_EQ(ink_outside, 0) << c.rows;
        if (c.rows == 1)
            EXPECT_EQ(t, (std::vector<double>{0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2}));
        else
            EXPECT_LT(t.size(), 8u) << c.rows;
    }
    // Ticks set by hand are kept, crowded or not.
    auto ax = fig->add_subplot_as<PolarAxes>(6, 6, 1);
    ax->set_rlim(0, 2.2);
    ax->set_yticks({0.5, 1, 1.5, 2});
    EXPECT_EQ(ax->rticks(), (std::vector<double>{0.5, 1, 1.5, 2}));
}

}  // namespace
}  // namespace vx::fig

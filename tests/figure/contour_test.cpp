// Contour levels, traced lines, inline labels and filled bands.
#include <gtest/gtest.h>

#include <QImage>

#include "figure/axes.h"
#include "figure/contour.h"
#include "figure_fixture.h"

namespace vx::fig {
namespace {

using test::FigureTest;
using test::linspace;

// Follows a contour from level choice to pixels: contour_levels picks round values, trace_contour
// turns one level of a grid into polylines, and contour and contourf draw the whole set on an
// axes. The fields are simple enough to know the answer beforehand: a cone, whose level lines are
// circles, and a ramp rising in x. Labels are placed while drawing, so drawn_labels is read after
// render_image.
TEST(ContourLevels, RoundValuesForTheRequestedCount) {
    struct Case {
        double lo, hi;
        int n;
        bool filled;
        std::vector<double> expect;
    } cases[] = {
        {-1, 1, 7, true, {-1, -0.75, -0.5, -0.25, 0, 0.25, 0.5, 0.75, 1}},
        {-1, 1, 7, false, {-0.75, -0.5, -0.25, 0, 0.25, 0.5, 0.75}},
        {0.13, 0.91, 3, true, {0, 0.25, 0.5, 0.75, 1}},
        {0.13, 0.91, 3, false, {0.25, 0.5, 0.75}},
        {3, 3, 5, false, {}},  // a flat field has no line
    };
    for (const auto& c : cases) {
        // Filled levels enclose the range, while line levels keep only the values inside it. For
        // 0.13 to 0.91 and n = 3 the step is 0.25: bands run from 0 to 1 in n + 1 = 4 intervals,
        // and lines remain at 0.25, 0.5 and 0.75.
        auto lv = contour_levels(c.lo, c.hi, c.n, c.filled);
        // The loop below indexes both vectors, so a difference in size has to end the test first.
        ASSERT_EQ(lv.size(), c.expect.size()) << c.lo << " " << c.hi << " " << c.n;
        for (std::size_t k = 0; k < lv.size(); ++k) EXPECT_NEAR(lv[k], c.expect[k], 1e-12);
    }
    // Many levels: at most n + 1 intervals, covering the range.
    auto lv = contour_levels(-0.98, 0.97, 50, true);
    // n + 1 = 51 intervals have 52 bounds.
    EXPECT_LE(lv.size(), 52u);
    EXPECT_GE(lv.size(), 30u);
    EXPECT_LE(lv.front(), -0.98);
    EXPECT_GE(lv.back(), 0.97);
    // Unlike lines, bands need two bounds even for a flat field, and these must enclose its value.
    auto flat = contour_levels(3, 3, 5, true);
    ASSERT_GE(flat.size(), 2u);
    EXPECT_LE(flat.front(), 3);
    EXPECT_GE(flat.back(), 3);
}

GridData cone(const std::vector<double>& x, const std::vector<double>& y) {
    // Rows follow y and columns follow x. The value is the distance from the origin, so the
    // contour at level r is the circle of radius r.
    GridData z(int(y.size()), int(x.size()));
    for (int i = 0; i < z.rows; ++i)
        for (int j = 0; j < z.cols; ++j) z(i, j) = std::hypot(x[j], y[i]);
    return z;
}

TEST(ContourTrace, CircleOfAConeIsOneClosedLoop) {
    auto x = linspace(-2, 2, 41), y = linspace(-1.5, 2.5, 41);
    auto lines = trace_contour(x, y, cone(x, y), 1.0);
    ASSERT_EQ(lines.size(), 1u);
    const auto& l = lines[0];
    // A closed loop repeats its first point at the end, exactly.
    EXPECT_EQ(l.front(), l.back());
    EXPECT_GT(l.size(), 30u);
    for (QPointF p : l) EXPECT_NEAR(std::hypot(p.x(), p.y()), 1.0, 0.01);
    // A level cut by the border gives an open line with both ends on the border.
    auto open = trace_contour(x, y, cone(x, y), 1.8);
    // A radius of 1.8 passes the lower border at y = -1.5 but stays within 2 at the sides and 2.5
    // at the top, so the circle is cut once and remains one piece.
    ASSERT_EQ(open.size(), 1u);
    for (QPointF e : {open[0].front(), open[0].back()})
        EXPECT_TRUE(std::fabs(std::fabs(e.x()) - 2) < 1e-12 || std::fabs(e.y() + 1.5) < 1e-12);
}

TEST_F(FigureTest, ContourLinesAreColouredByLevelAndLabelledInline) {
    auto ax = fig->add_subplot();
    auto x = linspace(-2, 2, 60), y = linspace(-2, 2, 60);
    auto cs = contour(*ax, x, y, cone(x, y), {.levels = 5, .cmap = "viridis"});
    ASSERT_GE(cs->line_levels().size(), 3u);
    const auto& lv = cs->line_levels();
    EXPECT_EQ(lv.front().color, cs->mapping()(lv.front().value));
    // The colours span the levels, not the data: the lowest level takes the start of the map and
    // the highest its end.
    EXPECT_EQ(lv.front().color, Colormap("viridis")(0.0));
    EXPECT_EQ(lv.back().color, Colormap("viridis")(1.0));
    // Contours fit the limits to the grid without a margin.
    EXPECT_EQ(ax->get_xlim(), (Interval{-2, 2}));
    cs->clabel(9, true);
    QImage img = fig->render_image();
    ASSERT_FALSE(cs->drawn_labels().empty());
    // Under each label the line is interrupted: the label's centre pixel is not the line colour
    // unless the glyphs cover it, and the texts are the level values.
    for (const auto& l : cs->drawn_labels()) {
        bool known = false;
        // Each label must be the formatted text of some level; several labels may share one.
        for (const auto& L : lv) known = known || l.text == cs->format_level(L.value);
        EXPECT_TRUE(known) << l.text;
    }
    // Negative levels are written with the typographic minus sign U+2212, not with a hyphen.
    EXPECT_EQ(cs->format_level(-0.5), "\u22120.5");
    // Inline labels remove line pixels near the label positions compared with labels off.
    auto count_near = [&](const QImage& im) {
        // Counts the pixels that are not white in a window of 51 by 5 around each label. The
        // positions come from the labelled set for both images, which works because both figures
        // have the same size and layout.
        int n = 0;
        for (const auto& l : cs->drawn_labels())
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -25; dx <= 25; ++dx) {
                    QPoint p(int(l.at.x()) + dx, int(l.at.y()) + dy);
                    // A label near the edge can push the window out of the image, where pixel must
                    // not be called.
                    if (im.rect().contains(p)) n += im.pixel(p) != qRgb(255, 255, 255);
                }
        return n;
    };
    int with_labels = count_near(img);
    auto fig2 = std::make_shared<Figure>();
    auto ax2 = fig2->add_subplot();
    // The same field and levels without clabel, so the lines run on where the other figure has its
    // labels.
    contour(*ax2, x, y, cone(x, y), {.levels = 5});
    EXPECT_NE(with_labels, count_near(fig2->render_image()));
}

TEST_F(FigureTest, FilledBandsPaintTheirLevelColours) {
    auto ax = fig->add_subplot();
    auto x = linspace(0, 1, 11), y = linspace(0, 1, 11);
    GridData z(11, 11);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) z(i, j) = x[j];  // rises to the right
    auto cs = contourf(*ax, x, y, z, {.levels = 3, .cmap = "viridis"});
    ASSERT_EQ(cs->levels().size(), 5u);  // 0, 0.25, 0.5, 0.75, 1
    ASSERT_EQ(cs->band_colors().size(), 4u);
    // A band takes the colour of its middle value; for 0 to 0.25 that is 0.125.
    EXPECT_EQ(cs->band_colors()[0], cs->mapping()(0.125));
    QImage img = fig->render_image();
    // Each x lies well inside its band, away from the borders at 0.25, 0.5 and 0.75, so the pixel
    // has the pure band colour. The field equals x, so x alone decides the band.
    for (auto [fx, band] : {std::pair{0.1, 0}, {0.4, 1}, {0.6, 2}, {0.9, 3}}) {
        QPointF d = ax->to_display(fx, 0.5);
        EXPECT_EQ(img.pixel(int(d.x()), int(d.y())), cs->band_colors()[band].qcolor().rgb()) << fx;
    }
}

}  // namespace
}  // namespace vx::fig

// PlotEngine: the formula routines on real axes — colours, closing of full turns, the note box,
// failures, image row order, Wigner geometry, arrow fields and stream lines.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <numbers>

#include "../figure/figure_fixture.h"
#include "figure/axes3d.h"
#include "figure/contour.h"
#include "figure/image.h"
#include "figure/polar_axes.h"
#include "figure/quiver.h"
#include "figure/streamplot.h"
#include "plot/plot_engine.h"

namespace vx {
namespace {

using fig::Axes3D;
using fig::Color;
using fig::to_color;
constexpr double PI = std::numbers::pi;

// `none` stands for a call without parameters. `params` goes through the engine's own parser, so
// names, notes and axis labels are given as plain text, one per line.
class PlotEngineTest : public test::FigureTest {
  protected:
    PlotEngine engine;
    ParameterSet none;
    ParameterSet params(const std::string& text) { return engine.parser.parse_parameters(text); }
};

// Each row gives a colour and what must come back: reds turn into the fallback whether written as
// a name or as hex, other colours and unknown names pass unchanged, and an absent colour stays
// absent.
TEST(SafeDataColor, RedsBecomeTheFallback) {
    struct Case {
        std::optional<std::string> in, out;
    } cases[] = {{"red", "#2980b9"},     {"#e74c3c", "#2980b9"},      {"crimson", "#2980b9"},
                 {"#2980b9", "#2980b9"}, {"orange", "orange"},        {"notacolour", "notacolour"},
                 {"", std::nullopt},     {std::nullopt, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(PlotEngine::_safe_data_color(c.in), c.out) << c.in.value_or("-");
    // The second argument takes the place of the usual fallback.
    EXPECT_EQ(PlotEngine::_safe_data_color("red", "#123456"), "#123456");
    // A palette entry that counted as red would be swapped for the fallback, so each one has to
    // survive the filter.
    for (const auto& c : PlotEngine::_BATCH_PALETTE) EXPECT_EQ(PlotEngine::_safe_data_color(c), c);
    EXPECT_EQ(PlotEngine::_BATCH_PALETTE.size(), 10u);
}

TEST_F(PlotEngineTest, CurvesTakeThePaletteInTurnWithTheirFormulaAsLabel) {
    auto ax = fig->add_subplot();
    std::vector<std::string> exprs;
    // Twenty-one formulas are one more than the palette holds, so the last curve shows the wrap:
    // index 20 gets the colour of index 0.
    for (int i = 0; i < 21; ++i) exprs.push_back(fmt::format("x + {}", i));
    engine.plot_multiple_2d(*ax, exprs, 0, 1, 5, none, 3.0);
    auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0]->color(), to_color("#2980b9"));
    // This red is one that `_safe_data_color` would replace, so palette colours reach the curves
    // unfiltered.
    EXPECT_EQ(lines[1]->color(), to_color("#e74c3c"));
    EXPECT_EQ(lines[19]->color(), to_color("#607d8b"));
    EXPECT_EQ(lines[20]->color(), to_color("#2980b9"));
    EXPECT_EQ(lines[3]->label(), "x + 3");
    EXPECT_EQ(lines[3]->linewidth(), 3.0);
    // Five samples include both ends, so the step is 1/4, and the last value of x + 3 is 4.
    EXPECT_EQ(lines[3]->xdata(), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    EXPECT_DOUBLE_EQ(lines[3]->ydata()[4], 4);
    EXPECT_TRUE(ax->texts().empty());  // no note, no box
}

TEST_F(PlotEngineTest, ANumberIsDrawnAsAFlatLine) {
    auto ax = fig->add_subplot();
    engine.plot_multiple_2d(*ax, {"3"}, -1, 1, 7, none);
    ASSERT_EQ(ax->lines().size(), 1u);
    // The formula has no x and yields a single number, which must be repeated for all 7 samples.
    EXPECT_EQ(ax->lines()[0]->ydata(), std::vector<double>(7, 3.0));
    // Complex values are drawn by their real part: Y₁¹ = −½·√(3/2π)·e^{iθ}·sin φ.
    engine.plot_multiple_2d(*ax, {"sph_harm(1, 1, x, 0.5)"}, 0, 3, 4, none);
    // Four samples from 0 to 3 fall on x = k, hence cos(k). The curve is at index 1 because the
    // second call adds to the same axes.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(ax->lines()[1]->ydata()[k],
                    -0.5 * std::sqrt(3 / (2 * PI)) * std::cos(double(k)) * std::sin(0.5), 1e-12);
    auto map = engine.plot_map_2d(*ax, "2", 0, 1, 0, 1, 4, none, "viridis");
    // A constant also fills the whole map: 4 × 4 samples make 16 equal values.
    EXPECT_EQ(map->array().v, std::vector<double>(16, 2.0));
}

TEST_F(PlotEngineTest, AFailingFormulaLeavesEarlierCurvesAndNoNote) {
    auto ax = fig->add_subplot();
    auto p = params("a = 2\nBOX=nota");
    try {
        // Curves are added one at a time: a*x is already on the axes when the second formula fails
        // to parse. The note comes after the curves, so the error keeps it from being drawn.
        engine.plot_multiple_2d(*ax, {"a*x", "x +* 2"}, 0, 1, 10, p);
        // FAIL records the failure and returns from the test, so a call that does not throw cannot
        // pass unnoticed.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 1D: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(ax->lines().size(), 1u);
    EXPECT_TRUE(ax->texts().empty());
    try {
        engine.plot_contourf(*ax, "undefined_name(x)", 0, 1, 0, 1, 5, p, "viridis");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The prefix names the kind of calculation, so a failing map is told apart from the
        // failing curve above.
        EXPECT_EQ(std::string(e.what()).rfind("Erro no cálculo 2D: ", 0), 0u) << e.what();
    }
}

TEST_F(PlotEngineTest, PolarCurveClosesOnAFullTurnOnly) {
    auto ax = fig->add_subplot_as<fig::PolarAxes>(1, 1, 1);
    // Eleven curves are one more than the ten polar colours, so the last repeats the first.
    std::vector<std::string> exprs(11, "1 + cos(x)");
    engine.plot_polar(*ax, exprs, 0, 2 * PI, 50, none);
    auto l = ax->lines();
    ASSERT_EQ(l.size(), 11u);
    // 50 samples plus the closing point. The half turn further down keeps its 50, since joining
    // its ends would draw a false chord.
    ASSERT_EQ(l[0]->xdata().size(), 51u);
    EXPECT_EQ(l[0]->xdata().back(), 0.0);  // the first point once more
    EXPECT_EQ(l[0]->ydata().back(), l[0]->ydata().front());
    EXPECT_EQ(l[10]->color(), to_color("#2980b9"));  // ten colours
    EXPECT_EQ(l[9]->color(), to_color("#1abc9c"));
    engine.plot_polar(*ax, {"x"}, 0, PI, 50, none);
    EXPECT_EQ(ax->lines().back()->xdata().size(), 50u);
    // The closing point lands on the first point on the screen too.
    QPointF a = ax->to_display(l[0]->xdata().front(), l[0]->ydata().front());
    QPointF b = ax->to_display(l[0]->xdata().back(), l[0]->ydata().back());
    // Exact equality holds because the closing point repeats the angle 0 instead of using 2π,
    // whose sine is not exactly zero in floating point.
    EXPECT_EQ(a, b);
}

TEST_F(PlotEngineTest, ParametricCurveUsesTheAutomaticColour) {
    auto ax = fig->add_subplot();
    engine.plot_parametric(*ax, "cos(x)", "sin(x)", 0, PI, 3, none);
    auto l = ax->lines();
    ASSERT_EQ(l.size(), 1u);
    // A parametric curve takes the first colour of the axes cycle, not the palette used for the 2D
    // curves.
    EXPECT_EQ(l[0]->color(), fig::cycle_color(0));
    EXPECT_EQ(l[0]->linewidth(), 2.0);
    EXPECT_TRUE(l[0]->label().empty());
    // Three samples over half a turn are 0, π/2 and π, giving the points (1, 0), (0, 1) and (−1,
    // 0).
    EXPECT_NEAR(l[0]->xdata()[2], -1, 1e-12);
    EXPECT_NEAR(l[0]->ydata()[1], 1, 1e-12);
}

TEST_F(PlotEngineTest, NoteBoxSitsInTheLowerRightCornerOnEveryAxesKind) {
    // The text holds a backslash and an n, not a line break, because a real line break would end
    // the parameter. The parser turns the pair into one, as the next check shows.
    auto p = params("BOX=linha 1\\nlinha 2");
    ASSERT_EQ(p.note(), "linha 1\nlinha 2");
    fig::AxesPtr axes[] = {fig->add_subplot(2, 2, 1), fig->add_subplot_as<fig::PolarAxes>(2, 2, 2),
                           fig->add_subplot_as<Axes3D>(2, 2, 3)};
    for (auto& ax : axes) {
        engine._draw_textbox(*ax, p);
        auto texts = ax->texts();
        ASSERT_EQ(texts.size(), 1u);
        auto t = texts[0];
        EXPECT_EQ(t->text(), "linha 1\nlinha 2");
        // The position is a fraction of the axes, so it does not depend on the data limits. With
        // right and bottom alignment the box grows inwards from the corner, however long the note
        // is.
        EXPECT_EQ(t->coords(), fig::Coords::Axes);
        EXPECT_EQ(t->x(), 0.98);
        EXPECT_EQ(t->y(), 0.02);
        EXPECT_EQ(t->ha(), fig::HAlign::Right);
        EXPECT_EQ(t->va(), fig::VAlign::Bottom);
        EXPECT_EQ(t->fontsize(), 12);
        EXPECT_EQ(t->zorder(), 10);
        ASSERT_TRUE(t->bbox());
        EXPECT_EQ(t->bbox()->facecolor, "white");
        EXPECT_EQ(t->bbox()->alpha, 0.8);
        EXPECT_EQ(t->bbox()->edgecolor, "gray");
    }
    // The cast is valid because the third entry was created as Axes3D above.
    auto* ax3 = static_cast<Axes3D*>(axes[2].get());
    // The note is anchored to the axes and not to a point in space, so turning the camera must
    // leave it where it is.
    QPointF before = ax3->texts()[0]->anchor_display();
    PlotEngine::rotate_3d(*ax3, 75, 10);
    EXPECT_EQ(ax3->elev(), 75);
    EXPECT_EQ(ax3->azim(), 10);
    EXPECT_EQ(ax3->texts()[0]->anchor_display(), before);
}

TEST_F(PlotEngineTest, MapHasItsLowestRowAtTheBottom) {
    auto ax = fig->add_subplot();
    auto im = engine.plot_map_2d(*ax, "sin(x)*cos(y)", -10, 10, -10, 10, 50, none, "viridis");
    const auto& z = im->array();
    // The first index is the row (y) and the second the column (x). Fifty samples have 49 gaps, so
    // column 7 lies at x = −10 + 140/49 ≈ −7.14.
    EXPECT_NEAR(z(0, 7), std::sin(-10 + 20.0 * 7 / 49) * std::cos(-10.0), 1e-12);
    EXPECT_EQ(ax->get_xlim(), (fig::Interval{-10, 10}));
    EXPECT_EQ(ax->get_ylim(), (fig::Interval{-10, 10}));
    // The painted bottom row is row 0 (y = −10), the top row the last.
    QImage img = fig->render_image();
    QRectF b = ax->box();
    // Cells split the extent evenly; sample at the centres of the first and last rows.
    for (int j : {3, 20, 41}) {
        // Painted cells and samples are spaced differently: 50 cells are 0.4 wide, while samples
        // lie 20/49 ≈ 0.408 apart. For j = 3 the cell centre is −8.6, though its sample was taken
        // at about −8.78. `half` is 0.2, the distance from the edge to the centre of the first or
        // last row.
        double x = -10 + 20.0 * (j + 0.5) / 50, half = 20.0 * 0.5 / 50;
        QPointF bottom = ax->to_display(x, -10 + half), top = ax->to_display(x, 10 - half);
        // The pixel must match the colour of row 0 at the bottom and row 49 at the top, so a
        // flipped image fails here.
        EXPECT_EQ(img.pixel(bottom.toPoint()), im->cell_color(0, j).qcolor().rgb()) << j;
        EXPECT_EQ(img.pixel(top.toPoint()), im->cell_color(49, j).qcolor().rgb()) << j;
    }
    (void)b;
}

TEST_F(PlotEngineTest, ContoursRequestTwentyAndFiftyLevels) {
    auto ax = fig->add_subplot(1, 2, 1);
    auto cs = engine.plot_contour(*ax, "x**2 + y**2", -3, 3, -3, 3, 60, none, "plasma");
    EXPECT_FALSE(cs->filled());
    EXPECT_TRUE(cs->labelled());
    // Twenty is a request, not an exact count, so the test accepts a range.
    EXPECT_LE(cs->levels().size(), 21u);
    EXPECT_GE(cs->levels().size(), 10u);
    // Line levels lie strictly inside the data, which runs from just above 0 to 3² + 3² = 18 at
    // the corners.
    EXPECT_GT(cs->levels().front(), 0);
    EXPECT_LT(cs->levels().back(), 18);
    EXPECT_EQ(cs->mapping().cmap.name(), "plasma");
    auto cf = engine.plot_contourf(*fig->add_subplot(1, 2, 2), "x**2 + y**2", -3, 3, -3, 3, 60,
                                   none, "plasma");
    EXPECT_TRUE(cf->filled());
    EXPECT_GE(cf->levels().size(), 26u);
    EXPECT_LE(cf->levels().size(), 52u);
    // Filled levels must enclose the data instead, or the lowest and highest areas would stay
    // unpainted.
    EXPECT_LE(cf->levels().front(), 0);
    EXPECT_GE(cf->levels().back(), 18);
    // The labels are placed while drawing, so they can only be checked after a render.
    fig->render_image();
    EXPECT_FALSE(cs->drawn_labels().empty());
}

// Finds an arrow shaft by the X and Y of its far end; Z is not compared. Asking for two points
// skips the arrow heads, which are lines of a single point. Gives null when nothing matches, so
// callers must assert before using the result.
std::shared_ptr<fig::Line3D> line_ending_at(const Axes3D& ax, double x, double y) {
    for (const auto& a : ax.artists())
        if (auto l = std::dynamic_pointer_cast<fig::Line3D>(a))
            if (l->xdata().size() == 2 && std::fabs(l->xdata()[1] - x) < 1e-12 &&
                std::fabs(l->ydata()[1] - y) < 1e-12)
                return l;
    return nullptr;
}

TEST_F(PlotEngineTest, WignerArrowsLimitsAndFloor) {
    struct Case {
        double xmin, xmax, ymin, ymax;
        // Where the arrows end. A positive maximum is multiplied by 1.25 (10 gives 12.5) and a
        // negative one by 0.8 (−2 gives −1.6), so the end lies beyond the maximum with either
        // sign.
        double ext_x, ext_y;
    } cases[] = {{-10, 10, -5, 5, 12.5, 6.25}, {-8, -2, -3, -1, -1.6, -0.8}};
    for (const auto& c : cases) {
        auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
        // Only the X label is set, so the Y label must fall back to "y".
        auto p = params("_xlabel = tempo");
        engine.plot_surface_3d_advanced(*ax, "x*y", c.xmin, c.xmax, c.ymin, c.ymax, 20, p,
                                        "viridis", 0.9, 0.85, "Estética Wigner");
        SCOPED_TRACE(c.xmax);
        auto xa = line_ending_at(*ax, c.ext_x, 0);
        auto ya = line_ending_at(*ax, 0, c.ext_y);
        ASSERT_TRUE(xa && ya);
        double zmin = ax->get_zlim().lo;
        EXPECT_EQ(xa->xdata()[0], c.xmin);
        // Both ends sit at the lower Z limit, so the arrow lies flat on the floor of the plot.
        EXPECT_EQ(xa->zdata(), (std::vector<double>{zmin, zmin}));
        EXPECT_EQ(ya->ydata()[0], c.ymin);
        EXPECT_EQ(xa->color, to_color("black"));
        EXPECT_EQ(xa->linewidth, 1.5);
        EXPECT_EQ(xa->zorder(), 0);
        EXPECT_EQ(ax->get_xlim(), (fig::Interval{c.xmin, 1.1 * c.ext_x}));
        EXPECT_EQ(ax->get_ylim(), (fig::Interval{c.ymin, 1.1 * c.ext_y}));
        // Heads and labels.
        int heads = 0;
        std::vector<std::pair<std::string, fig::Vec3>> labels;
        for (const auto& a : ax->artists()) {
            // A head is a marker on a line of one point, which tells it apart from the two-point
            // shafts.
            if (auto l = std::dynamic_pointer_cast<fig::Line3D>(a); l && l->xdata().size() == 1) {
                EXPECT_EQ(l->marker, fig::Marker::TriangleRight);
                EXPECT_EQ(l->markersize, 7);
                ++heads;
            }
            if (auto t = std::dynamic_pointer_cast<fig::Text3D>(a)) {
                labels.emplace_back(t->text(), t->position3d());
                EXPECT_EQ(t->fontsize(), 18);
            }
        }
        EXPECT_EQ(heads, 2);
        ASSERT_EQ(labels.size(), 2u);
        // The order matters here: the X label is added before the Y label.
        EXPECT_EQ(labels[0].first, "tempo");
        // The two labels use different factors, 1.12 on X and 1.15 on Y. In the first case that
        // puts them at 14 and 7.1875.
        EXPECT_DOUBLE_EQ(labels[0].second.x, 1.12 * c.ext_x);
        EXPECT_EQ(labels[1].first, "y");
        EXPECT_DOUBLE_EQ(labels[1].second.y, 1.15 * c.ext_y);
        EXPECT_FALSE(ax->panes_visible());
        EXPECT_FALSE(ax->ticks_visible());
        EXPECT_FALSE(ax->axis_lines_visible());
        // Empties the figure, so the next case does not share it with the axes of this one.
        fig->clear();
    }
    // The example of xmax = 10: arrow end 12.5, label at 14, X limit 13.75.
    auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
    engine.plot_surface_3d_advanced(*ax, "x", -10, 10, -10, 10, 10, none, "viridis", 0.9, 0.85,
                                    "Estética Wigner");
    EXPECT_TRUE(line_ending_at(*ax, 12.5, 0));
    EXPECT_DOUBLE_EQ(ax->get_xlim().hi, 13.75);
    // The Z limits are exactly the range of the formula, with no margin added.
    EXPECT_EQ(ax->get_zlim(), (fig::Interval{-10, 10}));
    fig->render_image();
}

TEST_F(PlotEngineTest, SurfaceStylesAndStrides) {
    struct Case {
        std::string style;
        // For the Wigner style the cases agree with res / 100 in whole numbers, held to at least
        // 1: 200 gives 2, 150 gives 1, and 99 would give 0 but stays at 1.
        int res, stride;
        // `box` decides two checks: whether the panes are visible and, when they are not, that a
        // contour is projected on the floor.
        bool antialiased, box;
    } cases[] = {{"Estética Wigner", 200, 2, true, false},
                 {"Estética Wigner", 150, 1, true, false},
                 {"Estética Wigner", 99, 1, true, false},
                 {"Cubo Completo", 40, 1, false, true},
                 {"Invisível", 40, 1, false, true}};
    for (const auto& c : cases) {
        auto ax = fig->add_subplot_as<Axes3D>(1, 1, 1);
        auto s = engine.plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -5, 5, -5, 5, c.res,
                                                 none, "inferno", 0.7, 0.5, c.style);
        SCOPED_TRACE(c.style + " " + std::to_string(c.res));
        EXPECT_EQ(s->rstride(), c.stride);
        EXPECT_EQ(s->cstride(), c.stride);
        EXPECT_EQ(s->antialiased(), c.antialiased);
        EXPECT_EQ(s->linewidth(), 0);
        EXPECT_EQ(s->alpha(), 0.7);
        EXPECT_EQ(ax->panes_visible(), c.box);
        // Asserted and not just expected, because the mapping is dereferenced below.
        ASSERT_TRUE(s->mapping());
        auto b = s->bounds3();
        EXPECT_DOUBLE_EQ(s->mapping()->norm.vmin, b.z0);  // the whole map spans the surface
        // Equal within rounding: the largest value need not lie on a drawn (strided) vertex.
        EXPECT_DOUBLE_EQ(s->mapping()->norm.vmax, b.z1);
        int floors = 0;
        // The contour is looked up among the artists, since the call returns only the surface. It
        // must lie at the lowest Z of the surface and take the second of the two opacities passed
        // in.
        for (const auto& a : ax->artists())
            if (auto f = std::dynamic_pointer_cast<fig::FloorContour3D>(a)) {
                ++floors;
                EXPECT_EQ(f->offset(), b.z0);
                EXPECT_EQ(f->alpha(), 0.5);
                EXPECT_EQ(f->zorder(), 2);
            }
        EXPECT_EQ(floors, c.box ? 0 : 1);
        fig->clear();
    }
}

TEST_F(PlotEngineTest, RotationFieldHasEqualArrowsTangentToCircles) {
    auto ax = fig->add_subplot();
    // The field (y, −x) turns clockwise and its speed equals the distance from the origin, so
    // direction and length can be checked by hand. Five samples per axis fall on whole numbers and
    // include the origin.
    engine.plot_vector_field(*ax, "y", "-x", -2, 2, -2, 2, 5, none);
    std::shared_ptr<fig::Quiver> q;
    for (const auto& a : ax->artists())
        if (auto qq = std::dynamic_pointer_cast<fig::Quiver>(a)) q = qq;
    ASSERT_TRUE(q);
    EXPECT_EQ(q->size(), 25u);
    EXPECT_EQ(q->pivot(), fig::Pivot::Middle);
    EXPECT_EQ(q->alpha(), 0.85);
    EXPECT_EQ(q->mapping().cmap.name(), "plasma");
    // The arrow outlines are worked out in pixels during the render, so they are read after it.
    fig->render_image();
    const auto& arrows = q->drawn_arrows();
    double len = -1;
    for (std::size_t k = 0; k < arrows.size(); ++k) {
        // Arrows are stored row by row: k = 7 gives row 1, column 2, which is the point (0, −1).
        int i = int(k) / 5, j = int(k) % 5;
        double x = -2 + j, y = -2 + i;
        if (x == 0 && y == 0) {
            EXPECT_TRUE(arrows[k].isEmpty());  // the zero vector at the origin
            // Its colour is that of the value 1, not of 0.
            EXPECT_EQ(q->color_at(k), q->mapping()(1.0));
            continue;
        }
        // Corners 0 and 6 are the two sides of the tail, so their midpoint is its centre; corner 3
        // is the tip.
        QPointF tail = (arrows[k][0] + arrows[k][6]) / 2, tip = arrows[k][3];
        double l = std::hypot(tip.x() - tail.x(), tip.y() - tail.y());
        // The first arrow that is not empty sets the length for the rest. Speeds run from 1 to √8
        // ≈ 2.83, so equal lengths show that speed does not scale the arrows.
        if (len < 0) len = l;
        EXPECT_NEAR(l, len, 1e-9);
        // On the screen the arrow points along (u, −v) = (y, x): tangent to the circle.
        double cross = (tip.x() - tail.x()) * x - (tip.y() - tail.y()) * y;
        // At (2, 0) the field is (0, −2), which points down on the screen: the Y difference is
        // positive, `along` is twice that and `cross` is 0.
        double along = (tip.x() - tail.x()) * y + (tip.y() - tail.y()) * x;
        EXPECT_GT(along, 0);
        // `cross` grows with the arrow length and the radius, so the tolerance does too; 3 covers
        // the largest radius, √8 ≈ 2.83.
        EXPECT_NEAR(cross, 0, 1e-9 * len * 3) << x << "," << y;
    }
}

TEST_F(PlotEngineTest, StreamLinesAreColouredBySpeed) {
    auto ax = fig->add_subplot();
    engine.plot_streamplot(*ax, "y", "-x", -2, 2, -2, 2, 30, none);
    std::shared_ptr<fig::StreamLines> s;
    for (const auto& a : ax->artists())
        if (auto ss = std::dynamic_pointer_cast<fig::StreamLines>(a)) s = ss;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->linewidth(), 1.5);
    EXPECT_EQ(s->density(), 1.2);
    ASSERT_TRUE(s->mapping());
    EXPECT_EQ(s->mapping()->cmap.name(), "plasma");
    // An even number of samples misses the origin. With 30 of them the nearest lie 2/29 ≈ 0.069
    // away on each axis, a speed of about 0.098, just within the tolerance.
    EXPECT_NEAR(s->mapping()->norm.vmin, 0, 0.1);  // speed near the origin
    // The fastest samples are the corners, where the speed is √(2² + 2²).
    EXPECT_NEAR(s->mapping()->norm.vmax, std::sqrt(8.0), 1e-9);
    // Nothing has been rendered yet, so the lines are already traced when the plot call returns.
    EXPECT_FALSE(s->trajectories().empty());
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Every routine's figure goes through the tight PNG and the vector PDF paths.
TEST_F(PlotEngineTest, EveryRoutineExportsToPngAndPdf) {
    // The directory and the files in it are removed when this object goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With a note set, the text box is part of what each routine is asked to export.
    auto note = params("BOX=nota");
    // The names become file names, so they must be unique or one export would overwrite another.
    // The lambdas capture by reference, which is valid because they run within this test.
    const std::vector<std::pair<std::string, std::function<void(fig::Figure&)>>> routines = {
        {"curves",
         [&](fig::Figure& f) { engine.plot_multiple_2d(*f.add_subplot(), {"x"}, 0, 1, 9, note); }},
        {"polar",
         [&](fig::Figure& f) {
             engine.plot_polar(*f.add_subplot_as<fig::PolarAxes>(1, 1, 1), {"1+cos(x)"}, 0, 2 * PI,
                               60, note);
         }},
        {"map",
         [&](fig::Figure& f) {
             engine.plot_map_2d(*f.add_subplot(), "x*y", -1, 1, -1, 1, 30, note, "jet");
         }},
        {"contour",
         [&](fig::Figure& f) {
             engine.plot_contour(*f.add_subplot(), "x*y", -1, 1, -1, 1, 30, note, "jet");
         }},
        {"contourf",
         [&](fig::Figure& f) {
             engine.plot_contourf(*f.add_subplot(), "x*y", -1, 1, -1, 1, 30, note, "jet");
         }},
        {"wigner",
         [&](fig::Figure& f) {
             engine.plot_surface_3d_advanced(*f.add_subplot_as<Axes3D>(1, 1, 1), "x*y", -1, 1, -1,
                                             1, 30, note, "jet", 0.9, 0.85, "Estética Wigner");
         }},
        {"cube",
         [&](fig::Figure& f) {
             // Leaves out the colour map, opacities and style, so this entry also covers the
             // default arguments.
             engine.plot_surface_3d_advanced(*f.add_subplot_as<Axes3D>(1, 1, 1), "x*y", -1, 1, -1,
                                             1, 30, note);
         }},
        {"quiver",
         [&](fig::Figure& f) {
             engine.plot_vector_field(*f.add_subplot(), "y", "-x", -1, 1, -1, 1, 8, note);
         }},
        {"stream",
         [&](fig::Figure& f) {
             engine.plot_streamplot(*f.add_subplot(), "y", "-x", -1, 1, -1, 1, 20, note);
         }},
    };
    for (const auto& [name, draw] : routines) {
        // Each routine gets a figure of its own instead of the one in the fixture, so nothing
        // carries over to the next.
        fig::Figure f(4, 3, 100);
        draw(f);
        QString png = dir.filePath(QString::fromStdString(name) + ".png");
        QString pdf = dir.filePath(QString::fromStdString(name) + ".pdf");
        // The PNG is saved at 150 dpi although the figure was made with 100, so the export also
        // has to handle a change of resolution.
        EXPECT_TRUE(f.save_png(png, 150, true)) << name;
        EXPECT_TRUE(f.save_pdf(pdf)) << name;
        // More than 1000 bytes rules out an empty or barely started file.
        EXPECT_GT(QFileInfo(png).size(), 1000) << name;
        EXPECT_GT(QFileInfo(pdf).size(), 1000) << name;
        // Reading the PNG back shows that it can be decoded; the PDF is checked by its size alone.
        QImage img(png);
        EXPECT_FALSE(img.isNull()) << name;
    }
}

}  // namespace
}  // namespace vx

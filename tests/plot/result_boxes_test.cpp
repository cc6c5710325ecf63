// Result boxes on real axes: the emptiest place for the data, never over the head of a
// transient, never over an earlier box, smaller only when nothing else works; wrapped texts.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <functional>
#include <random>

#include "../figure/figure_fixture.h"
#include "figure/renderer.h"
#include "plot/result_boxes.h"
#include "plot/workflow_fit.h"

namespace vx {
namespace {

const std::string BOX = "Modelo: Exp. Decaimento\nA  = 1.0000e+00\nτ  = 1.0000e-01\nR² = 0.99990";

class ResultBoxes : public test::FigureTest {
  protected:
    fig::AxesPtr ax = fig->add_subplot();

    void curve(const Array& x, const Array& y) { ax->plot(plot::to_vector(x), plot::to_vector(y)); }
    // The frame of a text as drawn.
    QRectF frame(const fig::Text& t) {
        fig->render_image();
        return t.drawn_extent().boundingRect();
    }
    int covered(const QRectF& f, const Array& x, const Array& y, double x_hi = INFINITY) {
        int n = 0;
        for (Eigen::Index i = 0; i < x.size(); ++i)
            if (x[i] <= x_hi && f.contains(ax->to_display(x[i], y[i]))) ++n;
        return n;
    }
};

// Uniform noise over the unit square: every place covers about as much.
std::pair<Array, Array> noise(int n) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 1);
    Array x = Array::LinSpaced(n, 0, 1), y(n);
    for (int i = 0; i < n; ++i) y[i] = u(gen);
    return {x, y};
}

TEST_F(ResultBoxes, TheBoxGoesWhereTheDataAreNot) {
    struct Case {
        const char* what;
        double (*f)(double);
        fig::HAlign ha;
        fig::VAlign va;
    };
    const Case cases[] = {
        // Down the left edge then along the bottom: the upper right is empty.
        {"decay", [](double t) { return std::exp(-t / 0.05); }, fig::HAlign::Right,
         fig::VAlign::Top},
        // Up the left edge then along the top: the lower right is empty.
        {"rise", [](double t) { return 1 - std::exp(-t / 0.05); }, fig::HAlign::Right,
         fig::VAlign::Bottom},
        // Flat at the bottom, rising at the end: the upper left is free (the first choice).
        {"late rise", [](double t) { return std::pow(t, 8.0); }, fig::HAlign::Left,
         fig::VAlign::Top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fig->clear();
        ax = fig->add_subplot();
        const Array x = Array::LinSpaced(400, 0, 1), y = x.unaryExpr(c.f);
        curve(x, y);
        const auto box = plot::draw_result_box(*ax, BOX, {}, {{{&x, &y}}, {}});
        EXPECT_EQ(box->ha(), c.ha);
        EXPECT_EQ(box->va(), c.va);
        // Hung by any corner, its lines stay left-aligned columns.
        EXPECT_EQ(box->multialign(), fig::HAlign::Left);
        EXPECT_EQ(covered(frame(*box), x, y), 0);
        // Above every curve.
        EXPECT_GT(box->zorder(), ax->lines().front()->zorder());
    }
}

TEST_F(ResultBoxes, TheHeadOfATransientStaysInView) {
    // Noise everywhere: the upper left would be taken, but it lies on the transient's start.
    const auto [x, y] = noise(3000);
    curve(x, y);
    const auto head = plot::transient_head(x);
    ASSERT_TRUE(head);
    EXPECT_DOUBLE_EQ(head->first, 0.0);
    EXPECT_DOUBLE_EQ(head->second, 0.15);
    const auto box = plot::draw_result_box(*ax, BOX, {}, {{{&x, &y}}, head});
    EXPECT_EQ(covered(frame(*box), x, y, 0.15), 0);
    EXPECT_DOUBLE_EQ(box->fontsize(), 9.0);

    // A transient that starts later (a tenth of a cycle of baseline first) keeps the baseline
    // and its first 15 % clear.
    const auto later = plot::transient_head(x, 0.1);
    EXPECT_DOUBLE_EQ(later->second, 0.1 + 0.15 * 0.9);
    EXPECT_FALSE(plot::transient_head(Array()));
}

TEST_F(ResultBoxes, ABoxTooLargeForTheFreeSpaceIsSetSmaller) {
    const auto [x, y] = noise(3000);
    curve(x, y);
    // As wide as most of the axes: at its size, every place reaches into the head.
    std::string wide = BOX;
    for (int i = 0; i < 6; ++i) wide += "\n" + std::string(85, '#');
    plot::BoxStyle style;
    style.fontsize = 10;
    const auto box = plot::draw_result_box(*ax, wide, style, {{{&x, &y}}, plot::transient_head(x)});
    EXPECT_LT(box->fontsize(), 10.0);
    EXPECT_GE(box->fontsize(), 6.0);
    EXPECT_EQ(covered(frame(*box), x, y, 0.15), 0);
}

TEST_F(ResultBoxes, ABoxCoveringDataEverywhereTakesAFreePlaceALittleSmaller) {
    // A decaying background under two bands (the shape of NIST's Gauss1): at 9 points a box of
    // a double-Gaussian fit covers some of the curve wherever it goes; a little smaller it fits
    // between the bands.
    const Array x = Array::LinSpaced(250, 1, 250);
    const Array y = 98.778 * (-0.0105 * x).exp() +
                    100.49 * (-(x - 67.48).square() / (23.13 * 23.13)).exp() +
                    71.99 * (-(x - 178.99).square() / (18.39 * 18.39)).exp();
    // and the double Gaussian fitted to it, which misses the background.
    const Array fit = 125.5 * (-(x - 54.78).square() / (2 * 40.0 * 40.0)).exp() +
                      82.0 * (-(x - 178.66).square() / (2 * 16.52 * 16.52)).exp();
    curve(x, y);
    curve(x, fit);
    std::string text = "Modelo: Duplo Gaussiano\nR² = 0.877901\n";
    for (const char* p : {"A1", "μ1", "σ1", "A2", "μ2", "σ2"})
        text += std::string("  ") + p + " = 1.25504e+02\n";
    text += "Incertezas (1σ):\n";
    for (const char* p : {"A1", "μ1", "σ1", "A2", "μ2", "σ2"})
        text += std::string("  ") + p + " = 125.5 ± 2.3\n";
    text += "χ²ᵣ = 216.8   N = 250   P = 6";
    const auto box = plot::draw_result_box(*ax, text, {}, {{{&x, &y}, {&x, &fit}}, {}});
    EXPECT_EQ(covered(frame(*box), x, y) + covered(frame(*box), x, fit), 0);
    EXPECT_LT(box->fontsize(), 9.0);
    EXPECT_GE(box->fontsize(), 0.72 * 9.0);
    // Over noise no place is ever free: the box keeps its size.
    const auto [nx, ny] = noise(2000);
    fig->clear();
    ax = fig->add_subplot();
    curve(nx, ny);
    EXPECT_EQ(plot::draw_result_box(*ax, text, {}, {{{&nx, &ny}}, {}})->fontsize(), 9.0);
}

TEST_F(ResultBoxes, EachBoxKeepsClearOfTheEarlierOnes) {
    const Array x = Array::LinSpaced(200, 0, 1),
                y = 0.5 + 0.0 * x;  // a flat line through the middle
    curve(x, y);
    std::vector<std::shared_ptr<fig::Text>> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(plot::draw_result_box(*ax, BOX, {}, {{{&x, &y}}, {}}));
    fig->render_image();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(covered(boxes[i]->drawn_extent().boundingRect(), x, y), 0) << i;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(boxes[i]->drawn_extent().boundingRect().intersects(
                boxes[j]->drawn_extent().boundingRect()))
                << i << " over " << j;
    }
}

TEST_F(ResultBoxes, ABoxIsPlacedAgainForTheViewItIsDrawnIn) {
    // Placed on linear axes, a box stays where the data are not after a switch to a log X or a
    // narrower canvas, and when a fixed window is set before the figure is first drawn (as the
    // style is applied): whatever the view, no point of the data lies under it.
    struct Case {
        const char* what;
        Array x, y;
        std::function<void(fig::Figure&, fig::Axes&)> change;
        bool drawn_before;  // the change comes after a first draw
    };
    // Log-spaced X: at the top from 1 to 5 and from 100 to 600, at the bottom elsewhere. On a
    // linear axis the upper right is free; on a log one it holds the top from 100 to 600.
    const Array lx =
        Array::LinSpaced(600, 0, 3).unaryExpr([](double e) { return std::pow(10, e); });
    const Array ly =
        lx.unaryExpr([](double v) { return (v <= 5 || (v >= 100 && v <= 600)) ? 1.0 : 0.0; });
    // Along the bottom, and along the top on the right 40 %: the upper left is free on a wide
    // canvas; on a narrow one, or in a window from 0.45 on, a box there reaches over the top line.
    const Array wx = Array::LinSpaced(600, 0, 1);
    const Array wy = wx.unaryExpr([](double v) { return v >= 0.6 ? 1.0 : 0.0; });
    const Case cases[] = {
        {"log X", lx, ly, [](fig::Figure&, fig::Axes& a) { a.set_xscale_log(true); }, true},
        {"narrow", wx, wy, [](fig::Figure& f, fig::Axes&) { f.set_size_inches(2.6, 4.8); }, true},
        {"fixed window", wx, wy, [](fig::Figure&, fig::Axes& a) { a.set_xlim(0.45, 1.0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fig = std::make_shared<fig::Figure>(6.4, 4.8, 100);
        ax = fig->add_subplot();
        // Points only, so that a box may sit between the two runs of a step.
        ax->plot(plot::to_vector(c.x), plot::to_vector(c.y),
                 {.linestyle = fig::LineStyle::None, .marker = fig::Marker::Point});
        const auto box = plot::draw_result_box(*ax, BOX, {}, {{{&c.x, &c.y}}, {}});
        const double x0 = box->x(), y0 = box->y();
        if (c.drawn_before) {
            ASSERT_EQ(covered(frame(*box), c.x, c.y), 0);
        }
        c.change(*fig, *ax);
        EXPECT_EQ(covered(frame(*box), c.x, c.y), 0);
        EXPECT_TRUE(box->x() != x0 || box->y() != y0);
    }
    // Once drawn, panning leaves the box in its corner even where it now covers data.
    const double x0 = ax->texts().front()->x(), y0 = ax->texts().front()->y();
    ax->set_xlim(0.0, 1.0);
    fig->render_image();
    EXPECT_EQ(ax->texts().front()->x(), x0);
    EXPECT_EQ(ax->texts().front()->y(), y0);
    // A box the user edited is left where it is.
    const auto box = plot::draw_result_box(*ax, BOX, {}, {});
    box->set_text("Editado");
    box->set_position(0.4, 0.4);
    fig->set_size_inches(8, 3);
    fig->render_image();
    EXPECT_EQ(box->x(), 0.4);
}

TEST_F(ResultBoxes, TheMeasuredFrameIsTheDrawnOne) {
    const auto box = plot::draw_result_box(*ax, BOX, {}, {});
    const QRectF measured = plot::text_frame(*ax, *box);
    const QRectF drawn = frame(*box);
    EXPECT_NEAR(measured.left(), drawn.left(), 1.0);
    EXPECT_NEAR(measured.top(), drawn.top(), 1.0);
    EXPECT_NEAR(measured.width(), drawn.width(), 1.0);
    EXPECT_NEAR(measured.height(), drawn.height(), 1.0);
}

TEST_F(ResultBoxes, WrappedTextFitsItsWidthAndKeepsEveryCharacter) {
    fig::TextProps p;
    p.fontsize = 8;
    const std::string text =
        "Erro:\nA expressão 'sin(x' tem um parêntese sem par na posição 4 "
        "e_uma_palavra_longa_demais_para_caber_numa_linha_do_painel";
    const double width = 120;
    const std::string wrapped = plot::wrap_text(*ax, text, p, width);
    fig::Renderer r(nullptr, fig->dpi(), 1.0, fig::Target::Measure);
    const QFontMetricsF fm = r.metrics(r.font(p.fontsize));
    const QStringList lines = QString::fromStdString(wrapped).split('\n');
    EXPECT_GT(lines.size(), 3);
    EXPECT_EQ(lines.front(), "Erro:");  // line breaks of the text are kept
    for (const QString& l : lines) EXPECT_LE(fm.horizontalAdvance(l), width) << l.toStdString();
    QString a = QString::fromStdString(text), b = QString::fromStdString(wrapped);
    a.remove(' ').remove('\n');
    b.remove(' ').remove('\n');
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vx

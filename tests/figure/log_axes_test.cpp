// Logarithmic axes: decade ticks labelled 10ⁿ with minor ticks between them, limits from the
// positive data with margins in decades, non-positive values left out of the drawing, and
// error bars that reach below zero cut at the axes instead of breaking the figure.
#include <QDir>
#include <QFile>
#include <QImage>

#include "figure/axes.h"
#include "figure_fixture.h"

namespace vx {
namespace {

using test::FigureTest;
using test::linspace;

TEST(LogTicks, DecadesMinorTicksAndLabels) {
    struct Case {
        double lo, hi;
        int max_ticks;
        std::vector<double> majors;
        std::vector<std::string> labels;
    } cases[] = {
        {0.05, 2000, 9, {0.1, 1, 10, 100, 1000}, {"10⁻¹", "10⁰", "10¹", "10²", "10³"}},
        {1e-12, 1e6, 4, {1e-12, 1e-8, 1e-4, 1, 1e4}, {"10⁻¹²", "10⁻⁸", "10⁻⁴", "10⁰", "10⁴"}},
        {2, 8, 5, {2, 4, 6, 8}, {"2", "4", "6", "8"}},  // no decade inside: linear ticks
    };
    for (const Case& c : cases) {
        const std::vector<double> t = fig::log_ticks(c.lo, c.hi, c.max_ticks);
        ASSERT_EQ(t.size(), c.majors.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_DOUBLE_EQ(t[i], c.majors[i]);
        EXPECT_EQ(fig::format_log_ticks(t).labels, c.labels);
    }
    const auto minor = fig::log_minor_ticks(0.05, 2000, fig::log_ticks(0.05, 2000, 9));
    EXPECT_EQ(minor.front(), 0.05);
    EXPECT_EQ(minor.back(), 2000);
    EXPECT_EQ(minor.size(), 5u + 8 * 4 + 1);  // 0.05…0.09, 2…9 in four decades, 2000
    EXPECT_TRUE(fig::log_minor_ticks(1e-12, 1e6, fig::log_ticks(1e-12, 1e6, 4)).empty());
    EXPECT_TRUE(fig::log_ticks(-1, 10, 5).empty());
}

using LogAxesTest = FigureTest;

TEST_F(LogAxesTest, LimitsAndTransformFollowThePositiveData) {
    auto ax = fig->add_subplot();
    ax->plot({-5, 0, 1, 10, 100}, {-1, 0, 1e-3, 1, 1e3});
    ax->set_xscale_log(true);
    ax->set_yscale_log(true);
    EXPECT_FALSE(ax->is_affine());
    // 1e-3 … 1e3 is six decades; 5 % of them on each side.
    EXPECT_NEAR(std::log10(ax->get_ylim().lo), -3.3, 1e-12);
    EXPECT_NEAR(std::log10(ax->get_ylim().hi), 3.3, 1e-12);
    EXPECT_NEAR(std::log10(ax->get_xlim().lo), -0.1, 1e-12);
    // Equal ratios are equal distances; non-positive values have no place.
    const QPointF a = ax->to_display(1, 1e-3), b = ax->to_display(10, 1),
                  c = ax->to_display(100, 1e3);
    EXPECT_NEAR(b.x() - a.x(), c.x() - b.x(), 1e-9);
    EXPECT_NEAR(b.y() - a.y(), c.y() - b.y(), 1e-9);
    EXPECT_TRUE(std::isnan(ax->to_display(0, 1).x()));
    EXPECT_TRUE(std::isnan(ax->to_display(1, -2).y()));
    const auto back = ax->to_data(b);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x(), 10, 1e-9);
    EXPECT_NEAR(back->y(), 1, 1e-9);
    // Limits set by hand that a log axis cannot show give way to the data's.
    ax->set_ylim(-10, 10);
    EXPECT_GT(ax->get_ylim().lo, 0);
    ax->set_ylim(1e-2, 1e2);
    EXPECT_EQ(ax->get_ylim().lo, 1e-2);
    EXPECT_FALSE(ax->yminorticks().empty());
    EXPECT_EQ(ax->yticklabels().labels.front(), "10⁻²");
    // Clearing the axes brings back the linear scale.
    ax->clear();
    EXPECT_TRUE(ax->is_affine());
}

// A log plot drawn with markers, a line, error bars reaching below zero and a band, and one
// whose data are all non-positive: both render, the first with ink inside the axes.
TEST_F(LogAxesTest, DrawsWithoutCrashingWhateverTheData) {
    auto ax = fig->add_subplot();
    const auto x = linspace(0, 10, 50);
    std::vector<double> y, e, lo, hi;
    for (double v : x) {
        y.push_back(std::exp(-v));
        e.push_back(2 * std::exp(-v));  // reaches below zero
        lo.push_back(0.5 * std::exp(-v));
        hi.push_back(2 * std::exp(-v));
    }
    fig::LineProps p;
    p.marker = fig::Marker::Circle;
    ax->plot(x, y, p);
    ax->errorbar(x, y, e);
    ax->fill_between(x, lo, hi);
    ax->set_yscale_log(true);
    // Bars that reach zero do not pull the limits there.
    EXPECT_NEAR(std::log10(ax->get_ylim().lo), std::log10(0.5 * std::exp(-10.0)) - 0.05 * 4.64,
                0.05);
    const QImage img = fig->render_image(50);
    EXPECT_FALSE(img.isNull());
    auto other = std::make_shared<fig::Figure>();
    auto bad = other->add_subplot();
    bad->plot({0, 1, 2}, {-1, 0, -3});
    bad->set_xscale_log(true);
    bad->set_yscale_log(true);
    EXPECT_EQ(bad->get_ylim().lo, 1);
    EXPECT_FALSE(other->render_image(50).isNull());
}

// A band whose X starts at 0 (a cycle's time axis) on a log X: the point at 0 is left out, as
// it is from lines; nothing is painted outside the axes and the figure still exports.
TEST_F(LogAxesTest, ABandReachingZeroStaysInsideTheAxes) {
    auto ax = fig->add_subplot();
    const auto x = linspace(0, 0.1, 200);
    ax->fill_between(x, std::vector<double>(x.size(), 0.8), std::vector<double>(x.size(), 0.9),
                     {.color = "red"});
    ax->plot(x, std::vector<double>(x.size(), 0.85));
    ax->set_xscale_log(true);
    const QImage img = fig->render_image(100);
    ASSERT_FALSE(img.isNull());
    const QRectF box = ax->box();
    const QPointF band = ax->to_display(0.01, 0.82);
    EXPECT_EQ(img.pixelColor(int(band.x()), int(band.y())).red(), 255);  // drawn inside
    int red_outside = 0;
    for (int px = 0; px < int(box.left()) - 2; ++px) {
        const QColor c = img.pixelColor(px, int(band.y()));
        if (c.red() > 200 && c.green() < 100) ++red_outside;
    }
    EXPECT_EQ(red_outside, 0);
    const QString path = QDir::temp().filePath("vx_log_band_test.png");
    EXPECT_TRUE(fig->save_png(path, 100));
    QFile::remove(path);

    // A band reaching below zero on a log Y (a mean − σ) is cut at the bottom of the axes.
    auto other = std::make_shared<fig::Figure>();
    auto low = other->add_subplot();
    const auto t = linspace(1, 10, 50);
    low->fill_between(t, std::vector<double>(t.size(), -1.0), std::vector<double>(t.size(), 0.9),
                      {.color = "red"});
    low->plot(t, std::vector<double>(t.size(), 0.5));
    low->set_yscale_log(true);
    const QImage lowimg = other->render_image(100);
    const QRectF lowbox = low->box();
    const QColor bottom = lowimg.pixelColor(int(lowbox.center().x()), int(lowbox.bottom()) - 3);
    EXPECT_EQ(bottom.red(), 255);
    EXPECT_LT(bottom.green(), 100);
}

// Lines across the axes sit at their data value on a log axis: axhline(10) on a y axis of
// 1…1000 is a third of the way up, not at the linear place of 10 among the decades' logarithms.
TEST_F(LogAxesTest, LinesAcrossTheAxesAreLogMapped) {
    auto ax = fig->add_subplot();
    ax->plot({1, 10, 100, 1000}, {1, 10, 100, 1000});
    ax->set_xscale_log(true);
    ax->set_yscale_log(true);
    ax->set_xlim(1, 1000);
    ax->set_ylim(1, 1000);
    auto h = ax->axhline(10, {}, 0.25, 0.75);
    auto v = ax->axvline(100);
    fig->render_image(50);
    const QRectF box = ax->box();
    ASSERT_EQ(h->drawn_points().size(), 2u);
    ASSERT_EQ(v->drawn_points().size(), 2u);
    for (const QPointF& p : h->drawn_points())
        EXPECT_NEAR(p.y(), box.bottom() - box.height() / 3, 1e-6);
    EXPECT_NEAR(h->drawn_points()[0].x(), box.left() + 0.25 * box.width(), 1e-6);
    EXPECT_NEAR(h->drawn_points()[1].x(), box.left() + 0.75 * box.width(), 1e-6);
    for (const QPointF& p : v->drawn_points())
        EXPECT_NEAR(p.x(), box.left() + 2 * box.width() / 3, 1e-6);
    EXPECT_NEAR(v->drawn_points()[0].y(), box.bottom(), 1e-6);
    EXPECT_NEAR(v->drawn_points()[1].y(), box.top(), 1e-6);
}

}  // namespace
}  // namespace vx

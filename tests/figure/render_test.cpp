// Drawing: the reduced drawing of large data matches the full stroke, fonts fall back to the
// installed families, and the screen, PNG and PDF share one layout.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "figure_fixture.h"

using namespace vx::fig;
using vx::test::linspace;

namespace {

using RenderTest = vx::test::FigureTest;

// Pixels that differ clearly between two images of the same size.
int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            int d = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                    std::abs(p.blue() - q.blue());
            if (d > 200) ++n;
        }
    return n;
}

int inked(const QImage& a) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixelColor(x, y) != QColor(Qt::white)) ++n;
    return n;
}

// The same line stroked through every point by the painter onto an image, with round joins and
// round caps unless told otherwise.
void stroke_onto(QImage& img, const Axes& ax, const std::vector<double>& x,
                 const std::vector<double>& y, double width_pt, Qt::PenCapStyle cap = Qt::RoundCap,
                 QColor color = Qt::black) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(ax.box());
    QPen pen(color);
    pen.setWidthF(width_pt * 100 / 72.0);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    Affine2D t = ax.data_transform();
    std::vector<QPointF> pts;
    for (std::size_t i = 0; i < x.size(); ++i) pts.push_back(t.apply(x[i], y[i]));
    for (std::size_t i = 0; i + 1 < pts.size(); i += 200)
        p.drawPolyline(&pts[i], int(std::min<std::size_t>(201, pts.size() - i)));
}

QImage stroked(const QSize& size, const Axes& ax, const std::vector<double>& x,
               const std::vector<double>& y, double width_pt, Qt::PenCapStyle cap = Qt::RoundCap,
               QColor color = Qt::black) {
    QImage full(size, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::white);
    stroke_onto(full, ax, x, y, width_pt, cap, color);
    return full;
}

// Lines over an ascending x are painted by pixel columns at every length, reduced to per-column
// envelopes when far denser than the pixels; the picture is the full stroke's, within
// antialiasing, for smooth and noisy lines, sparse and dense, thin and thick.
TEST_F(RenderTest, ColumnPaintedLinesLookLikeTheirFullStroke) {
    struct Case {
        int n;
        double noise, width_pt;
    };
    for (const Case c : {Case{300, 0.0, 1.5}, Case{1000, 0.3, 1.5}, Case{2000, 0.3, 4.0},
                         Case{5000, 0.3, 0.8}, Case{12000, 0.3, 1.5}, Case{200000, 0.0, 1.5}}) {
        SCOPED_TRACE(c.n);
        fig = std::make_shared<Figure>(8, 6, 100);
        auto x = linspace(0, 50, c.n);
        std::vector<double> y(x.size());
        std::uint64_t state = 7;
        for (std::size_t i = 0; i < x.size(); ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
            y[i] = std::sin(x[i]) + 0.3 * std::sin(91.0 * x[i]) + c.noise * u;
        }
        if (c.n == 200000) y[120000] += 4.0;
        auto ax = fig->add_subplot();
        ax->set_axis_off();
        auto line = ax->plot(x, y, {.color = "black", .linewidth = c.width_pt});
        QImage fast = fig->render_image();
        // Reduced to at most four points per quarter pixel column, not 200000.
        if (c.n == 200000) {
            EXPECT_LT(line->drawn_points().size(), std::size_t(16 * 800));
        }
        QImage full = stroked(fast.size(), *ax, x, y, c.width_pt);
        int ink = inked(full);
        ASSERT_GT(ink, 2000);
        // Antialiasing alone: the thinnest line has the largest share of edge pixels (3 %).
        EXPECT_LT(differing(fast, full), ink / 20);
        if (c.n == 200000) {  // the lone spike survives the reduction
            QPointF spike = ax->to_display(x[120000], y[120000]);
            EXPECT_NE(fast.pixelColor(int(spike.x()), int(spike.y()) + 2), QColor(Qt::white));
        }
    }
}

// Shorter lines over an ascending x are column-painted too, and keep the square caps and the
// translucency of their stroke: steep and shallow ends, a thick pen, a run broken by a gap.
TEST_F(RenderTest, ShortColumnPaintedLinesKeepTheirSquareCaps) {
    struct Case {
        int n;
        double slope, alpha;
        bool gap;
    };
    for (const Case c :
         {Case{20, 0.2, 1.0, false}, Case{60, 3.0, 0.9, false}, Case{240, -0.8, 0.9, true}}) {
        SCOPED_TRACE(c.n);
        fig = std::make_shared<Figure>(6, 4, 100);
        auto x = linspace(1, 9, c.n);
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = c.slope * x[i] + std::sin(x[i]);
        auto ax = fig->add_subplot();
        ax->set_axis_off();
        ax->set_xlim(0, 10);
        ax->set_ylim(std::min(y.front(), y.back()) - 3, std::max(y.front(), y.back()) + 3);
        if (c.gap)  // wider than the pen
            for (std::size_t i = x.size() / 2; i < x.size() / 2 + 20; ++i) y[i] = NAN;
        ax->plot(x, y, {.color = "black", .linewidth = 8, .alpha = c.alpha});
        QImage fast = fig->render_image();
        QColor ink_color(0, 0, 0, int(std::lround(c.alpha * 255)));
        std::vector<double> xs, ys;
        QImage full(fast.size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::white);
        // Each run of the line on its own, as the stroker draws it.
        for (std::size_t i = 0; i <= x.size(); ++i) {
            if (i < x.size() && !std::isnan(y[i])) {
                xs.push_back(x[i]), ys.push_back(y[i]);
                continue;
            }
            QImage run = stroked(fast.size(), *ax, xs, ys, 8, Qt::SquareCap, ink_color);
            QPainter p(&full);
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.drawImage(0, 0, run);
            xs.clear(), ys.clear();
        }
        const int ink = inked(full);
        ASSERT_GT(ink, 500);
        // Round caps in place of square ones leave 30-75 such pixels; the stroker's own joins
        // of so sparse a line stick out by a pixel here and there.
        EXPECT_LT(differing(fast, full), 16) << ink;
        int off = 0;  // translucency: the same grey inside the line
        for (int yy = 0; yy < fast.height(); ++yy)
            for (int xx = 0; xx < fast.width(); ++xx)
                off += std::abs(fast.pixelColor(xx, yy).red() - full.pixelColor(xx, yy).red()) > 40;
        EXPECT_LT(off, ink / 20);
    }
}

// A batch overlay: translucent coloured curves of a few hundred points under opaque fits of
// 1,500, column-painted one over another, blend as their strokes do, colour by colour.
TEST_F(RenderTest, OverlaidColouredLinesBlendAsTheirStrokes) {
    fig = std::make_shared<Figure>(6, 4, 100);
    auto ax = fig->add_subplot();
    ax->set_axis_off();
    ax->set_xlim(0, 1);
    ax->set_ylim(0.3, 1.05);
    const char* colors[] = {"#f1c40f", "#e91e63", "#1abc9c", "#3498db", "#9b59b6", "#7f8c8d"};
    struct Drawn {
        std::vector<double> x, y;
        double width;
        Qt::PenCapStyle cap;
        QColor color;
    };
    std::vector<Drawn> lines;
    for (int k = 0; k < 6; ++k) {
        const double tau = 0.15 + 0.1 * k;
        Drawn data{linspace(0, 1, 240), {}, 2.6, Qt::SquareCap, QColor(colors[k])};
        for (double v : data.x) data.y.push_back(0.35 + 0.65 * std::exp(-v / tau));
        data.color.setAlphaF(0.9);
        Drawn fit{linspace(0, 1, 1500), {}, 1.7, Qt::RoundCap, QColor("#e74c3c")};
        for (double v : fit.x) fit.y.push_back(0.35 + 0.66 * std::exp(-v / (tau * 1.02)));
        ax->plot(data.x, data.y, {.color = colors[k], .linewidth = 2.6, .alpha = 0.9});
        ax->plot(fit.x, fit.y, {.color = "#e74c3c", .linewidth = 1.7});
        lines.push_back(std::move(data));
        lines.push_back(std::move(fit));
    }
    QImage fast = fig->render_image();
    QImage full(fast.size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::white);
    for (const Drawn& d : lines) stroke_onto(full, *ax, d.x, d.y, d.width, d.cap, d.color);
    const int ink = inked(full);
    ASSERT_GT(ink, 5000);
    // Edges differ by antialiasing only; channels mixed up or a wrong blend colour every
    // pixel the curves cover.
    EXPECT_LT(differing(fast, full), ink / 200);
    int off = 0;
    for (int yy = 0; yy < fast.height(); ++yy)
        for (int xx = 0; xx < fast.width(); ++xx) {
            const QColor p = fast.pixelColor(xx, yy), q = full.pixelColor(xx, yy);
            off += std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue())}) > 48;
        }
    EXPECT_LT(off, ink / 100) << ink;
}

// A table paints its faces in runs and its grid lines once each; the picture is that of every
// cell filled and outlined in turn: styled header, striped rows, a column outlined in another
// colour.
TEST_F(RenderTest, TablesLookLikeTheirCellsFilledAndOutlinedInTurn) {
    fig = std::make_shared<Figure>(6, 4, 100);
    auto ax = fig->add_subplot();
    ax->set_axis_off();
    std::vector<std::vector<std::string>> rows(9, std::vector<std::string>(5, "     "));
    auto t = ax->table(rows, std::vector<std::string>(5, "       "), {.fontsize = 11});
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->cols(); ++c) {
            TableCell& cell = t->cell(r, c);
            cell.edgecolor = to_color(c == 2 ? "#e67e22" : "#c9d6e0");
            cell.facecolor = to_color(r == 0 ? "#1a2a3a" : r % 2 ? "#ffffff" : "#eef3f7");
        }
    QImage fast = fig->render_image();
    QImage plain(fast.size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    {
        QPainter p(&plain);
        p.setRenderHint(QPainter::Antialiasing);
        for (int r = 0; r < t->rows(); ++r)
            for (int c = 0; c < t->cols(); ++c) {
                const TableCell& cell = t->cell(r, c);
                QPen pen(cell.edgecolor.qcolor());
                pen.setWidthF(100 / 72.0);
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
                p.setBrush(cell.facecolor.qcolor());
                p.drawPolygon(QPolygonF(cell.drawn));
            }
    }
    const int ink = inked(plain);
    ASSERT_GT(ink, 20000);
    EXPECT_EQ(differing(fast, plain), 0);
    int off = 0;  // grid lines drawn once where the cells drew them twice: edge pixels only
    for (int yy = 0; yy < fast.height(); ++yy)
        for (int xx = 0; xx < fast.width(); ++xx) {
            const QColor p = fast.pixelColor(xx, yy), q = plain.pixelColor(xx, yy);
            off += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                       std::abs(p.blue() - q.blue()) >
                   60;
        }
    EXPECT_LT(off, ink / 30) << ink;
}

// Raster targets draw each text line's glyphs as shaped once and kept by the figure; the
// picture is the painter's own text drawing (what vector targets get), on the first draw and on
// the redraws from the kept glyphs: lines, accents, bold, mono, rotation, several lines.
TEST_F(RenderTest, KeptGlyphsDrawAsThePaintersText) {
    fig = std::make_shared<Figure>(6, 4, 100);
    auto ax = fig->add_subplot();
    ax->set_axis_off();
    const TextProps plain{.coords = Coords::Axes, .fontsize = 11};
    ax->text(0.05, 0.85, "Lente Térmica — Média das quedas", plain);
    TextProps bold = plain;
    bold.bold = true, bold.fontsize = 14;
    ax->text(0.05, 0.65, "Parâmetros de Ajuste (θ, tc, R²)", bold);
    TextProps mono = plain;
    mono.family = FontFamily::Mono;
    ax->text(0.05, 0.45, "9.9e-05  0.00012  1.0000", mono);
    TextProps turned = plain;
    turned.rotation = 90;
    ax->text(0.9, 0.2, "Intensidade (u.a.)", turned);
    ax->text(0.05, 0.25, "primeira linha\nsegunda, mais longa\nfim", plain);
    const auto drawn = [&](Target target) {
        QImage img(600, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        fig->draw(p, target, 1.0);
        return img;
    };
    const QImage text = drawn(Target::Svg);  // the painter's drawText
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const QImage kept = drawn(Target::Image);
        const int ink = inked(text);
        ASSERT_GT(ink, 2000);
        EXPECT_LT(differing(kept, text), ink / 100);
        int off = 0;
        for (int yy = 0; yy < kept.height(); ++yy)
            for (int xx = 0; xx < kept.width(); ++xx)
                off += std::abs(kept.pixelColor(xx, yy).red() - text.pixelColor(xx, yy).red()) > 48;
        EXPECT_LT(off, ink / 50) << ink;
    }
}

TEST_F(RenderTest, FontsFallBackToInstalledFamilies) {
    Renderer r(nullptr, 100, 1, Target::Measure);
    EXPECT_EQ(QFontInfo(r.font(10)).family(), "DejaVu Sans");
    EXPECT_EQ(QFontInfo(r.font(10, FontFamily::Mono)).family(), "DejaVu Sans Mono");
    // Sizes are points converted with the figure's dpi.
    QFontMetricsF m100 = r.metrics(r.font(12));
    Renderer r300(nullptr, 300, 1, Target::Measure);
    QFontMetricsF m300 = r300.metrics(r300.font(12));
    EXPECT_NEAR(m100.height(), 12 * 100 / 72.0 * 1.164, 1.0);  // DejaVu's line height is 1.164 em
    EXPECT_NEAR(m300.horizontalAdvance("Tempo (s)") / m100.horizontalAdvance("Tempo (s)"), 3.0,
                0.1);
}

TEST_F(RenderTest, ExportAtThreeHundredDpiScalesTheScreenLayout) {
    auto ax = fig->add_subplot();
    ax->plot({0, 1}, {0, 1});
    ax->set_title("Título");
    QImage screen = fig->render_image(100);
    QImage print = fig->render_image(300);
    ASSERT_EQ(print.width(), 3 * screen.width());
    // Compared at a quarter of the screen size: frame lines snap to whole pixels on each target,
    // so they sit up to half a pixel apart; what must agree is where everything is.
    QSize small = screen.size() / 4;
    QImage a = screen.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage b = print.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(differing(a, b), inked(a) / 20);
}

TEST_F(RenderTest, EmptyAndDegenerateDataDrawWithoutTrouble) {
    auto ax = fig->add_subplot();
    ax->plot({}, {});
    ax->plot({NAN, NAN}, {NAN, 1});
    ax->plot({1e300, -1e300}, {1e300, -1e300}, {.marker = Marker::Star});
    ax->fill_between({0}, {1}, 0.0);
    ax->text(0, 0, "");
    ax->legend();
    ax->set_xlim(0, 0);
    QImage img = fig->render_image();
    EXPECT_EQ(img.width(), 1000);
    EXPECT_THROW(ax->plot({1, 2}, {1}), std::invalid_argument);
}

}  // namespace

namespace {
// Distance from q to the polyline through pts.
double distance_to(const std::vector<QPointF>& pts, QPointF q) {
    double best = 1e300;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const QPointF d = pts[i] - pts[i - 1], w = q - pts[i - 1];
        const double len2 = d.x() * d.x() + d.y() * d.y();
        const double t =
            len2 > 0 ? std::clamp((w.x() * d.x() + w.y() * d.y()) / len2, 0.0, 1.0) : 0;
        const QPointF e = w - t * d;
        best = std::min(best, std::hypot(e.x(), e.y()));
    }
    return best;
}
}  // namespace

// Long solid lines are stroked through fewer vertices; the simplified line never strays more
// than the tolerance from any original point, and keeps the ends, spikes and reversals.
TEST(Render, SimplifiedPolylinesStayOnTheOriginal) {
    std::vector<QPointF> straight;
    for (int i = 0; i < 1000; ++i) straight.emplace_back(0.5 * i, 3.0 + 0.25 * i);
    const auto s1 = simplify_polyline(straight.data(), int(straight.size()), kSimplifyTolerance);
    ASSERT_EQ(s1.size(), 2u);
    EXPECT_EQ(s1.front(), straight.front());
    EXPECT_EQ(s1.back(), straight.back());

    std::vector<QPointF> wave;
    for (int i = 0; i < 3000; ++i)
        wave.emplace_back(0.2 * i, 200 + 150 * std::sin(i * 0.004) * std::exp(-i * 0.0007));
    wave[1500].ry() -= 40;                                               // a one-point spike
    wave.insert(wave.begin() + 2200, {{380.0, 100.0}, {500.0, 100.0}});  // a jump back
    const auto s2 = simplify_polyline(wave.data(), int(wave.size()), kSimplifyTolerance);
    EXPECT_LT(s2.size(), wave.size() / 5);
    double worst = 0;
    for (const QPointF& q : wave) worst = std::max(worst, distance_to(s2, q));
    EXPECT_LE(worst, kSimplifyTolerance + 1e-9);
    EXPECT_NE(std::find(s2.begin(), s2.end(), wave[1500]), s2.end());

    EXPECT_TRUE(simplify_polyline(wave.data(), 0, 0.1).empty());
    EXPECT_EQ(simplify_polyline(wave.data(), 2, 0.1).size(), 2u);
}

// The function-panel mosaic without a window: in a full 6 × 6 grid the titles and tick labels of
// neighbouring panels stay apart, a small grid keeps the sizes asked for, and an error is
// wrapped inside its own panel.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "../figure/figure_fixture.h"
#include "figure/renderer.h"
#include "figure/text.h"
#include "plot/mosaic_figure.h"
#include "plot/plot_engine.h"
#include "plot/result_boxes.h"

namespace vx {
namespace {

// The helpers rebuild in pixels where titles and tick labels lie, using the boxes, font sizes and
// pads that the axes report, so a test can compare rectangles of neighbouring panels.
class MosaicFigure : public test::FigureTest {
  protected:
    PlotEngine engine;

    // The titles differ only in their trailing number, which counts from 1 while the vector counts
    // from 0.
    std::vector<mosaic::PanelSpec> panels(int n, const std::string& expr) {
        std::vector<mosaic::PanelSpec> out;
        for (int i = 0; i < n; ++i)
            out.push_back({"2D", {expr}, "x·sin(x) + cos(3x) painel " + std::to_string(i + 1), {}});
        return out;
    }
    // Measures with the figure's own dpi, since metrics taken at another resolution could not be
    // compared with the pixel boxes.
    QFontMetricsF metrics(double size, bool bold = false) {
        fig::Renderer r(nullptr, fig->dpi(), 1.0, fig::Target::Measure);
        return r.metrics(r.font(size, fig::FontFamily::Sans, bold));
    }
    // There are 72 points to the inch, so at 100 dpi a pad of 6 points is 8.33 pixels.
    double pt(double p) { return p * fig->dpi() / 72.0; }
    // Where the title is drawn: centred over the box, its baseline `pad` above it.
    QRectF title_rect(const fig::Axes& ax) {
        const QFontMetricsF fm = metrics(ax.title_props().fontsize, ax.title_props().bold);
        const double w = fm.horizontalAdvance(QString::fromStdString(ax.title()));
        // Screen Y grows downwards, so the pad is subtracted to move up from the box.
        const double base = ax.box().top() - pt(ax.title_props().pad);
        return {ax.box().center().x() - w / 2, base - fm.ascent(), w, fm.ascent() + fm.descent()};
    }
    // The band of X tick labels under a box.
    QRectF xtick_band(const fig::Axes& ax) {
        // The band is 20 pixels wider than the box on each side, because a label centred on an end
        // tick overhangs the edge.
        const double top = ax.box().bottom() + pt(ax.xaxis().tick_length + ax.xaxis().tick_pad);
        return {ax.box().left() - 20, top, ax.box().width() + 40,
                metrics(ax.xaxis().labelsize).height()};
    }
    // Without labels this gives 0, and the caller then counts only the tick and its pad.
    double widest_ytick(const fig::Axes& ax) {
        double w = 0;
        for (const std::string& l : ax.yticklabels().labels)
            w = std::max(
                w, metrics(ax.yaxis().labelsize).horizontalAdvance(QString::fromStdString(l)));
        return w;
    }
};

TEST_F(MosaicFigure, SixBySixPanelsKeepTheirTextsApart) {
    plot::MosaicSettings s;
    s.font = 12;
    const auto axes = plot::draw_mosaic(*fig, engine, panels(36, "x*sin(x)*100"), 6, 6, {}, s);
    ASSERT_EQ(axes.size(), 36u);
    fig->render_image();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            // Panels come row by row: row 2, column 3 is index 15, the one above it is 9 and the
            // one to its left is 14.
            const fig::Axes& ax = *axes[size_t(r * 6 + c)];
            SCOPED_TRACE(testing::Message() << "panel " << r << "," << c);
            EXPECT_LT(ax.title_props().fontsize, 12.0);  // too small a panel for 12 points
            const QRectF title = title_rect(ax);
            if (r > 0) {
                EXPECT_FALSE(title.intersects(xtick_band(*axes[size_t((r - 1) * 6 + c)])));
            }
            if (c > 0) {
                const fig::Axes& left = *axes[size_t(r * 6 + c - 1)];
                EXPECT_FALSE(title.intersects(title_rect(left)));
                // The furthest left the Y tick labels reach, which must stay clear of the left
                // neighbour's box.
                const double tick_left = ax.box().left() -
                                         pt(ax.yaxis().tick_length + ax.yaxis().tick_pad) -
                                         widest_ytick(ax);
                EXPECT_GT(tick_left, left.box().right());
            }
        }
}

TEST_F(MosaicFigure, ASmallGridKeepsTheSizesAskedFor) {
    plot::MosaicSettings s;
    s.font = 14;
    const auto axes = plot::draw_mosaic(*fig, engine, panels(4, "sin(x)"), 2, 2, {}, s);
    // Uses the same grid and font as the drawing call, so these gaps belong to the sizes checked
    // below.
    const plot::MosaicMetrics m = plot::mosaic_metrics(*fig, 2, 2, 14);
    EXPECT_DOUBLE_EQ(m.hspace, 0.45);
    EXPECT_DOUBLE_EQ(m.wspace, 0.35);
    for (const auto& ax : axes) {
        EXPECT_DOUBLE_EQ(ax->title_props().fontsize, 14);
        EXPECT_TRUE(ax->title_props().bold);
        EXPECT_DOUBLE_EQ(ax->xaxis().labelsize, 11);
    }
}

TEST_F(MosaicFigure, ErrorsWrapInsideTheirPanel) {
    auto specs = panels(36, "x");
    // Panel 7 fails on unknown names in its formula and panel 8 on its type, so both kinds of
    // failure are covered.
    specs[7].expressions = {
        "sin(x) + uma_variavel_que_nao_existe_em_lugar_algum * cos(x) + "
        "outra_variavel_que_tambem_nao_existe_em_parte_alguma"};
    specs[8].type = "Tipo Que Nao Existe";
    const auto axes = plot::draw_mosaic(*fig, engine, specs, 6, 6, {}, {});
    fig->render_image();
    for (int i : {7, 8}) {
        const fig::Axes& ax = *axes[size_t(i)];
        const auto texts = ax.texts();
        ASSERT_EQ(texts.size(), 1u) << i;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(texts[0]->text().rfind("Erro:\n", 0), 0u);
        // The prefix brings one line break of its own, so a second one shows that the message was
        // broken too.
        EXPECT_GT(std::count(texts[0]->text().begin(), texts[0]->text().end(), '\n'), 1) << i;
        const QRectF frame = texts[0]->drawn_extent().boundingRect();
        EXPECT_GE(frame.left(), ax.box().left()) << i;
        EXPECT_LE(frame.right(), ax.box().right()) << i;
        EXPECT_GE(frame.top(), ax.box().top()) << i;
        EXPECT_LE(frame.bottom(), ax.box().bottom()) << i;
    }
    // The panel just before the failing ones gets no error text.
    EXPECT_TRUE(axes[6]->texts().empty());
}

}  // namespace
}  // namespace vx

// The batch figures on real axes: colours kept back in the samples, fits over the working range,
// the shared fit legend entry, the calibration ticks and box, the table's styling and shape, the
// stacked spectra without Y ticks.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <deque>

#include "../figure/figure_fixture.h"
#include "core/experimental_engine.h"
#include "plot/plot_engine.h"

namespace vx {
namespace {

using fig::to_color;

class BatchFigures : public test::FigureTest {
  protected:
    PlotEngine engine;
    fig::AxesPtr ax = fig->add_subplot();

    // A straight sample y = a·x + b over [x0, x1]; fitted when asked.
    static SampleResult sample(const std::string& label, double x0, double x1, bool fitted,
                               std::optional<std::string> color = {}) {
        const Array x = Array::LinSpaced(50, x0, x1);
        SampleResult s(label, x, 2.0 * x + 1.0, std::move(color));
        if (fitted) {
            s.func = ExperimentalEngine::_model_for("Linear");
            Array p(2);
            p << 2.0, 1.0;
            s.popt = p;
        }
        return s;
    }
    std::vector<std::shared_ptr<fig::Line2D>> lines() const { return ax->lines(); }
    std::vector<std::string> legend_texts() const {
        auto l = ax->get_legend();
        return l ? l->texts() : std::vector<std::string>{};
    }
};

TEST_F(BatchFigures, OverlayColoursAreStoredAndRedsGuarded) {
    std::deque<SampleResult> samples;
    for (int i = 0; i < 11; ++i) samples.push_back(sample("s" + std::to_string(i), 0, 1, false));
    samples[3].color = "#c0392b";  // reads as red: a data curve never is
    samples[4].color = "navy";
    engine.plot_batch_overlay(*ax, samples, true);
    EXPECT_EQ(samples[0].color, "#f1c40f");
    EXPECT_EQ(samples[1].color, "#e91e63");
    EXPECT_EQ(samples[3].color, "#2980b9");
    EXPECT_EQ(samples[4].color, "navy");
    EXPECT_EQ(samples[10].color, "#f1c40f");  // the palette starts again
    ASSERT_EQ(lines().size(), 11u);           // no fits: data only
    const auto l = lines()[3];
    EXPECT_EQ(l->color(), to_color("#2980b9").with_alpha(l->color().a));
    EXPECT_DOUBLE_EQ(l->linewidth(), 2.6);
    EXPECT_DOUBLE_EQ(l->alpha(), 0.9);
    EXPECT_DOUBLE_EQ(l->zorder(), 3);
    const auto texts = legend_texts();
    EXPECT_EQ(texts.size(), 11u);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Ajuste teórico"), 0);
    EXPECT_DOUBLE_EQ(ax->get_legend()->fontsize(), 9);
    EXPECT_DOUBLE_EQ(ax->get_legend()->framealpha(), 0.9);
    EXPECT_EQ(ax->get_legend()->edgecolor().hex(), "#000000");  // the axes' foreground

    // On axes already styled dark, the legend's frame and texts take the light foreground.
    auto dark = fig->add_subplot();
    for (auto side : {fig::Side::Left, fig::Side::Bottom})
        dark->spine(side).color = to_color("white");
    dark->set_facecolor(to_color("#1a1a2e"));
    engine.plot_batch_overlay(*dark, samples, false);
    EXPECT_EQ(dark->get_legend()->edgecolor().hex(), "#ffffff");
    EXPECT_EQ(dark->get_legend()->labelcolor().hex(), "#ffffff");
    EXPECT_EQ(dark->get_legend()->facecolor().hex(), "#1a1a2e");
}

TEST_F(BatchFigures, FitsFollowTheWorkingRangeWithOneLegendEntry) {
    std::deque<SampleResult> samples;
    samples.push_back(sample("a", 0, 1, true));
    samples.push_back(sample("b", 0, 1, false));
    samples.push_back(sample("c", 2, 7, true));  // e.g. an averaged decay on its own time axis
    engine.plot_batch_overlay(*ax, samples, true, 3.0, 1.1);
    std::vector<std::shared_ptr<fig::Line2D>> fits;
    for (const auto& l : lines())
        if (l->xdata().size() == 1500) fits.push_back(l);
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_DOUBLE_EQ(fits[1]->xdata().front(), 2);
    EXPECT_DOUBLE_EQ(fits[1]->xdata().back(), 7);
    EXPECT_NEAR(fits[1]->ydata().back(), 15, 1e-12);
    for (const auto& f : fits) {
        EXPECT_EQ(f->color(), to_color("#e74c3c"));
        EXPECT_DOUBLE_EQ(f->linewidth(), 1.1);
        EXPECT_DOUBLE_EQ(f->zorder(), 6);
        EXPECT_FALSE(f->has_legend_label());
    }
    EXPECT_EQ(legend_texts(), (std::vector<std::string>{"a", "b", "c", "Ajuste teórico"}));

    // Without show_fit nothing red is drawn.
    auto ax2 = fig->add_subplot(2, 1, 2);
    engine.plot_batch_overlay(*ax2, samples, false);
    EXPECT_EQ(ax2->lines().size(), 3u);
}

TEST_F(BatchFigures, CalibrationPointsLineTicksAndBox) {
    const CalibrationResult c = BatchEngine::calibration(
        (Array(3) << 1.0, 2.0, 4.0).finished(), std::vector<std::string>{"1:0", "1:1", "0:1"});
    engine.plot_calibration(*ax, c, "θ ×10");
    ASSERT_EQ(lines().size(), 2u);
    const auto pts = lines()[0];
    EXPECT_EQ(pts->linestyle(), fig::LineStyle::None);
    EXPECT_EQ(pts->marker(), fig::Marker::Square);
    EXPECT_EQ(pts->color(), to_color("#2c3e50"));
    EXPECT_GT(pts->zorder(), lines()[1]->zorder());  // points above the line
    EXPECT_EQ(lines()[1]->color(), to_color("#e74c3c"));
    EXPECT_EQ(lines()[1]->xdata().size(), 200u);
    EXPECT_EQ(ax->xticks(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(ax->xticklabels().labels, (std::vector<std::string>{"1:0", "1:1", "0:1"}));
    EXPECT_EQ(ax->yaxis().label, "θ ×10");
    ASSERT_EQ(ax->texts().size(), 1u);
    // The equation and R² as they always were, then the slope and intercept with their errors.
    EXPECT_EQ(ax->texts()[0]->text(),
              c.equation + "\nR² = " + fmt::format("{:.4f}", c.r2) +
                  "\ninclinação = " + format_value_error(c.slope, c.slope_error) +
                  "\nintercepto = " + format_value_error(c.intercept, c.intercept_error));
    EXPECT_EQ(legend_texts(), (std::vector<std::string>{"Dados", "Ajuste Linear"}));
}

TEST_F(BatchFigures, CalibrationWithNumbersForLabelsSaysWhatXIs) {
    // Labels that read as concentrations are the line's X: the points and the ticks sit at
    // 20…50. Labels that cannot be the X (all the same number) leave the positions 0…3, and the
    // box says so, since y = a·x + b applied to the labels would give nonsense.
    const Array v = (Array(4) << 0.5, 0.7, 0.9, 1.2).finished();
    const std::string note = "x = posição da amostra (0…3), não o valor do rótulo";
    struct Case {
        std::vector<std::string> cats;
        std::vector<double> ticks;
        bool noted;
    } cases[] = {{{"20", "30", " 40", "5e1"}, {20, 30, 40, 50}, false},
                 {{"20 mM", "30", "40", "50"}, {0, 1, 2, 3}, false},
                 {{"25", "25", "25", "25"}, {0, 1, 2, 3}, true},
                 {{"20", "30"}, {0, 1, 2, 3}, false}};  // too few: the note on the labels says it
    for (const auto& k : cases) {
        auto a = fig->add_subplot();
        engine.plot_calibration(*a, BatchEngine::calibration(v, k.cats));
        EXPECT_EQ(a->xticks(), k.ticks) << k.cats[0];
        EXPECT_EQ(a->lines()[0]->xdata(), k.ticks) << k.cats[0];
        const std::string box = a->texts().back()->text();  // the box comes after any note
        EXPECT_NE(box.find("inclinação"), std::string::npos);
        EXPECT_EQ(box.find(note) != std::string::npos, k.noted) << box;
    }
}

TEST_F(BatchFigures, CalibrationWithTooFewOrTooManyLabels) {
    const Array v = (Array(4) << 1.0, 2.0, 3.0, 5.0).finished();
    struct Case {
        std::vector<std::string> cats;
        std::vector<std::string> ticks;
        std::string note;
    } cases[] = {
        {{"A", "B"}, {"A", "B", "#3", "#4"}, "2 rótulo(s) para 4 amostra(s)"},  // samples 3, 4
        {{"A", "B", "C", "D", "E", "F"}, {"A", "B", "C", "D"}, "6 rótulo(s) para 4 amostra(s)"},
    };
    for (const auto& k : cases) {
        auto a = fig->add_subplot();
        engine.plot_calibration(*a, BatchEngine::calibration(v, k.cats));
        EXPECT_EQ(a->xticklabels().labels, k.ticks);
        std::vector<std::string> texts;
        for (const auto& t : a->texts()) texts.push_back(t->text());
        EXPECT_NE(std::find(texts.begin(), texts.end(), k.note), texts.end()) << k.note;
        EXPECT_EQ(a->yaxis().label, "Parâmetro");
        fig->render_image(50);  // draws without failing
    }
}

// Fifty samples under an overlay: the rows do not fit the lower axes even at six points, so
// they are set in blocks side by side, each under its header, and the drawn table stays inside
// the figure (they ran over the overlay, its own title and off the page). A short table keeps
// one block.
TEST_F(BatchFigures, ALargeTableIsSetInBlocksInsideTheFigure) {
    fig->clear();
    fig::GridSpec grid = fig->subplot_params();
    grid.height_ratios = {2.2, 1.0};
    grid.hspace = 0.35;
    const auto axes = fig->subplots(2, 1, grid);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({fmt::format("tl_{:02}", i), "Lente Térmica (Shen)", "0.0995", "0.9999"});
    const PlotEngine::TableBlocks tb =
        PlotEngine::table_blocks({"Amostra", "Modelo", "θ", "R²"}, rows, fig->width_in() * 72.0,
                                 axes[1]->position().height() * fig->height_in() * 72.0);
    ASSERT_GT(tb.blocks, 1u);
    auto t = engine.plot_table(*axes[1], {"Amostra", "Modelo", "θ", "R²"}, rows,
                               std::string("Parâmetros de Ajuste por Amostra"));
    EXPECT_EQ(t->cols(), int(4 * tb.blocks));
    EXPECT_EQ(t->rows(), int((50 + tb.blocks - 1) / tb.blocks) + 1);
    EXPECT_EQ(t->cell(0, 4).text, "Amostra");  // each block under its own header
    EXPECT_EQ(t->cell(1, 4).text, fmt::format("tl_{:02}", (50 + tb.blocks - 1) / tb.blocks));
    EXPECT_TRUE(t->cell(1, 4).bold);
    fig->render_image(100);
    const QRectF drawn = t->drawn_rect();
    EXPECT_GE(drawn.left(), 0.0);
    EXPECT_LE(drawn.right(), fig->width_px());
    EXPECT_LE(drawn.bottom(), fig->height_px());

    EXPECT_EQ(PlotEngine::table_blocks({"Amostra", "θ"}, {{"a", "1"}, {"b", "2"}}, 700, 100).blocks,
              1u);
}

TEST_F(BatchFigures, TableStylingAndShape) {
    auto t = engine.plot_table(*ax, {"Amostra", "θ", "R²"},
                               {{"a1", "0.1000", "0.9990"}, {"a2", "0.2000", "0.9980"}},
                               std::string("Parâmetros de Ajuste por Amostra"));
    EXPECT_FALSE(ax->axison());
    EXPECT_EQ(ax->title(), "Parâmetros de Ajuste por Amostra");
    EXPECT_DOUBLE_EQ(ax->title_props().fontsize, 14);
    EXPECT_TRUE(ax->title_props().bold);
    ASSERT_EQ(t->rows(), 3);
    ASSERT_EQ(t->cols(), 3);
    EXPECT_DOUBLE_EQ(t->fontsize(), 11);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(t->cell(0, c).facecolor, to_color("#1a2a3a"));
        EXPECT_EQ(t->cell(0, c).textcolor, to_color("white"));
        EXPECT_TRUE(t->cell(0, c).bold);
        EXPECT_EQ(t->cell(1, c).facecolor, to_color("#ffffff"));
        EXPECT_EQ(t->cell(2, c).facecolor, to_color("#eef3f7"));
        EXPECT_EQ(t->cell(1, c).edgecolor, to_color("#c9d6e0"));
        EXPECT_EQ(t->cell(1, c).bold, c == 0);
    }

    // Ragged rows: a short one ends in dashes, a long one gets a blank heading.
    auto a2 = fig->add_subplot();
    auto r = engine.plot_table(*a2, {"Amostra", "Ajuste"}, {{"x"}, {"y", "—", "extra"}});
    ASSERT_EQ(r->cols(), 3);
    EXPECT_EQ(r->cell(0, 2).text, "");
    EXPECT_EQ(r->cell(1, 1).text, "—");
    EXPECT_EQ(r->cell(1, 2).text, "—");
    EXPECT_EQ(r->cell(2, 2).text, "extra");
}

TEST_F(BatchFigures, ALongTableShrinksToStayOnTheFigure) {
    fig->clear();
    auto grid = fig->subplot_params();
    grid.height_ratios = {2.2, 1};
    auto axes = fig->subplots(2, 1, grid);
    std::vector<std::vector<std::string>> rows(12, {"amostra", "1.0000", "0.9990"});
    auto t = engine.plot_table(*axes[1], {"Amostra", "θ", "R²"}, rows);
    EXPECT_LT(t->fontsize(), 11);
    fig->render_image(100);
    const QRectF box = axes[1]->box();
    EXPECT_LE(t->drawn_rect().height(), box.height() * 1.05);
}

TEST_F(BatchFigures, StackedSpectraNamedAtTheRightWithoutYTicks) {
    std::vector<StackedSpectrum> st(2);
    st[0].label = "branco";
    st[0].x = Array::LinSpaced(10, 100, 200);
    st[0].y_shifted = Array::LinSpaced(10, 0, 1);
    st[1].label = "analito";
    st[1].x = Array::LinSpaced(10, 100, 200);
    st[1].y_shifted = Array::LinSpaced(10, 0.6, 1.6);
    st[1].color = "#9b59b6";
    engine.plot_spectra_stack(*ax, st, 1.2);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0]->color(), to_color("#f1c40f"));
    EXPECT_EQ(lines()[1]->color(), to_color("#9b59b6"));
    EXPECT_DOUBLE_EQ(lines()[1]->linewidth(), 1.2);
    ASSERT_EQ(ax->texts().size(), 2u);
    const auto name = ax->texts()[1];
    EXPECT_EQ(name->text(), "  analito");
    EXPECT_DOUBLE_EQ(name->x(), 200);
    EXPECT_DOUBLE_EQ(name->y(), 1.6);
    EXPECT_EQ(name->ha(), fig::HAlign::Left);
    EXPECT_EQ(name->va(), fig::VAlign::Center);
    EXPECT_EQ(name->color(), to_color("#9b59b6"));
    EXPECT_TRUE(ax->yticks().empty());
    EXPECT_EQ(ax->get_legend()->loc(), "upper left");
}

}  // namespace
}  // namespace vx

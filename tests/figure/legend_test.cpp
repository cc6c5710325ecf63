// Legend entries, the eleven places, "best", styling read back, removal and picking.
#include <cmath>
#include <functional>

#include "base/error.h"
#include "figure_fixture.h"

using namespace vx::fig;
using vx::test::linspace;

namespace {

using LegendTest = vx::test::FigureTest;

TEST_F(LegendTest, EntriesComeFromLabelledArtistsInOrder) {
    auto ax = fig->add_subplot();
    EXPECT_EQ(ax->legend(), nullptr);  // nothing labelled: no legend at all
    ax->plot({0, 1}, {0, 1}, {.label = "Dados"});
    ax->plot({0, 1}, {1, 0}, {.label = "_oculto"});
    ax->plot({0, 1}, {1, 1});
    ax->fill_between({0, 1}, {0, 0}, {1, 1}, {.label = "Incerteza"});
    // An empty line can carry an entry of its own.
    ax->plot({}, {}, {.color = "#e74c3c", .linewidth = 1.7, .label = "Ajuste teórico"});
    auto lg = ax->legend({.fontsize = 9, .labelcolor = "white", .framealpha = 0.9});
    ASSERT_NE(lg, nullptr);
    EXPECT_EQ(lg->texts(), (std::vector<std::string>{"Dados", "Incerteza", "Ajuste teórico"}));
    EXPECT_EQ(lg->fontsize(), 9);
    EXPECT_EQ(lg->labelcolor().hex(), "#ffffff");
    EXPECT_EQ(lg->framealpha(), 0.9);
    EXPECT_EQ(ax->get_legend(), lg);
    // Rewriting texts pads with empty ones and ignores extras.
    lg->set_texts({"a"});
    EXPECT_EQ(lg->texts(), (std::vector<std::string>{"a", "", ""}));
    // A new legend replaces the old; removal leaves the handle harmless.
    auto lg2 = ax->legend({.loc = "lower left"});
    EXPECT_EQ(lg->axes(), nullptr);
    EXPECT_TRUE(lg2->remove());
    EXPECT_EQ(ax->get_legend(), nullptr);
    EXPECT_FALSE(lg2->remove());
}

TEST_F(LegendTest, LocationNamesHaveTheirCodes) {
    for (std::size_t i = 0; i < LEGEND_LOCATIONS.size(); ++i)
        EXPECT_EQ(legend_loc_code(LEGEND_LOCATIONS[i]), int(i));
    EXPECT_FALSE(legend_loc_code("upper middle"));
    auto ax = fig->add_subplot();
    ax->plot({0, 1}, {0, 1}, {.label = "a"});
    EXPECT_THROW(ax->legend({.loc = "top"}), vx::Error);
    EXPECT_EQ(ax->legend({.loc = "center right"})->loc_code(), 7);
}

TEST_F(LegendTest, EachPlaceSitsAtItsEdgeOfTheBox) {
    auto ax = fig->add_subplot();
    ax->plot({0, 1}, {0, 1}, {.label = "Dados"});
    QRectF b = ax->box();
    struct Expect {
        const char* loc;
        int h, v;  // -1 left/top, 0 centre, 1 right/bottom
    };
    const Expect cases[] = {{"upper right", 1, -1}, {"upper left", -1, -1}, {"lower left", -1, 1},
                            {"lower right", 1, 1},  {"right", 1, 0},        {"center left", -1, 0},
                            {"center right", 1, 0}, {"lower center", 0, 1}, {"upper center", 0, -1},
                            {"center", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loc);
        auto lg = ax->legend({.loc = c.loc});
        fig->render_image();
        QRectF r = lg->drawn_rect();
        ASSERT_FALSE(r.isNull());
        EXPECT_TRUE(b.contains(r));
        double pad = 8;  // half the font size (5 pt) plus a little
        if (c.h < 0) {
            EXPECT_NEAR(r.left(), b.left(), pad);
        }
        if (c.h > 0) {
            EXPECT_NEAR(r.right(), b.right(), pad);
        }
        if (c.h == 0) {
            EXPECT_NEAR(r.center().x(), b.center().x(), 1);
        }
        if (c.v < 0) {
            EXPECT_NEAR(r.top(), b.top(), pad);
        }
        if (c.v > 0) {
            EXPECT_NEAR(r.bottom(), b.bottom(), pad);
        }
        if (c.v == 0) {
            EXPECT_NEAR(r.center().y(), b.center().y(), 1);
        }
    }
}

TEST_F(LegendTest, BestAvoidsTheDrawnData) {
    auto ax = fig->add_subplot();
    // A rising curve fills the upper-left to lower-right diagonal? No: from lower left to upper
    // right, so both of those corners are taken and the upper-left one is free.
    auto x = linspace(0, 1, 200);
    ax->plot(x, x, {.label = "y = x"});
    ax->plot(x, std::vector<double>(x.size(), 0.0), {.label = "base"});  // bottom edge taken
    auto lg = ax->legend({.loc = "best"});
    fig->render_image();
    EXPECT_EQ(lg->loc_code(), 0);
    EXPECT_EQ(lg->placed_code(), 2);  // upper left
    // Data in every corner but the lower right.
    auto ax2 = fig->add_subplot(1, 2, 2);
    ax2->plot(x, std::vector<double>(x.size(), 1.0), {.label = "topo"});
    ax2->plot(std::vector<double>(50, 0.0), linspace(0, 1, 50), {.label = "esquerda"});
    auto lg2 = ax2->legend();
    fig->render_image();
    EXPECT_EQ(lg2->placed_code(), 4);
}

// A legend of more entries than its axes hold goes beside them, on the right, in columns no
// higher than the box, its type no smaller than 7 pt; the box gives up the room, so no curve is
// hidden and nothing runs off the figure; so many that even then they would end in a count of
// those left out. A few entries stay where they were, in one column.
TEST_F(LegendTest, ManyEntriesAreSetBesideTheAxesInColumns) {
    struct Case {
        int entries;
        double height;  // of the axes, as a share of the figure
        bool outside, all_shown;
    };
    for (const Case c :
         {Case{3, 0.4, false, true}, Case{12, 0.8, false, true}, Case{12, 0.25, true, true},
          Case{51, 0.35, true, true}, Case{200, 0.2, true, false}}) {
        SCOPED_TRACE(c.entries);
        fig = std::make_shared<Figure>(10, 7, 100);
        auto ax = fig->add_subplot();
        ax->set_position(QRectF(0.1, 0.5, 0.8, c.height));
        const QRectF whole = ax->box();
        for (int k = 0; k < c.entries; ++k)
            ax->plot({0, 1}, {0.0 + 0.01 * k, 1.0 - 0.01 * k},
                     {.label = "tl_" + std::to_string(k)});
        auto lg = ax->legend({.fontsize = 9});
        fig->render_image();
        const QRectF box = ax->box(), frame = lg->drawn_rect();
        const LegendLayout& lay = lg->layout();
        EXPECT_EQ(lay.outside, c.outside);
        const std::size_t n = std::size_t(c.entries);
        EXPECT_EQ(lay.shown == n, c.all_shown);
        EXPECT_EQ(lay.more.toStdString(),
                  lay.shown < n ? "… e mais " + std::to_string(n - lay.shown) : "");
        EXPECT_EQ(lay.more.isEmpty() ? lay.shown : lay.shown + 1, std::min(n, lay.rows * lay.cols));
        if (!c.outside) {
            EXPECT_EQ(box, whole);
            EXPECT_EQ(lay.cols, 1u);
            EXPECT_EQ(lay.fontsize, 9);
            EXPECT_TRUE(box.contains(frame));
            continue;
        }
        EXPECT_EQ(lg->placed_code(), -1);
        EXPECT_LT(box.width(), whole.width());
        EXPECT_GT(frame.left(), box.right());         // beside the curves, over none
        EXPECT_LE(frame.right(), whole.right() + 1);  // within the axes' share of the figure
        EXPECT_NEAR(frame.top(), box.top(), 1);
        EXPECT_LE(frame.bottom(), box.bottom() + 1);
        EXPECT_GE(lay.fontsize, 7);
        EXPECT_GT(lay.cols, 1u);
        if (c.entries != 51) continue;
        // The same layout on every target: a print sets the legend where the screen does.
        fig->render_image(300);
        EXPECT_NEAR(lg->drawn_rect().left(), frame.left(), 1);
        EXPECT_NEAR(lg->drawn_rect().width(), frame.width(), 1);
    }
}

TEST_F(LegendTest, BestKeepsOffTextBoxesAndArrowsEvenOverData) {
    // Curves reach every place but the upper left, where a result box (or a label, or an arrow)
    // sits: the legend must cover data rather than hide the annotation.
    auto x = linspace(0, 1, 200);
    auto part = [](double a, double b) { return linspace(a, b, 120); };
    auto with_curves = [&](Axes& ax) {
        ax.plot(x, x, {.label = "Espectro"});
        ax.plot(x, std::vector<double>(x.size(), 0.0));
        ax.plot(std::vector<double>(120, 1.0), part(0, 1));
        ax.plot(std::vector<double>(120, 0.0), part(0, 0.6));
        ax.plot(part(0.4, 1), std::vector<double>(120, 1.0));
    };
    const TextProps in_corner{.coords = Coords::Axes, .va = VAlign::Top};
    TextProps boxed = in_corner;
    boxed.bbox = BoxProps{};
    struct Case {
        const char* what;
        std::function<std::function<bool(QRectF)>(Axes&)> add;  // returns "is this rect on it?"
    };
    const Case cases[] = {
        {"result box",
         [&](Axes& ax) -> std::function<bool(QRectF)> {
             auto t =
                 ax.text(0.03, 0.97, "Pico 1: x0 = 520.1 cm⁻¹\nFWHM = 12.3\nR² = 0.998", boxed);
             return [t](QRectF r) { return t->drawn_extent().boundingRect().intersects(r); };
         }},
        {"plain label",
         [&](Axes& ax) -> std::function<bool(QRectF)> {
             auto t = ax.text(0.03, 0.97, "Amostra A (25 °C)", in_corner);
             return [t](QRectF r) { return t->drawn_extent().boundingRect().intersects(r); };
         }},
        {"arrow",
         [&](Axes& ax) -> std::function<bool(QRectF)> {
             auto a = ax.arrow(0.04, 0.96, 0.2, 0.8, {.coords = Coords::Axes});
             return [this, a](QRectF r) {
                 auto s = a->shape(fig->dpi() / 72.0);
                 return s.stroke.intersects(r) || s.fill.intersects(r);
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fig = std::make_shared<Figure>();
        auto ax = fig->add_subplot();
        with_curves(*ax);
        auto on_it = c.add(*ax);
        ax->plot({}, {}, {.label = "Ajuste"});
        auto lg = ax->legend();
        fig->render_image();
        EXPECT_NE(lg->placed_code(), 2);
        EXPECT_FALSE(on_it(lg->drawn_rect()));
        EXPECT_TRUE(ax->box().contains(lg->drawn_rect()));
    }
    // With the corner free the data still decide: the legend goes there.
    fig = std::make_shared<Figure>();
    auto ax = fig->add_subplot();
    with_curves(*ax);
    auto lg = ax->legend();
    fig->render_image();
    EXPECT_EQ(lg->placed_code(), 2);
}

TEST_F(LegendTest, BestKeepsOffTheHeadOfATransient) {
    // A transient falling from the upper left, then noise over the rest, and a second noisy
    // series under the head: the upper left holds the fewest points, but they are the head a
    // reader looks at.
    std::vector<double> x = {0.0, 0.05, 0.1, 0.15}, y = {1.0, 0.9, 0.8, 0.7}, bx, by;
    unsigned state = 12345;
    const auto uniform = [&] {
        state = state * 1103515245u + 12345u;
        return double((state >> 8) % 1000) / 1000.0;
    };
    for (int i = 0; i < 1500; ++i) {
        x.push_back(0.15 + 0.85 * (i + 1) / 1500.0);
        y.push_back(uniform());
    }
    for (int i = 0; i < 300; ++i) {
        bx.push_back(0.15 * i / 299.0);
        by.push_back(0.5 * uniform());
    }
    struct Case {
        bool keep_clear;
        bool over_head;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.keep_clear);
        fig = std::make_shared<Figure>();
        auto ax = fig->add_subplot();
        ax->plot(x, y, {.label = "Transiente"});
        ax->plot(bx, by, {.label = "Referência"});
        ax->axhline(0.5, {.label = "I(∞)"});  // a level across the head is no reason to move
        if (c.keep_clear) ax->set_keep_clear_x(std::pair{0.0, 0.15});
        auto lg = ax->legend();
        fig->render_image();
        bool over = false;
        for (int i = 0; i < 4; ++i)
            over = over || lg->drawn_rect().contains(ax->to_display(x[size_t(i)], y[size_t(i)]));
        EXPECT_EQ(over, c.over_head) << lg->placed_code();
    }
    // A cleared axes forgets the head.
    auto ax = fig->axes().front();
    ax->clear();
    EXPECT_FALSE(ax->keep_clear_x());
}

TEST_F(LegendTest, BestKeepsOffTheTopsOfBands) {
    // Three narrow bands rise from noise that fills most of the axes: the upper places
    // hold the fewest points, but those are the tops of the bands.
    std::vector<double> x, y;
    unsigned state = 99;
    for (int i = 0; i <= 3000; ++i) {
        const double t = i / 3000.0;
        state = state * 1103515245u + 12345u;
        double v = 1.2 * double((state >> 8) % 1000) / 1000.0;
        for (const double c : {0.06, 0.5, 0.94})
            v = std::max(v, 1.5 * std::exp(-std::pow((t - c) / 0.004, 2)));
        x.push_back(t), y.push_back(v);
    }
    std::vector<std::pair<double, double>> tops;
    for (const int at : {180, 1500, 2820}) tops.emplace_back(x[size_t(at)], y[size_t(at)]);
    for (const bool keep_clear : {false, true}) {
        SCOPED_TRACE(keep_clear);
        fig = std::make_shared<Figure>();
        auto ax = fig->add_subplot();
        ax->plot(x, y, {.label = "Espectro"});
        ax->plot({}, {}, {.label = "Ajuste total"});
        if (keep_clear) ax->set_keep_clear_points(tops);
        auto lg = ax->legend();
        fig->render_image();
        int covered = 0;
        for (const auto& [tx, ty] : tops)
            covered += lg->drawn_rect().adjusted(-3, -3, 3, 3).contains(ax->to_display(tx, ty));
        EXPECT_EQ(covered > 0, !keep_clear) << lg->placed_code();
    }
    fig->axes().front()->clear();
    EXPECT_TRUE(fig->axes().front()->keep_clear_points().empty());
}

TEST_F(LegendTest, PickedWhenPickableAndHiddenLegendIsNot) {
    auto ax = fig->add_subplot();
    ax->plot({0, 1}, {0, 1}, {.label = "Dados"});
    auto lg = ax->legend({.loc = "upper left"});
    fig->render_image();
    QPointF inside = lg->drawn_rect().center();
    auto e = fig->make_mouse_event(MouseEventType::Press, inside, 1, true);
    EXPECT_TRUE(fig->pick(e).empty());  // not pickable yet
    lg->set_picker(0.0);
    auto picks = fig->pick(e);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].artist, lg);
    EXPECT_EQ(picks[0].artist->kind(), ArtistKind::Legend);
    EXPECT_EQ(picks[0].artist->axes(), ax.get());
    lg->set_visible(false);
    EXPECT_TRUE(fig->pick(e).empty());
}

}  // namespace

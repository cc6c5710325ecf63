// Title, labels and axes style as the Style tab sets them.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Gives each test a loaded parabola, 11 points with x from 0 to 10, but no plot yet. A test sets
// the Style controls first and then calls plot_once(), since the checks read the axes which that
// draw leaves behind.
class StyledAxes : public Workspace {
  protected:
    void SetUp() override {
        // The base set-up has to run first, because open() works on the workspace it prepares.
        Workspace::SetUp();
        open(write_curve("a.txt", 11, 0, 10, [](double x) { return x * x; }));
    }
    // Clears the recorded boxes, draws, and returns the figure's last axes. Take the reference
    // anew after each draw instead of keeping an older one. The check for messages is an EXPECT
    // because ASSERT macros cannot be used in a function that returns a value.
    fig::Axes& plot_once() {
        dialogs->clear();
        s().plot_button()->click();
        EXPECT_TRUE(dialogs->messages().empty());
        return *figure().axes().back();
    }
};

TEST_F(StyledAxes, DefaultsGiveAnOpenFrameWithoutGrid) {
    ctl<QLineEdit>("title_entry")->setText("Espectro");
    ctl<QLineEdit>("xlabel_entry")->setText("t (s)");
    ctl<QLineEdit>("ylabel_entry")->setText("I (u.a.)");
    // The other sizes follow from this one: with 20, the title gets 22, the axis labels 20 and the
    // tick labels 18.
    ctl<SliderRow>("font_size_slider")->set_value(20);
    fig::Axes& ax = plot_once();
    EXPECT_EQ(ax.title(), "Espectro");
    EXPECT_EQ(ax.title_props().fontsize, 22);
    EXPECT_EQ(ax.title_props().pad, 10);
    EXPECT_EQ(ax.xaxis().label, "t (s)");
    EXPECT_EQ(ax.yaxis().label, "I (u.a.)");
    EXPECT_EQ(ax.xaxis().label_props.fontsize, 20);
    EXPECT_EQ(ax.xaxis().labelsize, 18);
    EXPECT_TRUE(ax.spine(fig::Side::Left).visible);
    EXPECT_TRUE(ax.spine(fig::Side::Bottom).visible);
    EXPECT_FALSE(ax.spine(fig::Side::Top).visible);
    EXPECT_FALSE(ax.spine(fig::Side::Right).visible);
    EXPECT_FALSE(ax.xaxis().grid);
    EXPECT_EQ(ax.facecolor(), fig::to_color("white"));
    ASSERT_NE(ax.get_legend(), nullptr);
    EXPECT_TRUE(ax.get_legend()->visible());
    EXPECT_TRUE(ax.get_legend()->pickable());
    // The legend keeps its own size of 10 and does not follow the slider's 20.
    EXPECT_EQ(ax.get_legend()->fontsize(), 10);
}

TEST_F(StyledAxes, DarkModeBoxAndGrid) {
    ctl<QCheckBox>("dark_mode")->setChecked(true);
    ctl<QCheckBox>("box_style")->setChecked(true);
    ctl<QCheckBox>("show_grid")->setChecked(true);
    ctl<QLineEdit>("title_entry")->setText("T");
    fig::Axes& ax = plot_once();
    // One dark colour is expected behind the axes, the figure and the legend, and white on
    // whatever is drawn over it.
    const fig::Color white = fig::to_color("white"), bg = fig::to_color("#1a1a2e");
    EXPECT_EQ(ax.facecolor(), bg);
    EXPECT_EQ(figure().facecolor(), bg);
    // The box style shows the top and right sides too, which the default frame hides.
    for (auto side : {fig::Side::Left, fig::Side::Right, fig::Side::Bottom, fig::Side::Top}) {
        EXPECT_TRUE(ax.spine(side).visible);
        EXPECT_EQ(ax.spine(side).color, white);
    }
    EXPECT_EQ(ax.xaxis().tick_color, white);
    EXPECT_TRUE(ax.xaxis().grid);
    EXPECT_EQ(ax.xaxis().grid_props.linestyle, fig::LineStyle::Dashed);
    EXPECT_EQ(ax.xaxis().grid_props.alpha, 0.5);
    // Title and labels follow the foreground as well.
    EXPECT_EQ(fig::to_color(ax.title_props().color), white);
    // The label properties hold a colour in another form, so it is converted before the
    // comparison.
    EXPECT_EQ(fig::to_color(ax.xaxis().label_props.color), white);
    EXPECT_EQ(ax.get_legend()->facecolor(), bg);
    EXPECT_EQ(ax.get_legend()->labelcolor(), white);
}

// Three draws in a row: a legend that is made but hidden, no legend for an unlabelled curve, and a
// position that makes the plot fail.
TEST_F(StyledAxes, LegendRules) {
    ctl<QComboBox>("legend_position")->setEditText("lower left");
    ctl<QCheckBox>("legend_shadow_cb")->setChecked(true);
    ctl<QCheckBox>("legend_frame_cb")->setChecked(false);
    ctl<QCheckBox>("show_legend")->setChecked(false);
    fig::Axes& ax = plot_once();
    ASSERT_NE(ax.get_legend(), nullptr);  // made, but hidden
    EXPECT_FALSE(ax.get_legend()->visible());
    EXPECT_EQ(ax.get_legend()->loc(), "lower left");
    EXPECT_TRUE(ax.get_legend()->shadow());
    EXPECT_FALSE(ax.get_legend()->frameon());
    ctl<QLineEdit>("legend_label")->setText("");  // no labelled curve: no legend at all
    // Hiding keeps the legend object, while an empty label means none is created, so the pointer
    // itself is null here.
    EXPECT_EQ(plot_once().get_legend(), nullptr);
    ctl<QLineEdit>("legend_label")->setText("Dados");
    ctl<QComboBox>("legend_position")->setEditText("em cima");  // not a position: the plot fails
    // Clicked directly, because plot_once() expects a draw without messages.
    s().plot_button()->click();
    // The last plot_once() cleared the list and found it empty, so this one box comes from the
    // click above.
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0].title, "Erro na Plotagem");
}

// The entries take effect as pairs, x before y. With "cinco" as xmax neither axis is fixed,
// although 1 and 2 are good y limits; with "um" as ymin the x pair has already been taken and
// stays at 0 to 5. A bad entry raises no box, as plot_once() checks.
TEST_F(StyledAxes, FixedWindowStopsAtTheFirstBadValue) {
    ctl<QCheckBox>("fix_axis_window")->setChecked(true);
    struct Case {
        QString xmin, xmax, ymin, ymax;
        bool x_fixed, y_fixed;
    };
    const std::vector<Case> cases = {
        {"0", "5", "1", "2", true, true},
        {"0", "cinco", "1", "2", false, false},
        {"0", "5", "um", "2", true, false},
    };
    for (const Case& c : cases) {
        ctl<QLineEdit>("xmin")->setText(c.xmin);
        ctl<QLineEdit>("xmax")->setText(c.xmax);
        ctl<QLineEdit>("ymin")->setText(c.ymin);
        ctl<QLineEdit>("ymax")->setText(c.ymax);
        fig::Axes& ax = plot_once();
        // Compares the whole test with the expected flag, so a case also fails when an axis is
        // fixed that should have been left free.
        EXPECT_EQ(ax.get_xlim().lo == 0 && ax.get_xlim().hi == 5, c.x_fixed);
        EXPECT_EQ(ax.get_ylim().lo == 1 && ax.get_ylim().hi == 2, c.y_fixed);
    }
}

TEST_F(StyledAxes, TickLabelsHideWhileTicksStay) {
    ctl<QCheckBox>("show_x_labels")->setChecked(false);
    ctl<QLineEdit>("xlabel_entry")->setText("x");
    fig::Axes& ax = plot_once();
    EXPECT_FALSE(ax.xaxis().ticklabels_visible);
    EXPECT_TRUE(ax.yaxis().ticklabels_visible);
    // Hiding the labels must not be done by removing the ticks, and the axis label below has to
    // survive as well.
    EXPECT_FALSE(ax.xticks().empty());
    EXPECT_EQ(ax.xaxis().label, "x");
}

}  // namespace
}  // namespace vx::test

// The legend editor: opened by real clicks on the drawn legend, its initial values, Apply with
// fewer or more texts than entries, colours through the chooser, visibility and removal.
#include <QPlainTextEdit>
#include <QSlider>

#include "figure/legend.h"
#include "ui/annotations/legend_editor.h"
#include "ui/canvas/figure_canvas.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Drives the legend editor with synthetic mouse events on the canvas and checks both what the
// dialog shows and what Apply or removal does to the axes' legend. The helpers build a figure,
// find the legend's drawn position and right-click there, so a legend must have been drawn before
// a click can hit it. The tests then set the dialog's child widgets by object name, and colour
// choices come from answers queued in the fixture's dialogs. Expected values are read back from
// the legend held by the axes.
class LegendEditorTest : public Workspace {
  protected:
    // Three labelled curves and a pickable legend on a fresh figure.
    std::shared_ptr<fig::Axes> three_curves() {
        figure().clear();
        auto ax = figure().add_subplot();
        for (int i = 0; i < 3; ++i)
            ax->plot({0, 1, 2}, {double(i), i + 1.0, i + 0.5},
                     {.label = "c" + std::to_string(i), .picker = 8.0});
        ax->plot({0, 2}, {0, 0}, {.label = "_escondida"});
        auto lg = ax->legend({.loc = "upper right", .fontsize = 12.7});
        lg->set_picker(5.0);
        // Drawing now gives the legend its rectangle, which legend_centre() needs for the click.
        plot().canvas()->draw();
        return ax;
    }
    // Needs at least one axes, with a legend on the last one; neither is checked here. The
    // position is that of the latest draw.
    QPoint legend_centre() {
        auto lg = figure().axes().back()->get_legend();
        return lg->drawn_rect().center().toPoint();
    }
    LegendEditor* editor() { return plot().legend_editor(); }
    // Opens the editor with a right click on the legend.
    LegendEditor* open_editor() {
        QTest::mouseClick(plot().canvas(), Qt::RightButton, {}, legend_centre());
        return editor();
    }
};

TEST_F(LegendEditorTest, OnlyADoubleOrRightClickOnTheLegendOpensIt) {
    open(write_curve("d.txt", 20, 0, 1, [](double x) { return x; }));
    s().plot_button()->click();
    ASSERT_TRUE(figure().axes().back()->get_legend());
    QTest::mouseClick(plot().canvas(), Qt::LeftButton, {}, legend_centre());
    EXPECT_EQ(editor(), nullptr);
    QTest::mouseClick(plot().canvas(), Qt::LeftButton, {}, QPoint(5, 5));  // off the legend
    EXPECT_EQ(editor(), nullptr);
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, legend_centre());
    ASSERT_NE(editor(), nullptr);
    LegendEditor* e = editor();
    EXPECT_EQ(e->windowTitle(), "Editar Legenda — VORNELUX");
    EXPECT_EQ(e->size(), QSize(480, 620));
    EXPECT_TRUE(e->isModal());
    EXPECT_EQ(child<QPlainTextEdit>(e, "text_box")->toPlainText(), "Dados");
    EXPECT_EQ(child<QComboBox>(e, "pos_cb")->count(), 11);
    EXPECT_EQ(child<QComboBox>(e, "pos_cb")->currentText(),
              ctl<QComboBox>("legend_position")->currentText());
    EXPECT_TRUE(child<QCheckBox>(e, "visible_cb")->isChecked());
    e->close();
    // Lets the events left by the close run before the pointer is read again.
    QApplication::processEvents();
    EXPECT_EQ(editor(), nullptr);  // deleted on close
    EXPECT_NE(open_editor(), nullptr);
}

TEST_F(LegendEditorTest, ReadsTheLegendItOpensOn) {
    auto ax = three_curves();
    ax->get_legend()->set_facecolor({0.5, 0.25, 0.999, 0.8});
    ax->get_legend()->set_labelcolor(fig::to_color("navy"));
    LegendEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(child<QPlainTextEdit>(e, "text_box")->toPlainText(), "c0\nc1\nc2");
    EXPECT_EQ(child<QSlider>(e, "sl_fs")->value(), 12);  // whole-number part
    EXPECT_EQ(child<QLabel>(e, "_fs_lbl")->text(), "12");
    child<QSlider>(e, "sl_fs")->setValue(20);
    EXPECT_EQ(child<QLabel>(e, "_fs_lbl")->text(), "20");
    EXPECT_EQ(e->font_color(), "#000080");
    // 0.5 × 255 = 127.5 gives 7f, 0.25 × 255 = 63.75 gives 3f and 0.999 × 255 = 254.745 gives fe;
    // rounding would give 80, 40 and ff. The alpha of 0.8 does not appear in the text.
    EXPECT_EQ(e->background_color(), "#7f3ffe");  // channels truncated, not rounded
    EXPECT_EQ(child<QComboBox>(e, "pos_cb")->currentText(), "upper right");

    // Without a legend: the labelled artists' labels and the plain defaults.
    ax->remove_legend();
    // Built directly, because with the legend gone there is nothing on the canvas to click.
    LegendEditor bare(ax, plot().canvas(), *dialogs);
    EXPECT_EQ(child<QPlainTextEdit>(&bare, "text_box")->toPlainText(), "c0\nc1\nc2");
    EXPECT_EQ(child<QSlider>(&bare, "sl_fs")->value(), 11);
    EXPECT_EQ(bare.font_color(), "black");
    EXPECT_EQ(bare.background_color(), "white");
    EXPECT_EQ(child<QComboBox>(&bare, "pos_cb")->currentText(), "best");
    EXPECT_FALSE(child<QCheckBox>(&bare, "visible_cb")->isChecked());
}

TEST_F(LegendEditorTest, ApplyPadsOrCutsTheTextsToTheEntries) {
    // Each line is trimmed and matched to an entry by position. Two lines for three entries leave
    // the last text empty; in the second case the blank line keeps its place as an empty text and
    // the fourth line, "d", is dropped.
    const std::vector<std::pair<QString, std::vector<std::string>>> cases = {
        {"um\ndois", {"um", "dois", ""}},
        {"  a \n\n c \n d", {"a", "", "c"}},
        {"   \n ", {"", "", ""}},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.toStdString());
        // A new figure for each case, so texts applied by the previous one do not carry over.
        auto ax = three_curves();
        LegendEditor* e = open_editor();
        ASSERT_NE(e, nullptr);
        child<QPlainTextEdit>(e, "text_box")->setPlainText(typed);
        child<QPushButton>(e, "apply_btn")->click();
        QApplication::processEvents();
        EXPECT_EQ(editor(), nullptr);
        auto lg = ax->get_legend();
        ASSERT_TRUE(lg);
        EXPECT_EQ(lg->texts(), expected);
        EXPECT_EQ(lg->entries().size(), 3u);       // keys stay, even without text
        EXPECT_EQ(ax->lines()[0]->label(), "c0");  // the curves keep their labels
    }
}

TEST_F(LegendEditorTest, ApplyStylesTheLegendAndKeepsItEditable) {
    auto ax = three_curves();
    LegendEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    // Answers are used in click order: the font button takes the red, the background button the
    // empty answer that stands for a cancelled chooser.
    dialogs->color_answers() = {std::optional<QString>("#e00000"), std::nullopt};
    child<QPushButton>(e, "fc_btn")->click();
    child<QPushButton>(e, "bg_btn")->click();  // cancelled: the background stays
    EXPECT_EQ(e->font_color(), "#e00000");
    EXPECT_EQ(e->background_color(), "#ffffff");
    ASSERT_GE(dialogs->calls().size(), 2u);
    EXPECT_EQ(dialogs->calls()[0].title, "Cor da Fonte");
    EXPECT_EQ(dialogs->calls()[1].title, "Cor do Fundo");
    EXPECT_EQ(ax->get_legend()->labelcolor(), fig::to_color("black"));  // nothing before Apply
    child<QComboBox>(e, "pos_cb")->setCurrentText("lower left");
    child<QSlider>(e, "sl_fs")->setValue(14);
    child<QPushButton>(e, "apply_btn")->click();
    auto lg = ax->get_legend();
    EXPECT_EQ(lg->loc(), "lower left");
    EXPECT_EQ(lg->fontsize(), 14);
    EXPECT_EQ(lg->labelcolor().hex(), "#e00000");
    // The chosen font colour also goes to the frame's edge.
    EXPECT_EQ(lg->edgecolor().hex(), "#e00000");
    EXPECT_TRUE(lg->frameon());
    EXPECT_FALSE(lg->shadow());
    EXPECT_TRUE(plot().canvas()->draw_pending());
    // Apply only leaves a redraw pending. Drawing here moves the legend's rectangle to the lower
    // left, where the next right click has to land.
    plot().canvas()->draw();
    // A typed position that is none of the eleven keeps the legend where it was.
    e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(child<QComboBox>(e, "pos_cb")->currentText(), "lower left");
    child<QComboBox>(e, "pos_cb")->setEditText("no canto");
    child<QPushButton>(e, "apply_btn")->click();
    EXPECT_EQ(ax->get_legend()->loc(), "lower left");
}

// Hiding keeps the legend object on the axes with its visible flag off, while removing leaves the
// axes without one. Plotting again must undo both.
TEST_F(LegendEditorTest, HiddenOrRemovedLegendComesBackAtTheNextDraw) {
    open(write_curve("d.txt", 20, 0, 1, [](double x) { return 1 - x; }));
    s().plot_button()->click();
    LegendEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    child<QCheckBox>(e, "visible_cb")->setChecked(false);
    child<QPushButton>(e, "apply_btn")->click();
    EXPECT_FALSE(figure().axes().back()->get_legend()->visible());
    s().plot_button()->click();
    EXPECT_TRUE(figure().axes().back()->get_legend()->visible());

    e = open_editor();
    ASSERT_NE(e, nullptr);
    child<QPushButton>(e, "remove_btn")->click();
    EXPECT_FALSE(figure().axes().back()->get_legend());
    s().plot_button()->click();
    EXPECT_TRUE(figure().axes().back()->get_legend());
}

TEST_F(LegendEditorTest, PickWithoutAnyAxesOpensNothing) {
    auto ax = three_curves();
    // The event is made while the legend still exists, and ax keeps the axes alive after the
    // figure is cleared. The handler is then called directly, since an empty figure has no legend
    // to click.
    fig::PickEvent pe{ax->get_legend(), {}};
    pe.mouseevent.button = 3;
    figure().clear();
    plot()._on_legend_pick(pe);
    EXPECT_EQ(editor(), nullptr);
}

}  // namespace
}  // namespace vx::test

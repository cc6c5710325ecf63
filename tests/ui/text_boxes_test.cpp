// Text boxes over the plot: adding, drawing, dragging and editing with real mouse events on the
// canvas, the editor dialog, and the boxes' life across redraws and clearing.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>

#include "figure/axes.h"
#include "figure/text.h"
#include "ui/annotations/text_box_editor.h"
#include "ui/annotations/text_manager.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/panel/slider_row.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Drives the boxes through key and mouse events sent to the canvas. Places are given as fractions
// of the last axes and turned into pixels, so the tests do not depend on the size of the window.
class TextBoxes : public Workspace {
  protected:
    TextBoxManager& tm() { return *plot().text_manager(); }
    // Dereferences the last axes, so call it, and at_frac() with it, only while a plot exists.
    fig::Axes& ax() { return *figure().last_axes(); }
    // The canvas pixel at an axes fraction of the last axes.
    QPoint at_frac(double fx, double fy) {
        // toPoint() rounds to whole pixels. A test must therefore allow a small tolerance around
        // the fraction it asked for, or convert the pixel back.
        return ax().to_display(fx, fy, fig::Coords::Axes).toPoint();
    }
    void ctrl(Qt::Key k) { QTest::keyClick(plot().canvas(), k, Qt::ControlModifier); }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(plot().canvas(), b, {}, p);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseRelease(plot().canvas(), b, {}, p);
    }
    void move(QPoint p) { QTest::mouseMove(plot().canvas(), p); }
    // The editor is opened by the canvas, so the test has no pointer to it and searches the
    // top-level windows. Asking for visibility passes over an editor that is closed but not yet
    // deleted.
    static TextBoxEditor* open_editor() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TextBoxEditor*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
    // Texts at the boxes' stacking level on the last axes.
    std::size_t texts_on_axes() {
        std::size_t n = 0;
        // Stacking level 200 is what tells a box from other texts on the axes.
        for (const auto& t : ax().texts()) n += t->zorder() == 200;
        return n;
    }
};

TEST_F(TextBoxes, CtrlTNeedsAPlotThenAddsTheDefaultBoxAtTheCentre) {
    ctrl(Qt::Key_T);
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Gere um gráfico primeiro."});
    // Without a plot there is only the warning; no box is kept for later.
    EXPECT_TRUE(tm().boxes().empty());

    plot_line();
    dialogs->clear();
    ctrl(Qt::Key_T);
    EXPECT_TRUE(messages().empty());
    ASSERT_EQ(tm().boxes().size(), 1u);
    const TextBoxData& b = *tm().boxes()[0];
    ASSERT_TRUE(b.artist);
    const fig::Text& t = *b.artist;
    // The shape must belong to the axes now in the figure, not merely exist in the record.
    EXPECT_EQ(t.axes(), &ax());
    EXPECT_EQ(t.text(), "Anotação");
    EXPECT_EQ(t.coords(), fig::Coords::Axes);
    EXPECT_DOUBLE_EQ(t.x(), 0.5);
    EXPECT_DOUBLE_EQ(t.y(), 0.5);
    EXPECT_EQ(t.ha(), fig::HAlign::Center);
    EXPECT_EQ(t.va(), fig::VAlign::Center);
    EXPECT_DOUBLE_EQ(t.fontsize(), 12);
    EXPECT_EQ(t.color().hex(), "#000000");
    // texts_on_axes() relies on this level to find the boxes.
    EXPECT_DOUBLE_EQ(t.zorder(), 200);
    ASSERT_TRUE(t.bbox());
    EXPECT_EQ(t.bbox()->style, fig::BoxStyle::Round);
    EXPECT_DOUBLE_EQ(t.bbox()->pad, 0.5);
    EXPECT_EQ(t.bbox()->facecolor, "white");
    EXPECT_EQ(t.bbox()->edgecolor, "gray");
    EXPECT_DOUBLE_EQ(t.bbox()->linewidth, 1.5);
    EXPECT_DOUBLE_EQ(t.bbox()->alpha, 0.7);
    // The same through the Graph tab's button.
    ctl<QPushButton>("add_textbox_btn")->click();
    EXPECT_EQ(tm().boxes().size(), 2u);
}

// Checks text_box_frame() on bare records, with no plot. Border opacity only switches the outline:
// 0.05 gives width 0, while 0.10 and 0.9 both give 1.5. The frame's opacity comes from the
// background value alone.
TEST_F(TextBoxes, OutlineAndFrameOpacity) {
    struct Case {
        double border_alpha, bg_alpha;
        double width, frame_alpha;
    };
    for (const Case& c : {Case{0.05, 0.7, 0.0, 0.7}, Case{0.10, 0.7, 1.5, 0.7},
                          Case{0.9, 0.0, 1.5, 0.0}, Case{0.0, 1.0, 0.0, 1.0}}) {
        TextBoxData b;
        b.border_alpha = c.border_alpha;
        b.bg_alpha = c.bg_alpha;
        const fig::BoxProps f = text_box_frame(b);
        EXPECT_DOUBLE_EQ(f.linewidth, c.width) << c.border_alpha;
        EXPECT_DOUBLE_EQ(f.alpha, c.frame_alpha) << c.bg_alpha;
    }
}

TEST_F(TextBoxes, LeftDragMovesTheCentreToThePointerAndStopsOutsideTheAxes) {
    plot_line();
    ctrl(Qt::Key_T);
    // Lets the new box be drawn before the mouse is used on it.
    settle();
    TextBoxData& b = *tm().boxes()[0];
    // Grab the box a little off its centre: the centre jumps to the pointer on the first move.
    press(at_frac(0.52, 0.51));
    const QPoint to = at_frac(0.2, 0.8);
    move(to);
    // Computed back from the rounded pixel, not from 0.2 and 0.8, which is why a tolerance of 1e-9
    // can hold.
    const QPointF expect = ax().to_axes_fraction(QPointF(to));
    EXPECT_NEAR(b.x, expect.x(), 1e-9);
    EXPECT_NEAR(b.y, expect.y(), 1e-9);
    // The record and the shape on the axes have to move together.
    EXPECT_NEAR(b.artist->x(), b.x, 1e-12);
    // A move asks for a draw but does not wait for it, so the request is still open here.
    EXPECT_TRUE(plot().canvas()->draw_pending());
    // Outside every axes the box stays; back over the axes it follows again.
    move(QPoint(3, 3));
    EXPECT_NEAR(b.x, expect.x(), 1e-9);
    move(at_frac(0.7, 0.3));
    // Here the target is the fraction itself, so the tolerance has to cover the rounding to a
    // pixel.
    EXPECT_NEAR(b.x, 0.7, 0.01);
    EXPECT_NEAR(b.y, 0.3, 0.01);
    release(at_frac(0.7, 0.3));
    move(at_frac(0.1, 0.1));  // after the release nothing follows the pointer
    EXPECT_NEAR(b.x, 0.7, 0.01);
    EXPECT_FALSE(tm().dragged());
}

// Both boxes start at the centre, one over the other, so a press there could mean either. The
// later one must take it.
TEST_F(TextBoxes, LastAddedWinsAndOnlyTheLeftButtonActs) {
    plot_line();
    ctrl(Qt::Key_T);
    ctrl(Qt::Key_T);
    settle();
    TextBoxData& first = *tm().boxes()[0];
    TextBoxData& second = *tm().boxes()[1];
    // Each other button goes through a full press, move and release, and must neither drag the box
    // nor open the editor.
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        press(at_frac(0.5, 0.5), other);
        move(at_frac(0.2, 0.2));
        release(at_frac(0.2, 0.2), other);
        EXPECT_DOUBLE_EQ(second.x, 0.5);
        EXPECT_EQ(open_editor(), nullptr);
    }
    press(at_frac(0.5, 0.5));
    move(at_frac(0.25, 0.75));
    release(at_frac(0.25, 0.75));
    EXPECT_NEAR(second.x, 0.25, 0.01);
    // Compared exactly, because a box that was never dragged keeps its starting value.
    EXPECT_DOUBLE_EQ(first.x, 0.5);
    // A press beside every box starts nothing.
    settle();
    // The boxes are now at (0.5, 0.5) and about (0.25, 0.75), so this corner is clear of both.
    press(at_frac(0.9, 0.1));
    move(at_frac(0.6, 0.6));
    release(at_frac(0.6, 0.6));
    EXPECT_DOUBLE_EQ(first.x, 0.5);
    EXPECT_NEAR(second.x, 0.25, 0.01);
}

// Follows one edit from double click to Apply. Slider and text changes stay in the editor until
// Apply, whereas a chosen colour goes into the record at once.
TEST_F(TextBoxes, DoubleClickOpensTheEditorAndApplyUpdatesTheShapeInPlace) {
    plot_line();
    ctrl(Qt::Key_T);
    settle();
    TextBoxPtr b = tm().boxes()[0];
    // Kept so that the end of the test can tell an updated shape from a replaced one.
    const auto shape = b->artist;
    // A press and release without a move leaves the box at the centre, where the double click then
    // finds it.
    QTest::mouseClick(plot().canvas(), Qt::LeftButton, {}, at_frac(0.5, 0.5));
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at_frac(0.5, 0.5));
    TextBoxEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Editar Caixa de Texto");
    // The editor is modal, yet the double click has already returned, so it is shown without
    // blocking its caller.
    EXPECT_TRUE(e->isModal());
    EXPECT_EQ(e->size(), QSize(480, 600));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(e->minimumSize(), e->maximumSize());
    EXPECT_EQ(child<QPlainTextEdit>(e, "txt")->toPlainText(), "Anotação");
    EXPECT_EQ(child<QLabel>(e, "lbl_font_val")->text(), "12");
    EXPECT_EQ(child<QLabel>(e, "lbl_rot_val")->text(), "0");
    // Slider grids: whole sizes 6..40, whole degrees 0..360, opacities in steps of 0.05.
    child<SliderRow>(e, "sl_font")
        ->slider()
        ->setValue(child<SliderRow>(e, "sl_font")->slider()->maximum());
    EXPECT_DOUBLE_EQ(child<SliderRow>(e, "sl_font")->value(), 40);
    EXPECT_EQ(child<QLabel>(e, "lbl_font_val")->text(), "40");
    child<SliderRow>(e, "sl_font")
        ->slider()
        ->setValue(child<SliderRow>(e, "sl_font")->slider()->minimum());
    EXPECT_DOUBLE_EQ(child<SliderRow>(e, "sl_font")->value(), 6);
    child<SliderRow>(e, "sl_font")
        ->slider()
        ->setValue(child<SliderRow>(e, "sl_font")->slider()->minimum() + 12);
    // One slider position is one size: 12 above the minimum of 6 gives 18.
    EXPECT_EQ(child<QLabel>(e, "lbl_font_val")->text(), "18");
    EXPECT_EQ(child<SliderRow>(e, "sl_rot")->slider()->maximum() -
                  child<SliderRow>(e, "sl_rot")->slider()->minimum(),
              360);
    // Sets the raw slider position; reading 45 back shows that position 0 stands for 0 degrees.
    child<SliderRow>(e, "sl_rot")->slider()->setValue(45);
    EXPECT_EQ(child<QLabel>(e, "lbl_rot_val")->text(), "45");
    child<SliderRow>(e, "sl_bg")->set_value(0.35);
    child<SliderRow>(e, "sl_border")->set_value(0.05);
    EXPECT_EQ(b->fontsize, 12);  // nothing changes before Apply

    // Colours are stored when chosen; a cancel keeps the previous one.
    dialogs->clear();
    // The answers are used in order: the text colour button gets the colour and the border button
    // gets the cancel.
    dialogs->color_answers() = {QString("#112233"), std::nullopt};
    child<QPushButton>(e, "text_color_btn")->click();
    child<QPushButton>(e, "border_color_btn")->click();
    EXPECT_EQ(b->text_color, "#112233");
    EXPECT_EQ(b->border_color, "gray");
    // A cancelled colour dialog still counts as a call.
    ASSERT_EQ(dialogs->calls().size(), 2u);
    EXPECT_EQ(dialogs->calls()[0].title, "Cor do Texto");
    EXPECT_EQ(dialogs->calls()[1].title, "Cor da Borda");

    // Blank lines and spaces around the text are to be trimmed, while the break between the two
    // lines stays.
    child<QPlainTextEdit>(e, "txt")->setPlainText("  \n Linha 1\nLinha 2 \n\n");
    child<QPushButton>(e, "apply_btn")->click();
    // Runs the events that closing leaves behind before the editor is looked for.
    QApplication::processEvents();
    EXPECT_EQ(open_editor(), nullptr);
    EXPECT_EQ(b->content, "Linha 1\nLinha 2");
    EXPECT_EQ(b->fontsize, 18);
    EXPECT_DOUBLE_EQ(b->rotation, 45);
    // Compared with a tolerance because steps of 0.05 have no exact binary form.
    EXPECT_NEAR(b->bg_alpha, 0.35, 1e-12);
    EXPECT_NEAR(b->border_alpha, 0.05, 1e-12);
    ASSERT_EQ(b->artist, shape);  // updated, not drawn anew
    EXPECT_EQ(shape->text(), "Linha 1\nLinha 2");
    EXPECT_DOUBLE_EQ(shape->fontsize(), 18);
    EXPECT_DOUBLE_EQ(shape->rotation(), 45);
    EXPECT_EQ(shape->color().hex(), "#112233");
    EXPECT_DOUBLE_EQ(shape->bbox()->linewidth, 0.0);  // 0.05 is no outline
    EXPECT_NEAR(shape->bbox()->alpha, 0.35, 1e-12);
    // Apply must not leave a second copy of the text on the axes.
    EXPECT_EQ(texts_on_axes(), 1u);
}

// Blank text and deletion are different things: applying only whitespace keeps the box with an
// empty text and a frame that can still be double-clicked, and only the Delete button removes it.
TEST_F(TextBoxes, BlankContentGivesAnEmptyTextAndDeleteTakesTheBoxAway) {
    plot_line();
    ctrl(Qt::Key_T);
    settle();
    TextBoxPtr b = tm().boxes()[0];
    {
        // Made directly on the stack and applied by a plain call; the block ends its life before
        // the canvas is used again.
        TextBoxEditor e(b, tm(), plot().canvas());
        child<QPlainTextEdit>(&e, "txt")->setPlainText("\n   \n\t\n");
        e._apply();
    }
    EXPECT_EQ(b->content, "");
    EXPECT_EQ(b->artist->text(), "");
    settle();
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at_frac(0.5, 0.5));  // the empty frame
    TextBoxEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    child<QPushButton>(e, "delete_btn")->click();
    QApplication::processEvents();
    EXPECT_EQ(open_editor(), nullptr);
    EXPECT_TRUE(tm().boxes().empty());
    EXPECT_EQ(texts_on_axes(), 0u);
    // The test's own pointer keeps the record readable after the list has dropped it, which shows
    // that deletion also lets go of the shape.
    EXPECT_FALSE(b->artist);
}

TEST_F(TextBoxes, SurviveRedrawsAtTheirFractionsAndGoOnClear) {
    plot_line();
    ctrl(Qt::Key_T);
    settle();
    // Dragged away from the centre first, since a box put back at its default place would
    // otherwise look right.
    press(at_frac(0.5, 0.5));
    move(at_frac(0.3, 0.7));
    release(at_frac(0.3, 0.7));
    // Copied as numbers, so a redraw that changed the record could not change the expected values
    // too.
    const double fx = tm().boxes()[0]->x, fy = tm().boxes()[0]->y;
    // New axis limits: the box keeps its place on the frame.
    ctl<QLineEdit>("xmin")->setText("-50");
    ctl<QLineEdit>("xmax")->setText("50");
    ctrl(Qt::Key_G);
    ASSERT_EQ(figure().axes().size(), 1u);
    ASSERT_EQ(texts_on_axes(), 1u);
    // Fetched after the redraw, because the shape that counts is the one on the present axes.
    auto t = tm().boxes()[0]->artist;
    EXPECT_EQ(t->axes(), &ax());
    EXPECT_DOUBLE_EQ(t->x(), fx);
    EXPECT_DOUBLE_EQ(t->y(), fy);
    // Overlay draws put it on the axes once, not twice.
    ctrl(Qt::Key_A);
    EXPECT_EQ(texts_on_axes(), 1u);

    ctrl(Qt::Key_L);
    EXPECT_TRUE(tm().boxes().empty());
    // Makes the next draw a plain one, not an overlay.
    ctl<QCheckBox>("overlay_mode")->setChecked(false);
    ctrl(Qt::Key_G);
    // A cleared box must not come back with the next plot.
    EXPECT_EQ(texts_on_axes(), 0u);
}

TEST_F(TextBoxes, ShortcutsInsideTheEditor) {
    plot_line();
    ctrl(Qt::Key_T);
    settle();
    TextBoxPtr b = tm().boxes()[0];
    // Escape closes the editor and changes nothing; the workspace stays.
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at_frac(0.5, 0.5));
    TextBoxEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    // A QPointer turns null when its object is destroyed, so it tells a deleted editor from one
    // that is only hidden.
    QPointer<TextBoxEditor> guard(e);
    // Escape in the workspace itself would go back to the home view, so the plot area's address is
    // compared afterwards.
    PlotUI* before = &plot();
    child<QPlainTextEdit>(e, "txt")->setPlainText("outro");
    QTest::keyClick(child<QPlainTextEdit>(e, "txt"), Qt::Key_Escape);
    // Deferred deletions wait until control returns to an event loop, which does not happen inside
    // a test body, so they are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(&plot(), before);
    EXPECT_EQ(b->content, "Anotação");
    // Ctrl+L while the editor is open empties the list under it; Apply and Delete then touch
    // only the record.
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at_frac(0.5, 0.5));
    e = open_editor();
    ASSERT_NE(e, nullptr);
    // The key goes to the editor's text field, yet the shortcut has to reach the workspace while
    // the modal editor stays open.
    QTest::keyClick(child<QPlainTextEdit>(e, "txt"), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(tm().boxes().empty());
    EXPECT_TRUE(figure().axes().empty());
    child<QPlainTextEdit>(e, "txt")->setPlainText("depois");
    // The record has left the list and its axes are gone, so this must work without a shape on the
    // figure. The test's pointer b still holds the record.
    e->_apply();
    EXPECT_EQ(b->content, "depois");
    EXPECT_TRUE(tm().boxes().empty());
    ctrl(Qt::Key_G);
    // Applying after the clear changed the record's text but must not have put the box back among
    // those that a draw restores.
    EXPECT_EQ(texts_on_axes(), 0u);
}

}  // namespace
}  // namespace vx::test

// Application-wide shortcuts, the draw dispatch and the workspace rebuild.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "base/error.h"
#include "ui/shortcuts.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

using ShortcutTest = Workspace;

// Builds key events by hand and asks ShortcutFilter::action_for directly, so no window or focus
// plays a part. Shift has to count for S, where it turns quick_save into save_project, yet change
// nothing for G. An empty action means the key is no shortcut, as for a bare G or Ctrl+Alt+G.
TEST(ShortcutTable, LettersInEitherCaseAndShiftSBeforeS) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString action;
    };
    const std::vector<Case> cases = {
        {Qt::Key_G, Qt::ControlModifier, "draw"},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, "draw"},  // Ctrl+G in capitals
        {Qt::Key_S, Qt::ControlModifier, "quick_save"},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "save_project"},
        {Qt::Key_O, Qt::ControlModifier, "load_project"},
        {Qt::Key_P, Qt::ControlModifier, "save_png"},
        {Qt::Key_E, Qt::ControlModifier, "save_pdf"},
        {Qt::Key_L, Qt::ControlModifier, "_clear_canvas"},
        {Qt::Key_A, Qt::ControlModifier, "_overlay_draw"},
        {Qt::Key_T, Qt::ControlModifier, "_add_textbox"},
        {Qt::Key_R, Qt::ControlModifier, "_start_arrow"},
        {Qt::Key_M, Qt::ControlModifier, "_toggle_or_mosaic"},
        {Qt::Key_Escape, Qt::NoModifier, "back_to_home"},
        {Qt::Key_G, Qt::NoModifier, ""},
        {Qt::Key_G, Qt::ControlModifier | Qt::AltModifier, ""},
    };
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods);
        // Key and modifier bits go into the failure text, because the loop has no other trace of
        // which case failed.
        EXPECT_EQ(ShortcutFilter::action_for(e), c.action) << c.key << " " << int(c.mods);
    }
}

TEST_F(ShortcutTest, CtrlGWithoutDataWarnsAndLeavesAnEmptyFigure) {
    // Without axes already in place, the empty check below could pass even if the draw cleared
    // nothing.
    figure().add_subplot();  // an old plot
    QTest::keyClick(ctl<QLineEdit>("legend_label"), Qt::Key_G,
                    Qt::ControlModifier);  // focus in an entry
    // Each entry of messages() joins the box's title and its text with a bar.
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Carregue um arquivo de dados primeiro."});
    EXPECT_TRUE(figure().axes().empty());
    // The entry did not take the key as text.
    EXPECT_EQ(ctl<QLineEdit>("legend_label")->text(), "Dados");
    // Inside a dialog window too.
    QDialog dialog(window.get());
    // The entry is a child of the dialog and dies with it. The dialog sits on the stack, so it
    // leaves its parent window before the fixture takes that window down.
    auto* entry = new QLineEdit(&dialog);
    dialog.show();
    QTest::keyClick(entry, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    // The list is not cleared in between: one warning from the first press and one from this one.
    EXPECT_EQ(dialogs->messages().size(), 2u);
}

TEST_F(ShortcutTest, CtrlLClearsTheFigure) {
    open(write_curve("d.txt", 20, 0, 1, [](double x) { return x; }));
    s().plot_button()->click();
    // Makes sure there is a plot to clear before the shortcut is sent.
    ASSERT_EQ(figure().axes().size(), 1u);
    QTest::keyClick(ctl<QComboBox>("fit_type"), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(figure().axes().empty());
}

// Escape in a modal dialog closes the dialog; the workspace under it stays.
TEST_F(ShortcutTest, EscapeInAModalDialogClosesOnlyTheDialog) {
    // Kept to compare addresses at the end, since Escape outside a dialog maps to back_to_home.
    SidebarUI* panel = window->sidebar();
    QDialog dialog(window.get());
    auto* entry = new QLineEdit(&dialog);
    // exec() blocks in its own event loop, so the key press must be queued beforehand; the zero
    // timer fires once that loop runs.
    QTimer::singleShot(0, entry, [entry] { QTest::keyClick(entry, Qt::Key_Escape); });
    // Ends with Accepted, so that running into this limit fails the Rejected check instead of
    // looking like Escape.
    QTimer::singleShot(2000, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });  // no hang
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Lets anything the key press may have queued run before the sidebar is compared.
    QApplication::processEvents();
    EXPECT_EQ(window->sidebar(), panel);
}

TEST_F(ShortcutTest, CtrlMOpensTheMosaicSectionThenDrawsIt) {
    int toggles = 0;
    s().set_panel_action("_toggle_mosaic", [&] {
        ++toggles;
        s().mosaic().toggle();
    });
    QTest::keyClick(ctl<QLineEdit>("title_entry"), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(s().mosaic().expanded());
    QTest::keyClick(ctl<QLineEdit>("title_entry"), Qt::Key_M,
                    Qt::ControlModifier);  // open: draws instead
    // A count still at 1 shows that the second press did not go through the toggle action.
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(s().mosaic().expanded());
}

// A main window whose plot area fails to build.
class FailingWindow : public MainMenu {
  public:
    using MainMenu::MainMenu;
    // Read at each build, not at construction, so one window can first fail and then succeed.
    bool fail = false;

  protected:
    // Throws before the base method runs, so no half-built plot area is left behind.
    PlotUI* _make_plot_area() override {
        if (fail) throw Error("painel indisponível");
        return MainMenu::_make_plot_area();
    }
};

// Uses no fixture, so app() has to come first: Qt needs its application object before any widget
// is made.
TEST(WorkspaceBuild, FailureShowsTheFatalErrorBoxAndKeepsTheWindow) {
    app();
    auto dialogs = std::make_shared<ScriptedDialogs>();
    FailingWindow w(dialogs);
    w.fail = true;
    w.back_to_home();
    const auto m = dialogs->messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "Erro Fatal");
    EXPECT_TRUE(m[0].text.startsWith("Falha ao carregar:\n\n")) << m[0].text.toStdString();
    // The thrown error's own text must follow the fixed opening of the message.
    EXPECT_TRUE(m[0].text.contains("painel indisponível"));
    EXPECT_NE(w.sidebar(), nullptr);  // what was placed stays
    EXPECT_EQ(w.current_frame(), nullptr);
    w.fail = false;
    // The same window is built again, which shows that the failed attempt did not block a later
    // one.
    w.back_to_home();
    EXPECT_NE(w.current_frame(), nullptr);
    QApplication::processEvents();
}

}  // namespace
}  // namespace vx::test

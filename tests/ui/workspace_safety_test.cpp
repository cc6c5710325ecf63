// The traps that could wipe or change work by accident: Escape on an open list, in an entry or on
// the window; the wheel over the scrolling panel; Ctrl+A in text fields; an annotation's
// double-click or drag over a curve or a 3-D view. Every case goes through real key, wheel and
// mouse events.
#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QWheelEvent>

#include "figure/axes.h"
#include "figure/axes3d.h"
#include "figure/line.h"
#include "ui/annotations/curve_drag.h"
#include "ui/annotations/text_box_editor.h"
#include "ui/annotations/text_manager.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

class Safety : public Workspace {
  protected:
    void load_file() {
        open(write_curve("d.txt", 30, 0, 1, [](double x) { return x * x; }));
    }
    // A wheel turn of one notch (away from the user) over w's centre.
    static void wheel(QWidget* w, int notches = -1) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
    static TextBoxEditor* open_editor() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TextBoxEditor*>(w); e && e->isVisible()) return e;
        return nullptr;
    }
};

// Escape that closes an open drop-down list closes only the list: the file, the choice and the
// panel stay, and no question is asked.
TEST_F(Safety, EscapeOnAnOpenListClosesOnlyTheList) {
    load_file();
    SidebarUI* panel = window->sidebar();
    for (QComboBox* c : {ctl<QComboBox>("fit_type"), ctl<QComboBox>("exp_marker"),
                         ctl<QComboBox>("col_y_selector"), ctl<QComboBox>("norm_type")}) {
        SCOPED_TRACE(c->objectName().toStdString());
        const int before = c->currentIndex();
        c->showPopup();
        QApplication::processEvents();
        ASSERT_TRUE(c->view()->isVisible());
        QTest::keyClick(c->view(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(c->view()->isVisible());
        ASSERT_EQ(window->sidebar(), panel);
        EXPECT_EQ(c->currentIndex(), before);
    }
    EXPECT_TRUE(plot().data_file().has_value());
    EXPECT_TRUE(dialogs->questions().empty());
}

// Escape typed in a text entry is the entry's: nothing is rebuilt and nothing asked.
TEST_F(Safety, EscapeInATextEntryKeepsTheWorkspace) {
    load_file();
    ctl<QLineEdit>("title_entry")->setText("Amostra");
    SidebarUI* panel = window->sidebar();
    QTest::keyClick(ctl<QLineEdit>("title_entry"), Qt::Key_Escape);
    QTest::keyClick(ctl<QPlainTextEdit>("params_box"), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(window->sidebar(), panel);
    EXPECT_EQ(ctl<QLineEdit>("title_entry")->text(), "Amostra");
    EXPECT_TRUE(dialogs->questions().empty());
}

// Escape on the window itself: a workspace holding a file asks first (no keeps it, yes rebuilds);
// an empty workspace rebuilds at once.
TEST_F(Safety, EscapeOnTheWindowAsksBeforeDiscardingWork) {
    load_file();
    SidebarUI* panel = window->sidebar();
    QTest::keyClick(s().plot_button(), Qt::Key_Escape);  // answered no (unscripted)
    QApplication::processEvents();
    ASSERT_EQ(dialogs->questions().size(), 1u);
    EXPECT_EQ(dialogs->questions()[0].title, "Recomeçar");
    EXPECT_EQ(window->sidebar(), panel);
    EXPECT_TRUE(plot().data_file().has_value());

    dialogs->question_answers().push_back(true);
    QTest::keyClick(s().plot_button(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_NE(window->sidebar(), panel);
    EXPECT_FALSE(plot().data_file().has_value());
    EXPECT_EQ(ctl<QLabel>("file_label")->text(), "Nenhum arquivo carregado");

    // Now empty: no question, a new workspace at once.
    dialogs->clear();
    panel = window->sidebar();
    QTest::keyClick(s().plot_button(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs->questions().empty());
    EXPECT_NE(window->sidebar(), panel);
    // The new workspace answers the shortcuts, once.
    QTest::keyClick(s().plot_button(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(dialogs->messages().size(), 1u);
}

// Each kind of work counts as something to ask about.
TEST_F(Safety, EveryKindOfWorkCounts) {
    EXPECT_FALSE(plot().has_work());
    dialogs->open_many_answers().push_back({"a.txt"});
    ctl<QPushButton>("tl_add_file_btn")->click();
    EXPECT_TRUE(plot().has_work());
    ctl<QPushButton>("tl_clear_btn")->click();
    plot().manual_baseline().set_points({{1.0, 2.0}});
    EXPECT_TRUE(plot().has_work());
    plot().manual_baseline().set_points({});
    plot().text_manager()->add_box();
    EXPECT_TRUE(plot().has_work());
    plot().text_manager()->forget_all();
    figure().add_subplot();
    EXPECT_TRUE(plot().has_work());
}

// The wheel over the panel scrolls it and leaves the controls under the pointer alone; a
// focused control takes the wheel.
TEST_F(Safety, WheelOverThePanelScrollsInsteadOfChangingControls) {
    s().tabs()->setCurrentIndex(1);  // "Estilo"
    window->resize(1400, 500);       // the panel must have something to scroll
    QApplication::processEvents();
    QScrollBar* bar = s().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const double font = ctl<SliderRow>("font_size_slider")->value();
    const QString cmap = ctl<QComboBox>("cmap_selector")->currentText();
    wheel(ctl<SliderRow>("font_size_slider")->slider());
    wheel(ctl<QComboBox>("cmap_selector"));
    EXPECT_DOUBLE_EQ(ctl<SliderRow>("font_size_slider")->value(), font);
    EXPECT_EQ(ctl<QComboBox>("cmap_selector")->currentText(), cmap);
    EXPECT_GT(bar->value(), 0);
    // The wheel alone never focuses them.
    EXPECT_NE(ctl<SliderRow>("font_size_slider")->slider()->focusPolicy(), Qt::WheelFocus);
    EXPECT_NE(ctl<QComboBox>("cmap_selector")->focusPolicy(), Qt::WheelFocus);
    // Focused, the slider takes it.
    ctl<SliderRow>("font_size_slider")->slider()->setFocus();
    ASSERT_TRUE(ctl<SliderRow>("font_size_slider")->slider()->hasFocus());
    const int pos = bar->value();
    wheel(ctl<SliderRow>("font_size_slider")->slider(), 1);
    EXPECT_NE(ctl<SliderRow>("font_size_slider")->value(), font);
    EXPECT_EQ(bar->value(), pos);
}

// Ctrl+A in a focused text field selects its text; elsewhere it still draws an overlay.
TEST_F(Safety, CtrlAInATextFieldSelectsAll) {
    load_file();
    ctl<QLineEdit>("xmin")->setText("0,5");
    QTest::keyClick(ctl<QLineEdit>("xmin"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(ctl<QLineEdit>("xmin")->hasSelectedText());
    EXPECT_EQ(ctl<QLineEdit>("xmin")->selectedText(), "0,5");
    ctl<QPlainTextEdit>("params_box")->setPlainText("A=1\nB=2");
    QTest::keyClick(ctl<QPlainTextEdit>("params_box"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ctl<QPlainTextEdit>("params_box")->textCursor().selectedText().size(), 7);
    // An editable combo box's text.
    QComboBox* combo = nullptr;
    for (QComboBox* c : s().findChildren<QComboBox*>())
        if (c->isEditable() && c->isVisibleTo(&s())) combo = c;
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(combo->lineEdit()->hasSelectedText());
    EXPECT_FALSE(ctl<QCheckBox>("overlay_mode")->isChecked());
    EXPECT_TRUE(figure().axes().empty());

    // Outside a text field it keeps its overlay meaning.
    QTest::keyClick(s().plot_button(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(ctl<QCheckBox>("overlay_mode")->isChecked());
    ASSERT_EQ(figure().axes().size(), 1u);
    EXPECT_EQ(figure().axes()[0]->lines().size(), 1u);
    // Other shortcuts still act from an entry.
    QTest::keyClick(ctl<QLineEdit>("xmin"), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(figure().axes().empty());
}

// A double-click that opens a box's editor over the data curve never starts a curve drag: after
// the editor closes, moving the mouse leaves the curve where it was.
TEST_F(Safety, DoubleClickOnABoxOverTheCurveLeavesTheCurve) {
    plot_line();
    plot().text_manager()->add_box(figure().last_axes());  // centred on the line y = x
    settle();
    auto line = figure().last_axes()->lines().front();
    const std::vector<double> y0 = line->ydata();
    const QPoint at = figure().last_axes()->to_display(0.5, 0.5, fig::Coords::Axes).toPoint();
    ASSERT_TRUE(plot().text_manager()->boxes()[0]->artist->contains(at));
    QTest::mouseDClick(plot().canvas(), Qt::LeftButton, {}, at);
    TextBoxEditor* e = open_editor();
    ASSERT_NE(e, nullptr);
    e->close();
    QApplication::processEvents();
    QTest::mouseMove(plot().canvas(), at + QPoint(0, -120));
    QTest::mouseMove(plot().canvas(), at + QPoint(30, -200));
    settle();
    EXPECT_EQ(line->ydata(), y0);
    EXPECT_FALSE(plot().curve_drag()->active());
}

// A drag that a text box took on a 3-D panel moves the box and never turns the view.
TEST_F(Safety, DraggingABoxOnA3DPanelDoesNotRotateIt) {
    auto a3 = figure().add_subplot_as<fig::Axes3D>(1, 1, 1);
    a3->plot3d({0, 1}, {0, 1}, {0, 1});
    plot().text_manager()->add_box(a3);
    settle();
    const double azim = a3->azim(), elev = a3->elev();
    const QPoint at = a3->to_display(0.5, 0.5, fig::Coords::Axes).toPoint();
    QTest::mousePress(plot().canvas(), Qt::LeftButton, {}, at);
    QTest::mouseMove(plot().canvas(), at + QPoint(60, 40));
    QTest::mouseRelease(plot().canvas(), Qt::LeftButton, {}, at + QPoint(60, 40));
    EXPECT_DOUBLE_EQ(a3->azim(), azim);
    EXPECT_DOUBLE_EQ(a3->elev(), elev);
    EXPECT_NE(plot().text_manager()->boxes()[0]->x, 0.5);
    // A drag on the bare panel still turns it.
    const QPoint bare = a3->to_display(0.9, 0.1, fig::Coords::Axes).toPoint();
    QTest::mousePress(plot().canvas(), Qt::LeftButton, {}, bare);
    QTest::mouseMove(plot().canvas(), bare + QPoint(-40, 0), 0);
    QTest::mouseRelease(plot().canvas(), Qt::LeftButton, {}, bare + QPoint(-40, 0));
    EXPECT_NE(a3->azim(), azim);
}

// A data file dropped on the window opens as "Abrir Arquivo de Dados" opens it.
TEST_F(Safety, ADroppedDataFileOpensLikeTheButton) {
    const QString path = write_curve("solto.txt", 20, 0, 1, [](double x) { return 2 * x; });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(plot().data_file(), path);
    EXPECT_EQ(ctl<QLabel>("file_label")->text(), "solto.txt");
    EXPECT_EQ(ctl<QComboBox>("col_y_selector")->count(), 2);
    EXPECT_TRUE(dialogs->messages().empty());
    // Something that is no local file is not taken.
    QMimeData text;
    text.setText("nada");
    QDragEnterEvent other(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &other);
    EXPECT_FALSE(other.isAccepted());
}

// Qt's own dialogs speak Portuguese once the catalogue is loaded (skipped where it is not
// installed).
TEST(QtPortuguese, CatalogueTranslatesTheStandardButtons) {
    app();
    if (!install_qt_portuguese()) GTEST_SKIP() << "qtbase_pt_BR not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "&Nome do arquivo:");
}

}  // namespace
}  // namespace vx::test

// Long work off the interface thread: progress in the status bar, cancel by button or Escape,
// the workspace put back on cancel, one action at a time.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>

#include "figure/axes.h"
#include "figure/line.h"
#include "ui/job_runner.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

using Jobs = Workspace;

// Polls on the interface thread until ready() holds, then runs act() once.
void when(std::function<bool()> ready, std::function<void()> act) {
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, ready = std::move(ready), act = std::move(act)] {
        if (!ready()) return;
        t->stop();
        t->deleteLater();
        act();
    });
    t->start();
}

// A job that reports 3 of 10 and then runs until cancelled: while it runs the status bar names
// it and counts, the cursor is busy and the window answers; the cancel button or Escape ends it
// with JobCancelled and the runner is free again.
TEST_F(Jobs, StatusCountsAndCancelByButtonOrEscape) {
    JobRunner& runner = window->jobs();
    for (const bool by_escape : {false, true}) {
        SCOPED_TRACE(by_escape ? "Escape" : "botão");
        QString label_seen;
        bool busy_cursor = false;
        when([&] { return runner.status_label()->text().contains("3 de 10"); },
             [&] {
                 label_seen = runner.status_label()->text();
                 busy_cursor = QApplication::overrideCursor() &&
                               QApplication::overrideCursor()->shape() == Qt::BusyCursor;
                 EXPECT_TRUE(runner.cancel_button()->isVisible());
                 if (by_escape)
                     QTest::keyClick(s().plot_button(), Qt::Key_Escape);
                 else
                     QTest::mouseClick(runner.cancel_button(), Qt::LeftButton);
             });
        bool cancelled = false;
        try {
            runner.run("Busca de teste", [](Progress* p) {
                report(p, 3, 10, "modelos");
                while (!p->cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                check_cancel(p);
            });
        } catch (const JobCancelled& c) {
            cancelled = true;
            EXPECT_EQ(c.what, "Busca de teste");
        }
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(label_seen, "Busca de teste — 3 de 10 modelos   (Esc cancela)");
        EXPECT_TRUE(busy_cursor);
        EXPECT_FALSE(runner.busy());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(runner.cancel_button()->isVisible());
        EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Cancelado: Busca de teste"));
        // The workspace was not rebuilt by that Escape.
        EXPECT_TRUE(dialogs->questions().empty());
    }
    // A value and an engine error come back to the interface thread as they were.
    EXPECT_EQ(runner.run("Soma", [](Progress*) { return 2 + 3; }), 5);
    EXPECT_THROW(runner.run("Falha", [](Progress*) -> int { throw Error("sem dados"); }), Error);
}

// Cancelling a long action puts the figure back as it was before the action: the deconvolution
// (which draws only when done), the automatic search and the complete Shen fit (which have
// already cleared the figure and drawn the data when their fit starts). A second action asked for
// meanwhile is refused.
TEST_F(Jobs, CancelRestoresTheFigureAndASecondActionIsRefused) {
    // A spectrum of three Lorentzian peaks.
    open(write_curve("raman.txt", 1500, 100, 1800, [](double x) {
        auto l = [x](double a, double c, double g) {
            return a * g * g / ((x - c) * (x - c) + g * g);
        };
        return 5 + l(100, 500, 15) + l(60, 900, 25) + l(80, 1400, 20);
    }));
    s().plot_button()->click();
    settle();
    const auto axes = figure().axes();
    ASSERT_EQ(axes.size(), 1u);
    const auto artists = axes[0]->artists();
    JobRunner& runner = window->jobs();
    QString refused;
    const auto conn = QObject::connect(&runner, &JobRunner::started, [&](const QString&) {
        // The second action, asked for while the first runs, is refused with a message.
        plot().run_action("draw");
        refused = window->statusBar()->currentMessage();
        runner.cancel();
    });
    for (const auto& [what, run] : std::vector<std::pair<QString, std::function<void()>>>{
             {"deconvolução",
              [&] {
                  ctl<QComboBox>("raman_n_peaks")
                      ->setCurrentIndex(ctl<QComboBox>("raman_n_peaks")->count() - 1);
                  ctl<QPushButton>("raman_deconv_btn")->click();
              }},
             {"automático",
              [&] {
                  ctl<QComboBox>("fit_type")->setEditText("Automático (Melhor Ajuste)");
                  s().plot_button()->click();
              }},
             {"Shen completo",
              [&] {
                  ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen Completo)");
                  s().plot_button()->click();
              }},
         }) {
        SCOPED_TRACE(what.toStdString());
        refused.clear();
        run();
        settle();
        EXPECT_TRUE(refused.startsWith("Aguarde:")) << refused.toStdString();
        EXPECT_EQ(figure().axes(), axes);
        EXPECT_EQ(figure().axes()[0]->artists(), artists);
        EXPECT_EQ(figure().axes()[0]->figure(), &figure());
        EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Cancelado:"));
        EXPECT_TRUE(dialogs->messages().empty());
        EXPECT_FALSE(runner.busy());
    }
    QObject::disconnect(conn);
    // Not cancelled, the deconvolution draws its result.
    ctl<QComboBox>("raman_n_peaks")->setCurrentIndex(2);
    ctl<QPushButton>("raman_deconv_btn")->click();
    EXPECT_NE(figure().axes(), axes);
    EXPECT_TRUE(dialogs->messages().empty());
}

}  // namespace
}  // namespace vx::test

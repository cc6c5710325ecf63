/*
 * Keeps the window responsive during long work and lets the user cancel it. run_erased() puts the
 * work on a thread and turns a nested event loop until it ends, while JobSteps does the work on
 * the interface thread and handles events between steps. Both take the runner with begin() and
 * must release it with one end(). The Progress object belongs to the caller and carries counts one
 * way and the cancel request the other; the unit text is shared under step_mutex_.
 */
#include "ui/job_runner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <thread>

#include "base/error.h"

namespace vx {

JobRunner::JobRunner(QMainWindow* window) : QObject(window), window_(window) {
    QStatusBar* bar = window->statusBar();
    label_ = new QLabel(bar);
    label_->setObjectName("job_label");
    bar_ = new QProgressBar(bar);
    bar_->setObjectName("job_progress");
    bar_->setMaximumWidth(220);
    bar_->setTextVisible(true);
    cancel_btn_ = new QPushButton("Cancelar", bar);
    cancel_btn_->setObjectName("job_cancel");
    cancel_btn_->setToolTip("Interrompe a tarefa em andamento (Esc)");
    // The stretch of 1 gives the label the free space, and the bar and button sit after it.
    bar->addWidget(label_, 1);
    bar->addWidget(bar_);
    bar->addWidget(cancel_btn_);
    for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(bar_),
                       static_cast<QWidget*>(cancel_btn_)})
        w->hide();
    connect(cancel_btn_, &QPushButton::clicked, this, [this] { cancel(); });
}

JobRunner::~JobRunner() {
    if (qApp) qApp->removeEventFilter(this);
}

// This is only a request: busy_ stays set until end(), and the work stops when it next looks at
// the flag. Without a job it does nothing.
void JobRunner::cancel() {
    if (!busy_ || !progress_) return;
    progress_->cancel();
    label_->setText("Cancelando: " + what_ + "…");
    cancel_btn_->setEnabled(false);
}

void JobRunner::say(const QString& text, int ms) {
    if (window_) window_->statusBar()->showMessage(text, ms);
}

void JobRunner::show_progress() {
    if (!progress_) return;
    if (progress_->cancelled()) return;  // "Cancelando…" stays
    const long long done = progress_->done(), total = progress_->total();
    QString text = what_;
    if (total > 0) {
        std::string unit;
        {
            // The unit may be written from the worker thread, so it is copied under the lock and
            // used after it is released.
            std::lock_guard<std::mutex> lock(step_mutex_);
            unit = step_what_;
        }
        text += QString(" — %1 de %2").arg(done).arg(total);
        if (!unit.empty()) text += " " + QString::fromStdString(unit);
        // The count is scaled to 1000 parts so that a large total still fits the bar's int: 1 of 4
        // gives 250 and "25 %". The min() holds a count beyond the total at 100 %.
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(1000.0 * std::min(done, total) / total));
        bar_->setFormat(QString("%1 %").arg(100.0 * std::min(done, total) / total, 0, 'f', 0));
    } else {
        text += "…";
        bar_->setRange(0, 0);  // running, not countable
    }
    label_->setText(text + "   (Esc cancela)");
}

// The busy check comes before any change, so a refused call leaves the running job's state intact.
// Such calls can happen because the event loop keeps delivering user actions during a job.
void JobRunner::begin(const QString& what, Progress* progress) {
    if (busy_) throw Error(("Aguarde: \"" + what_ + "\" ainda está em andamento.").toStdString());
    {
        std::lock_guard<std::mutex> lock(step_mutex_);
        step_what_.clear();
    }
    progress->on_step = [this](long long, long long, const std::string& unit) {
        // A report without a unit keeps the last one named.
        if (unit.empty()) return;
        std::lock_guard<std::mutex> lock(step_mutex_);
        step_what_ = unit;
    };
    busy_ = true;
    what_ = what;
    progress_ = progress;
    // A temporary message hides the status bar's ordinary widgets, so it is cleared to let the
    // progress show.
    if (window_) window_->statusBar()->clearMessage();
    cancel_btn_->setEnabled(true);
    show_progress();
    for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(bar_),
                       static_cast<QWidget*>(cancel_btn_)})
        w->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Installed on the application, so Escape is seen whichever widget has the focus.
    qApp->installEventFilter(this);
    emit started(what);
}

// Undoes begin(). The state is cleared before finished() is emitted, so a slot sees an idle
// runner; the name and the cancel flag are copied first because the reset drops them.
bool JobRunner::end() {
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(bar_),
                       static_cast<QWidget*>(cancel_btn_)})
        w->hide();
    const bool cancelled = progress_ && progress_->cancelled();
    const QString what = what_;
    busy_ = false;
    progress_ = nullptr;
    what_.clear();
    emit finished(what);
    if (close_pending_ && window_) {
        close_pending_ = false;
        // Closing waits for the event loop, so the callers can unwind first. The captured QPointer
        // turns null if the window is destroyed meanwhile.
        QTimer::singleShot(0, window_, [w = window_] {
            if (w) w->close();
        });
    }
    if (cancelled) say("Cancelado: " + what + ". A área de trabalho ficou como estava.");
    return cancelled;
}

void JobRunner::run_erased(const QString& what, const std::function<void(Progress*)>& work) {
    Progress progress;
    begin(what, &progress);
    std::atomic<bool> done{false};
    std::exception_ptr error;
    {
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(40);
        connect(&tick, &QTimer::timeout, &loop, [&] {
            show_progress();
            // A second way out of the loop, beside the quit posted by the worker.
            if (done.load()) loop.quit();
        });
        tick.start();
        std::thread worker([&] {
            try {
                // An exception leaving a std::thread would terminate the program, so it is stored
                // here and rethrown on the interface thread.
                work(&progress);
            } catch (...) {
                error = std::current_exception();
            }
            done.store(true);
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        if (!done.load()) loop.exec();
        // The worker still uses loop after setting done, so it is joined before loop goes out of
        // scope. The join also makes error safe to read.
        worker.join();
    }
    bool cancelled = end();
    // A cancel request wins over an error or a finished result. Without one, a Cancelled exception
    // from the work still counts as a cancel, and other errors fall through to the rethrow below.
    if (error && !cancelled) {
        try {
            std::rethrow_exception(error);
        } catch (const Cancelled&) {
            cancelled = true;
            say("Cancelado: " + what + ". A área de trabalho ficou como estava.");
        } catch (...) {
        }
    }
    if (cancelled) throw JobCancelled{what};
    if (error) std::rethrow_exception(error);
}

JobSteps::JobSteps(JobRunner& runner, const QString& what) : runner_(runner), what_(what) {
    runner_.begin(what, &progress_);
    // Lets the status widgets paint before the first step. A cancel made here is noticed in the
    // first step().
    QApplication::processEvents();
}

JobSteps::~JobSteps() {
    // When step() has thrown, it has already released the runner, and a second end() would restore
    // the cursor twice.
    if (!ended_) runner_.end();
}

void JobSteps::step(long long done, long long total, const std::string& unit) {
    progress_.step(done, total, unit);
    runner_.show_progress();
    // The window repaints and answers (the cancel button among it) between the steps.
    QApplication::processEvents();
    // The runner is released before the throw, so the handlers find it idle.
    if (progress_.cancelled()) {
        ended_ = true;
        runner_.end();
        throw JobCancelled{what_};
    }
}

// Accepting ShortcutOverride keeps an Escape shortcut from firing and makes Qt send the key as a
// KeyPress, which does the cancelling. Both are swallowed, and auto-repeat is ignored, so holding
// the key cancels once.
bool JobRunner::eventFilter(QObject* watched, QEvent* event) {
    if (!busy_) return false;
    const QEvent::Type t = event->type();
    if (t == QEvent::ShortcutOverride || t == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        // Qt hands a key to the QWindow before the widget; the first is let through so that the
        // widget's event gets handled.
        if (!watched->isWidgetType()) return false;
        event->accept();
        if (t == QEvent::KeyPress && !key->isAutoRepeat()) cancel();
        return true;
    }
    if (t == QEvent::Close && watched == window_) {
        // The window goes once the job has stopped.
        cancel();
        close_pending_ = true;
        event->ignore();
        return true;
    }
    return false;
}

}  // namespace vx

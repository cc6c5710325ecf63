#pragma once
// JobRunner: the one place where long work leaves the interface thread. An action hands the
// engine call to run(); the call runs on a worker thread while the window's event loop keeps
// turning (repaints, moves, the cancel button), and run() returns its value, or rethrows its
// error, on the interface thread, where the action goes on drawing as before.
//
// While a job runs the cursor is busy and the status bar says what runs and how far it is
// (countable work reports through vx::Progress); the "Cancelar" button and Escape ask the engine
// to stop. A cancelled run throws JobCancelled, which is no std::exception: it passes through
// the actions' own error handling up to PlotUI::run_action, which puts the workspace back as it
// was. One job at a time: a second run() while one runs throws vx::Error.
#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "base/progress.h"

class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace vx {

// A run that the user cancelled. Deliberately not a std::exception (see above).
struct JobCancelled {
    QString what;
};

class JobRunner : public QObject {
    Q_OBJECT
  public:
    // The runner's status widgets go into the window's status bar.
    explicit JobRunner(QMainWindow* window);
    ~JobRunner() override;

    bool busy() const { return busy_; }
    // What runs now ("" when idle).
    QString running() const { return what_; }
    // Asks the running job to stop; it ends at the engine's next safe point.
    void cancel();
    // A line in the status bar (failures, refusals, results), shown for a while.
    void say(const QString& text, int ms = 8000);

    // Runs work(progress) off the interface thread and returns its value (see the header note).
    template <class F>
    auto run(const QString& what, F&& work) -> std::invoke_result_t<F, Progress*> {
        using R = std::invoke_result_t<F, Progress*>;
        if constexpr (std::is_void_v<R>) {
            run_erased(what, [&](Progress* p) { work(p); });
        } else {
            std::optional<R> out;
            run_erased(what, [&](Progress* p) { out.emplace(work(p)); });
            return std::move(*out);
        }
    }

    QPushButton* cancel_button() const { return cancel_btn_; }
    QLabel* status_label() const { return label_; }
    QProgressBar* progress_bar() const { return bar_; }

  signals:
    // Emitted on the interface thread just before the worker starts (tests cancel from here).
    void started(const QString& what);
    void finished(const QString& what);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class JobSteps;
    void run_erased(const QString& what, const std::function<void(Progress*)>& work);
    // Takes the runner (throws vx::Error when busy) and shows the status; end() lets go and
    // tells whether the job was cancelled.
    void begin(const QString& what, Progress* progress);
    bool end();
    void show_progress();

    QPointer<QMainWindow> window_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    bool busy_ = false;
    bool close_pending_ = false;
    QString what_;
    Progress* progress_ = nullptr;
    std::mutex step_mutex_;
    std::string step_what_;  // the unit the engine last reported ("modelos", "amostras")
};

// Work that must stay on the interface thread because it builds the figure (the mosaic's
// panels) runs as counted steps: between two steps the window repaints and answers, and a
// cancel throws JobCancelled from step(). The runner is held for the object's life.
class JobSteps {
  public:
    JobSteps(JobRunner& runner, const QString& what);
    ~JobSteps();
    JobSteps(const JobSteps&) = delete;
    JobSteps& operator=(const JobSteps&) = delete;
    void step(long long done, long long total, const std::string& unit = {});

  private:
    JobRunner& runner_;
    QString what_;
    Progress progress_;
    bool ended_ = false;
};

}  // namespace vx

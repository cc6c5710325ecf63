#pragma once
// MainMenu: the one main window. It owns the workspace: the control panel on the left and the
// plot area on the right, both rebuilt from nothing by back_to_home.
#include <QMainWindow>
#include <QString>
#include <memory>

#include "ui/dialogs.h"
#include "ui/error_trace.h"

class QDragEnterEvent;
class QDropEvent;
class QGridLayout;

namespace vx {

class SidebarUI;
class PlotUI;
class JobRunner;

inline const QString MODE = QStringLiteral("experimental");

class MainMenu : public QMainWindow {
    Q_OBJECT
  public:
    // dialogs: the dialogs every part of the workspace shows; null means the desktop's own.
    explicit MainMenu(std::shared_ptr<Dialogs> dialogs = nullptr);
    ~MainMenu() override;

    void clear_screen();
    void open_environment();
    void back_to_home();

    Dialogs& dialogs() { return *dialogs_; }
    // The runner of long work and the status bar it speaks in (job_runner.h).
    JobRunner& jobs() { return *jobs_; }

    // The plot area and the control panel of the workspace now shown (null while none is).
    PlotUI* current_frame() const { return frame_; }
    SidebarUI* sidebar() const { return sidebar_; }

  protected:
    // A data file dropped on the window opens like "Abrir Arquivo de Dados".
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // The two halves of the workspace, built in this order.
    virtual SidebarUI* _make_sidebar();
    virtual PlotUI* _make_plot_area();

  private:
    std::shared_ptr<Dialogs> dialogs_;
    PlotUI* frame_ = nullptr;
    SidebarUI* sidebar_ = nullptr;
    QGridLayout* grid_ = nullptr;
    JobRunner* jobs_ = nullptr;
};

}  // namespace vx

#include "ui/menu_ui.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "base/error.h"
#include "ui/error_trace.h"
#include "ui/job_runner.h"
#include "ui/panel/slider_row.h"
#include "ui/plot_ui.h"
#include "ui/sidebar_ui.h"
#include "ui/version.h"

namespace vx {

MainMenu::MainMenu(std::shared_ptr<Dialogs> dialogs)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_shared<RealDialogs>()) {
    setWindowTitle(QString("VORNELUX v%1").arg(app_version()));
    // The icon is optional: a missing or unreadable file leaves the default icon.
    if (QFile::exists("icone.ico")) {
        QPixmap pm("icone.ico");
        if (!pm.isNull()) setWindowIcon(QIcon(pm));
    }
    // 1700 x 950, or the screen's free area when that is smaller.
    QSize size(1700, 950);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
    setMinimumSize(1400, 850);
    auto* central = new QWidget(this);
    grid_ = new QGridLayout(central);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setColumnStretch(0, 0);
    grid_->setColumnStretch(1, 1);
    grid_->setRowStretch(0, 1);
    setCentralWidget(central);
    new WheelGuard(this);
    setAcceptDrops(true);
    jobs_ = new JobRunner(this);
    open_environment();
}

MainMenu::~MainMenu() {
    // The plot area goes first: its shortcuts and handlers refer to the panel.
    delete frame_;
    frame_ = nullptr;
    delete sidebar_;
    sidebar_ = nullptr;
}

void MainMenu::clear_screen() {
    // The old workspace may be the sender of the action that rebuilds it (the back button), so it
    // is taken off the screen now and deleted once control is back in the event loop.
    if (frame_) {
        frame_->unbind_shortcuts();
        grid_->removeWidget(frame_);
        frame_->hide();
        frame_->deleteLater();
        frame_ = nullptr;
    }
    if (sidebar_) {
        grid_->removeWidget(sidebar_);
        sidebar_->hide();
        sidebar_->deleteLater();
        sidebar_ = nullptr;
    }
}

void MainMenu::open_environment() {
    try {
        clear_screen();
        sidebar_ = _make_sidebar();
        grid_->addWidget(sidebar_, 0, 0);
        sidebar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        frame_ = _make_plot_area();
        grid_->addWidget(frame_, 0, 1);
    } catch (const std::exception& e) {
        dialogs_->error_details(this, "Erro Fatal",
                                "Falha ao carregar:\n\n" + QString::fromUtf8(e.what()),
                                error_trace(e, "open_environment"));
    }
}

void MainMenu::back_to_home() {
    // Nothing a user would miss is thrown away without asking.
    if (frame_ && frame_->has_work() &&
        !dialogs_->question(this, "Recomeçar",
                            "A área de trabalho tem dados, arquivos, ajustes ou anotações que "
                            "serão perdidos.\nDeseja recomeçar do zero?"))
        return;
    open_environment();
}

namespace {
// The first local file among the dropped ones, or empty.
QString dropped_file(const QMimeData* m) {
    if (!m || !m->hasUrls()) return {};
    for (const QUrl& u : m->urls())
        if (u.isLocalFile()) return u.toLocalFile();
    return {};
}
}  // namespace

void MainMenu::dragEnterEvent(QDragEnterEvent* e) {
    if (!dropped_file(e->mimeData()).isEmpty() && frame_) e->acceptProposedAction();
}

void MainMenu::dropEvent(QDropEvent* e) {
    const QString path = dropped_file(e->mimeData());
    if (path.isEmpty() || !frame_) return;
    e->acceptProposedAction();
    if (jobs_ && jobs_->busy()) {
        jobs_->say("Aguarde: \"" + jobs_->running() + "\" está em andamento.");
        return;
    }
    // Opened once the drop is over, so that the drag source is not left waiting meanwhile.
    QTimer::singleShot(0, frame_, [frame = frame_, path] {
        try {
            frame->open_data_file(path);
        } catch (const JobCancelled&) {
        }
    });
}

SidebarUI* MainMenu::_make_sidebar() {
    return new SidebarUI(this, MODE);
}

PlotUI* MainMenu::_make_plot_area() {
    return new PlotUI(
        this, sidebar_, dialogs(), jobs(), [this] { back_to_home(); }, MODE);
}

}  // namespace vx

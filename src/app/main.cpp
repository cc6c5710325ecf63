// VORNELUX: start-up. The look follows the system's light or dark setting with a blue accent;
// the main window opens the experimental workspace.
#include <QApplication>

#include "ui/appearance.h"
#include "ui/dialogs.h"
#include "ui/menu_ui.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vx::apply_appearance(app);
    vx::install_qt_portuguese();  // English Qt dialogs when the catalogue is missing
    vx::MainMenu window;
    window.show();
    return app.exec();
}

#pragma once
// The real main window on Qt's offscreen platform, answered by scripted dialogs: what the
// benchmarks of user actions press their buttons and keys on.
#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "ui/menu_ui.h"
#include "ui/scripted_dialogs.h"
#include "ui/sidebar_ui.h"

namespace vx::bench {

// One application for the whole process: Qt's own teardown at exit must still find it.
inline bool offscreen_application() {
    static int argc = 1;
    static char name[] = "vornelux_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return app != nullptr;
}

struct Workspace {
    bool app_ready = offscreen_application();  // before any widget
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    MainMenu window{dialogs};

    Workspace() {
        window.resize(1400, 850);
        window.show();
    }
    SidebarUI& sidebar() { return *window.sidebar(); }
};

inline void write_text(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

}  // namespace vx::bench

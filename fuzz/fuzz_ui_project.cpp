// libFuzzer target: the project-file loader on arbitrary bytes, applied to a real control panel
// on Qt's offscreen platform.
//  - a rejected document throws vx::Error and leaves every control as it was;
//  - an accepted one leaves a panel whose own project, written and read back, is the same
//    project again (loading what we write changes nothing).
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "ui/project_file.h"
#include "ui/sidebar_ui.h"

namespace {

vx::SidebarUI* g_panel = nullptr;

}  // namespace

// Qt and the panel are built once, before the first input, so their allocations are not
// counted against any input by the leak check.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    g_panel = new vx::SidebarUI(nullptr, "experimental");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::SidebarUI& s = *g_panel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray before = vx::project::write_project_text(s);
    try {
        vx::project::apply_project_text(s, bytes);
    } catch (const vx::Error&) {
        if (vx::project::write_project_text(s) != before) std::abort();
        return 0;
    }
    const QByteArray written = vx::project::write_project_text(s);
    try {
        vx::project::apply_project_text(s, written);
    } catch (const vx::Error&) {
        std::abort();  // our own project must load
    }
    if (vx::project::write_project_text(s) != written) std::abort();
    return 0;
}

#include "ui/shortcuts.h"

#include <QApplication>
#include <QKeyEvent>

namespace vx {

const std::vector<KeyBinding>& workspace_bindings() {
    static const std::vector<KeyBinding> b = {
        {Qt::Key_S, true, true, "save_project"},
        {Qt::Key_G, true, false, "draw"},
        {Qt::Key_S, true, false, "quick_save"},
        {Qt::Key_O, true, false, "load_project"},
        {Qt::Key_P, true, false, "save_png"},
        {Qt::Key_E, true, false, "save_pdf"},
        {Qt::Key_L, true, false, "_clear_canvas"},
        {Qt::Key_A, true, false, "_overlay_draw"},
        {Qt::Key_T, true, false, "_add_textbox"},
        {Qt::Key_R, true, false, "_start_arrow"},
        {Qt::Key_M, true, false, "_toggle_or_mosaic"},
        {Qt::Key_Escape, false, false, "back_to_home"},
    };
    return b;
}

ShortcutFilter::ShortcutFilter(QObject* parent, Has has, Run run)
    : QObject(parent), has_(std::move(has)), run_(std::move(run)) {}

ShortcutFilter::~ShortcutFilter() {
    uninstall();
}

void ShortcutFilter::install() {
    if (installed_ || !qApp) return;
    qApp->installEventFilter(this);
    installed_ = true;
}

void ShortcutFilter::uninstall() {
    if (!installed_ || !qApp) return;
    qApp->removeEventFilter(this);
    installed_ = false;
}

QString ShortcutFilter::action_for(const QKeyEvent& e) {
    const Qt::KeyboardModifiers m = e.modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = m.testFlag(Qt::ControlModifier);
    const bool shift = m.testFlag(Qt::ShiftModifier);
    if (m.testFlag(Qt::AltModifier) || m.testFlag(Qt::MetaModifier)) return {};
    for (const KeyBinding& b : workspace_bindings()) {
        if (b.key != e.key() || b.ctrl != ctrl) continue;
        if (b.shift_only && !shift) continue;
        if (!b.ctrl && shift) continue;  // plain keys (Escape) take no modifier
        return b.action;
    }
    return {};
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString action = action_for(*key);
    if (action.isEmpty() || !has_(action)) return false;
    // Escape belongs to an open popup or modal dialog (closing it); rebuilding the workspace under
    // a dialog that one of its actions opened would pull the ground from under that action.
    if (action == "back_to_home" &&
        (QApplication::activePopupWidget() || QApplication::activeModalWidget()))
        return false;
    if (t == QEvent::ShortcutOverride) {
        // Claim the key so that no widget's own binding (Ctrl+A selects all in an entry) takes it.
        event->accept();
        return true;
    }
    if (!key->isAutoRepeat()) run_(action);
    return true;
}

}  // namespace vx

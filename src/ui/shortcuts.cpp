#include "ui/shortcuts.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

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

bool ShortcutFilter::is_text_field(const QWidget* w) {
    if (!w) return false;
    // A text editor's keys arrive at its viewport.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        area && area->viewport() == w)
        w = area;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
    if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->isReadOnly();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
    return false;
}

bool ShortcutFilter::edits_text(const QKeyEvent& e) {
    static const QKeySequence::StandardKey keys[] = {
        QKeySequence::SelectAll, QKeySequence::Undo,
        QKeySequence::Redo,      QKeySequence::Copy,
        QKeySequence::Cut,       QKeySequence::Paste,
        QKeySequence::Deselect,  QKeySequence::DeleteEndOfLine,
    };
    for (auto k : keys)
        if (e.matches(k)) return true;
    return e.key() == Qt::Key_Escape;
}

bool ShortcutFilter::escape_is_ours(QObject* watched) const {
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !home_ || w->window() != home_) return false;  // a dialog, an editor, a menu
    for (QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p) && p->window() != p && p->isWindow()) return false;
    return !is_text_field(w);
}

bool ShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyRelease) seen_ = nullptr;
    if (t != QEvent::KeyPress && t != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // Keys reach the window object and then the widget: only the widget's delivery counts.
    if (!watched->isWidgetType()) return false;
    // A key the first widget left alone travels up to its parents; the decision was made where
    // it arrived (an entry, a list that just closed), not again at each parent.
    auto* w = static_cast<QWidget*>(watched);
    if (event == seen_ && seen_type_ == t && seen_at_ && w->isAncestorOf(seen_at_)) return false;
    seen_ = event;
    seen_type_ = t;
    seen_at_ = w;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString action = action_for(*key);
    if (action.isEmpty() || !has_(action)) return false;
    // A focused text field keeps the keys that edit text.
    if (edits_text(*key) && is_text_field(w)) return false;
    if (action == "back_to_home") {
        // Decided on the override that precedes the key press: by the time the press itself
        // arrives, a list that Escape closed is gone.
        if (t == QEvent::ShortcutOverride) {
            escape_armed_ = escape_is_ours(watched);
            if (!escape_armed_) return false;
            event->accept();
            return true;
        }
        if (!escape_armed_ || !escape_is_ours(watched)) return false;
        escape_armed_ = false;
        if (!key->isAutoRepeat()) run_(action);
        return true;
    }
    if (t == QEvent::ShortcutOverride) {
        // Claim the key so that no widget's own binding takes it.
        event->accept();
        return true;
    }
    if (!key->isAutoRepeat()) run_(action);
    return true;
}

}  // namespace vx

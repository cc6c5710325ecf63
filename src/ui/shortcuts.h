#pragma once
// Application-wide keyboard shortcuts: an event filter on the application sees every key press
// before any widget does, so the bindings act with the focus in an entry, a text box or a dialog.
// Letters match in either case (Shift and Caps Lock make no difference), except that
// Ctrl+Shift+S is bound on its own and wins over Ctrl+S when Shift is held.
// A focused text field keeps the keys that edit text (Ctrl+A selects all, Ctrl+Z undoes ...).
// Escape rebuilds the workspace only when pressed in the main window itself: Escape that closes
// an open list, a menu, a dialog or an editor does only that, and Escape in a text field stays
// the field's.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QKeyEvent;

namespace vx {

struct KeyBinding {
    int key;          // Qt::Key
    bool ctrl;        // Ctrl held
    bool shift_only;  // matches only with Shift held (Ctrl+Shift+S)
    QString action;   // what the binding runs
};

// The workspace's bindings, most specific first.
const std::vector<KeyBinding>& workspace_bindings();

class ShortcutFilter : public QObject {
  public:
    using Has = std::function<bool(const QString& action)>;
    using Run = std::function<void(const QString& action)>;
    // A binding whose action `has` denies is left to the widgets.
    ShortcutFilter(QObject* parent, Has has, Run run);
    ~ShortcutFilter() override;

    // The window whose plain keys (Escape) the filter serves; other windows keep theirs.
    void set_home(QWidget* home) { home_ = home; }
    void install();
    void uninstall();
    // The action a key event is bound to, or empty.
    static QString action_for(const QKeyEvent& e);
    // True when w is a field that edits text (line edit, editable combo box, text editor,
    // spin box).
    static bool is_text_field(const QWidget* w);
    // True when the key has an editing meaning in a text field (select all, undo, copy ...).
    static bool edits_text(const QKeyEvent& e);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether Escape, seen now on `watched`, belongs to the workspace.
    bool escape_is_ours(QObject* watched) const;

    Has has_;
    Run run_;
    QPointer<QWidget> home_;
    bool installed_ = false;
    bool escape_armed_ = false;
    // The key event last seen and the widget it first reached (its parents see it next).
    const QEvent* seen_ = nullptr;
    QEvent::Type seen_type_ = QEvent::None;
    QPointer<QWidget> seen_at_;  // the Escape now being delivered was cleared on its override
};

}  // namespace vx

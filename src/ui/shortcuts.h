#pragma once
// Application-wide keyboard shortcuts: an event filter on the application sees every key press
// before any widget does, so the bindings act with the focus in an entry, a text box or a dialog.
// Letters match in either case (Shift and Caps Lock make no difference), except that
// Ctrl+Shift+S is bound on its own and wins over Ctrl+S when Shift is held.
#include <QObject>
#include <QString>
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

    void install();
    void uninstall();
    // The action a key event is bound to, or empty.
    static QString action_for(const QKeyEvent& e);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Has has_;
    Run run_;
    bool installed_ = false;
};

}  // namespace vx

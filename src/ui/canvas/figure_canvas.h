#pragma once
// The widget that shows a figure. It resizes the figure with itself, redraws on draw() or, once
// for many requests, on draw_idle(), and delivers mouse, key and pick events to every connected
// callback. Callbacks are connected with the on_* calls, which return an id for
// disconnect_callback. A press on a pickable artist is reported to the pick callbacks first, then
// to the press callbacks. A press that a grab callback takes (an annotation under the pointer)
// turns no 3-D view and picks nothing; the press callbacks then see it marked `taken`.
#include <QImage>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "figure/figure.h"

namespace vx::ui {

class FigureCanvas : public QWidget {
    Q_OBJECT
  public:
    using MouseCallback = std::function<void(const fig::MouseEvent&)>;
    using KeyCallback = std::function<void(const fig::KeyEvent&)>;
    using PickCallback = std::function<void(const fig::PickEvent&)>;
    // True when the callback took the press for itself.
    using GrabCallback = std::function<bool(const fig::MouseEvent&)>;

    explicit FigureCanvas(std::shared_ptr<fig::Figure> figure, QWidget* parent = nullptr);
    ~FigureCanvas() override;

    const std::shared_ptr<fig::Figure>& figure() const { return figure_; }

    // While a Freeze lives, the canvas shows its last image and renders nothing (another thread
    // reads the figure); the redraw asked for meanwhile comes when the last Freeze goes.
    class Freeze {
      public:
        explicit Freeze(FigureCanvas& c) : c_(c) { ++c_.frozen_; }
        ~Freeze() {
            if (--c_.frozen_ == 0) c_.draw_idle();
        }
        Freeze(const Freeze&) = delete;
        Freeze& operator=(const Freeze&) = delete;

      private:
        FigureCanvas& c_;
    };
    bool frozen() const { return frozen_ > 0; }

    // Render now and repaint.
    void draw();
    // Ask for a redraw when the event loop is next idle; many requests give one redraw.
    void draw_idle();
    bool draw_pending() const { return idle_pending_; }
    // Number of renders done (for tests and diagnostics).
    int render_count() const { return render_count_; }

    int on_button_press(MouseCallback cb);
    int on_button_release(MouseCallback cb);
    int on_motion(MouseCallback cb);
    int on_scroll(MouseCallback cb);
    int on_key_press(KeyCallback cb);
    int on_pick(PickCallback cb);
    // Asked first on every press, in connection order, until one takes it.
    int on_grab(GrabCallback cb);
    // False when the id is unknown (already disconnected).
    bool disconnect_callback(int id);

    // Cursor shown over the canvas; restore_cursor goes back to the default arrow.
    void set_cursor(Qt::CursorShape shape);
    void restore_cursor();

    // A zoom rectangle drawn over the figure (display units); nullopt hides it.
    void set_rubber_band(std::optional<QRectF> r);

    // Feed events as if they came from the mouse (tests, scripted use). Positions are in display
    // units of the figure.
    void dispatch_press(QPointF pos, int button, bool dblclick = false, int modifiers = 0);
    void dispatch_release(QPointF pos, int button, int modifiers = 0);
    void dispatch_motion(QPointF pos, int button = 0, int modifiers = 0);
    void dispatch_key(const std::string& key, QPointF pos);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

  private:
    void render();
    void deliver(const std::map<int, MouseCallback>& to, const fig::MouseEvent& e);
    int add_id() { return next_id_++; }

    std::shared_ptr<fig::Figure> figure_;
    QImage cache_;
    bool dirty_ = true;
    bool idle_pending_ = false;
    int render_count_ = 0;
    int frozen_ = 0;
    int next_id_ = 1;
    std::map<int, MouseCallback> press_, release_, motion_, scroll_;
    std::map<int, KeyCallback> key_;
    std::map<int, PickCallback> pick_;
    std::map<int, GrabCallback> grab_;
    std::optional<QRectF> rubber_;
    int held_button_ = 0;
    // A left drag that began over a 3-D axes turns its view (the last pointer position).
    std::weak_ptr<fig::Axes> rotating_;
    QPointF rotate_from_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Qt key event -> key name as the handlers see it ("enter", "escape", "ctrl+z", "a" ...).
std::string key_name(int qt_key, Qt::KeyboardModifiers mods, const QString& text);

}  // namespace vx::ui

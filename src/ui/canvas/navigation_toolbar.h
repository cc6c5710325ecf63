#pragma once
// The navigation strip under the canvas: view history (home, back, forward), pan, zoom to a
// rectangle, saving the figure, and the pointer's coordinates.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "figure/figure.h"

class QLabel;
class QToolButton;

namespace vx::ui {

class FigureCanvas;

class NavigationToolbar : public QWidget {
    Q_OBJECT
  public:
    enum class Mode { None, Pan, Zoom };

    explicit NavigationToolbar(FigureCanvas* canvas, QWidget* parent = nullptr);
    ~NavigationToolbar() override;

    // Asked for the file to save to; nullopt cancels. Without it the save button does nothing.
    void set_save_path_chooser(std::function<std::optional<QString>()> choose);
    // Told when saving fails (path given).
    void set_save_error_handler(std::function<void(const QString&)> on_error);

    Mode mode() const { return mode_; }
    void set_mode(Mode m);  // toggles like the buttons: the same mode again turns it off

    void home();
    void back();
    void forward();
    bool save();
    // Forget the view history (after the figure was rebuilt).
    void refresh();
    // Record the current view of every axes as a new history step.
    void push_current();

    QString coordinates_text() const;
    static constexpr int HEIGHT = 30;

  private:
    using Views = std::vector<std::pair<std::weak_ptr<fig::Axes>, fig::ViewState>>;
    Views current_views() const;
    void apply(const Views& v);
    void press(const fig::MouseEvent& e);
    void motion(const fig::MouseEvent& e);
    void release(const fig::MouseEvent& e);

    QPointer<FigureCanvas> canvas_;  // the canvas may go first
    std::vector<int> callback_ids_;
    std::vector<Views> history_;
    std::size_t pos_ = 0;
    Mode mode_ = Mode::None;
    QToolButton *pan_btn_ = nullptr, *zoom_btn_ = nullptr;
    QLabel* coords_ = nullptr;
    std::function<std::optional<QString>()> choose_path_;
    std::function<void(const QString&)> on_error_;
    // drag state
    std::shared_ptr<fig::Axes> drag_axes_;
    QPointF drag_start_;
    fig::ViewState drag_view_;
    bool dragging_ = false;
};

}  // namespace vx::ui

#pragma once
// PlotUI: the plot area on the right of the workspace. It owns the engines and the figure with
// its canvas and toolbar, and hands each action of the control panel to the feature that runs
// it (src/ui/actions/: the experimental plot, the thermal-lens averages, the batch, the Raman
// deconvolution, the manual baseline, the mosaic, the project file and exports). Its named
// methods forward to those features, so that the buttons, the shortcuts and the action table
// reach every action by one name. The features read the panel's controls at the moment an
// action runs and keep no copy of the settings.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "plot/plot_engine.h"
#include "ui/actions/batch_actions.h"
#include "ui/actions/experimental_plot.h"
#include "ui/actions/manual_baseline.h"
#include "ui/actions/mosaic_action.h"
#include "ui/actions/plot_context.h"
#include "ui/actions/project_actions.h"
#include "ui/actions/raman_action.h"
#include "ui/actions/tl_averages.h"

namespace vx {

namespace fig {
class Axes;
class Figure;
struct PickEvent;
}  // namespace fig
namespace ui {
class FigureCanvas;
class NavigationToolbar;
}  // namespace ui

class Dialogs;
class JobRunner;
class SidebarUI;
class ShortcutFilter;
class TextBoxManager;
class ArrowManager;
class CurveDragManager;
class LegendEditor;

class PlotUI : public QFrame {
    Q_OBJECT
  public:
    // window: the main window (the parent, and the home of the shortcuts); panel: the control
    // panel, built before; back_to_home: what "Voltar" runs (it may rebuild the workspace).
    PlotUI(QWidget* window, SidebarUI* panel, Dialogs& dialogs, JobRunner& jobs,
           std::function<void()> back_to_home, const QString& mode);
    ~PlotUI() override;

    // ---- frame ----
    // Takes this plot area's keyboard shortcuts off the application (before a rebuild).
    void unbind_shortcuts();
    // True when the workspace holds something a rebuild would lose: a data file, thermal-lens
    // files, batch samples, annotations, baseline points or a drawn figure (a fit among them).
    bool has_work() const;

    // ---- the figure and what it holds ----
    const QString& mode() const { return mode_; }
    const std::shared_ptr<fig::Figure>& figure() const { return figure_; }
    ui::FigureCanvas* canvas() const { return canvas_; }
    ui::NavigationToolbar* toolbar() const { return toolbar_; }
    PlotEngine* plot_engine() const { return plot_engine_.get(); }
    ExperimentalEngine* exp_engine() const { return exp_engine_.get(); }
    BatchEngine* batch_engine() const { return batch_engine_.get(); }
    // Annotations: text boxes and arrows drawn over the plot.
    TextBoxManager* text_manager() const { return text_manager_.get(); }
    ArrowManager* arrow_manager() const { return arrow_manager_.get(); }
    // Curve dragging (curve_drag.h): a double-clicked curve follows the pointer vertically.
    CurveDragManager* curve_drag() const { return curve_drag_.get(); }
    // The legend editor now open, if any (it deletes itself when closed).
    LegendEditor* legend_editor() const;
    // The data file opened on the Graph tab.
    const std::optional<QString>& data_file() const { return context_->data_file(); }

    // ---- the features ----
    ExperimentalPlot& experimental() { return *experimental_; }
    ThermalLensAverages& tl_averages() { return *tl_; }
    BatchActions& batch() { return *batch_; }
    RamanAction& raman() { return *raman_; }
    ManualBaseline& manual_baseline() { return *baseline_; }
    MosaicAction& mosaic() { return *mosaic_; }
    ProjectActions& project() { return *project_; }

    // ---- actions ----
    void draw();
    void _overlay_draw();
    void _toggle_or_mosaic();
    void _clear_canvas();
    void import_file() { experimental_->import_file(); }
    void open_data_file(const QString& path) { experimental_->open_data_file(path); }
    void draw_experimental() { experimental_->draw_experimental(); }
    void show_integral() { experimental_->show_integral(); }
    void _add_textbox();
    void _start_arrow();
    // A legend picked on the canvas: a left double click or a right click opens its editor.
    void _on_legend_pick(const fig::PickEvent& event);

    // ---- spectra: peak deconvolution and the hand-placed baseline ----
    void deconvolve_raman() { raman_->deconvolve(); }
    void _draw_raman(const DeconvolutionResult& res, const std::string& shape_name,
                     bool fitted_baseline) {
        raman_->draw(res, shape_name, fitted_baseline);
    }
    void start_manual_baseline() { baseline_->start(); }
    void apply_manual_baseline() { baseline_->apply(); }
    void clear_manual_baseline() { baseline_->clear(); }

    // ---- thermal-lens averaging ----
    void tl_add_file() { tl_->add_file(); }
    void tl_clear_files() { tl_->clear_files(); }
    void tl_remove_files() { tl_->remove_files(); }
    void tl_plot_average() { tl_->plot_average(); }
    void tl_plot_intra() { tl_->plot_intra(); }

    // ---- batch of samples ----
    void batch_add_sample() { batch_->add_sample(); }
    void batch_clear() { batch_->clear(); }
    void batch_fit_table() { batch_->fit_table(); }
    void batch_calibration() { batch_->calibration(); }
    void batch_spectra() { batch_->spectra(); }

    // ---- function-panel mosaic ----
    void draw_mosaic() { mosaic_->draw(); }

    // ---- project file and exports ----
    void save_project() { project_->save_project(); }
    void quick_save() { project_->quick_save(); }
    void load_project() { project_->load_project(); }
    void save_png() { project_->save_png(); }
    void save_pdf() { project_->save_pdf(); }
    void export_fit_csv() { project_->export_fit_csv(); }

    // Runs an action by name; false when this plot area has no such action.
    bool run_action(const QString& name);
    bool has_action(const QString& name) const { return _actions.count(name) > 0; }

    // The panel; null once it is gone.
    SidebarUI* sidebar() const;
    Dialogs& dialogs() const { return dialogs_; }
    // The window's runner of long work (job_runner.h): engine calls that may take long go
    // through jobs().run(...).
    JobRunner& jobs() const { return jobs_; }

  private:
    void _build_canvas();
    void _register_actions();
    void connect_controls();
    // Runs one action with the guards every action has: nothing on top of a running job, and
    // a cancelled job leaves the figure as it found it.
    void run_guarded(const std::function<void()>& action);
    // The "draw" action (Ctrl+G, the plot button): presses that arrive while a draw runs are
    // answered by one more draw, not one each.
    void _draw_coalesced();

    QWidget* window_;
    QPointer<SidebarUI> panel_;
    Dialogs& dialogs_;
    JobRunner& jobs_;
    std::function<void()> back_to_home_;
    QString mode_;
    std::unique_ptr<PlotEngine> plot_engine_;
    std::unique_ptr<ExperimentalEngine> exp_engine_;
    std::unique_ptr<BatchEngine> batch_engine_;
    std::shared_ptr<fig::Figure> figure_;
    ui::FigureCanvas* canvas_ = nullptr;
    ui::NavigationToolbar* toolbar_ = nullptr;
    std::unique_ptr<TextBoxManager> text_manager_;
    std::unique_ptr<ArrowManager> arrow_manager_;
    std::unique_ptr<CurveDragManager> curve_drag_;
    QPointer<LegendEditor> legend_editor_;

    std::unique_ptr<PlotContext> context_;
    std::unique_ptr<ExperimentalPlot> experimental_;
    std::unique_ptr<ThermalLensAverages> tl_;
    std::unique_ptr<BatchActions> batch_;
    std::unique_ptr<ManualBaseline> baseline_;
    std::unique_ptr<RamanAction> raman_;
    std::unique_ptr<MosaicAction> mosaic_;
    std::unique_ptr<ProjectActions> project_;

    std::map<QString, std::function<void()>> _actions;
    ShortcutFilter* _shortcuts = nullptr;
    bool _drawing = false, _draw_again = false;
};

}  // namespace vx

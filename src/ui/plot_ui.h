#pragma once
// PlotUI: the plot area on the right of the workspace. It owns the engines, the figure with its
// canvas and toolbar, and runs every action of the control panel. It reads the panel's controls at
// the moment an action runs and keeps no copy of the settings.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "plot/plot_engine.h"

class QObject;

namespace vx {

namespace fig {
class Axes;
class Figure;
class Artist;
struct MouseEvent;
struct PickEvent;
}  // namespace fig
namespace ui {
class FigureCanvas;
class NavigationToolbar;
}  // namespace ui

class Dialogs;
class JobRunner;
class MainMenu;
class SidebarUI;
class ShortcutFilter;
class TextBoxManager;
class ArrowManager;
class CurveDragManager;
class LegendEditor;

// Fit choices for which no single model is fitted by name.
extern const QStringList _FIT_SEPARATORS;

class PlotUI : public QFrame {
    Q_OBJECT
  public:
    PlotUI(MainMenu* parent, const QString& mode);
    ~PlotUI() override;

    // ---- fields, in the order the constructor sets them ----
    MainMenu* app_parent;
    QString mode;
    std::unique_ptr<PlotEngine> plot_engine;
    std::unique_ptr<ExperimentalEngine> exp_engine;
    std::unique_ptr<BatchEngine> batch_engine;
    std::optional<QString> last_saved_file;
    std::optional<QString> _exp_file;
    QStringList _tl_files;
    std::vector<std::pair<double, double>> _baseline_pts;
    bool _baseline_mode = false;
    std::optional<int> _baseline_cid;
    std::vector<std::shared_ptr<fig::Artist>> _baseline_artists;
    std::optional<int> _baseline_key_cid;  // the Enter key handler while marking
    // The points of the last manual baseline applied, for the Raman deconvolution.
    std::vector<std::pair<double, double>> _last_manual_baseline;
    std::shared_ptr<fig::Figure> figure;
    ui::FigureCanvas* canvas = nullptr;
    ui::NavigationToolbar* toolbar = nullptr;
    // Annotations (plot_ui_annotations.cpp): text boxes and arrows drawn over the plot.
    std::unique_ptr<TextBoxManager> text_manager;
    std::unique_ptr<ArrowManager> arrow_manager;
    // Curve dragging (curve_drag.h): a double-clicked curve follows the pointer vertically.
    std::unique_ptr<CurveDragManager> curve_drag;
    // The legend editor now open, if any (it deletes itself when closed).
    QPointer<LegendEditor> _legend_editor;

    // ---- frame ----
    void _build_canvas();
    void connect_controls();
    // Takes this plot area's keyboard shortcuts off the application (before a rebuild).
    void unbind_shortcuts();
    // True when the workspace holds something a rebuild would lose: a data file, thermal-lens
    // files, batch samples, annotations, baseline points or a drawn figure (a fit among them).
    bool has_work() const;

    // ---- actions ----
    void draw();
    void _overlay_draw();
    void _toggle_or_mosaic();
    void _clear_canvas();
    void import_file();
    // Opens a data file as "Abrir Arquivo de Dados" does once the path is chosen (also a file
    // dropped on the window).
    void open_data_file(const QString& path);
    void draw_experimental();
    void show_integral();
    void _add_textbox();
    void _start_arrow();
    // Empties the text-box and arrow lists (clearing, mosaics, the batch table).
    void _forget_annotations();
    // Every text box and arrow again on the main axes of a new plot.
    void _render_annotations(const std::shared_ptr<fig::Axes>& ax);

    // ---- spectra: peak deconvolution and the hand-placed baseline ----
    void deconvolve_raman();
    // The deconvolution view: data, fitted sum, components on the background, parameter boxes.
    void _draw_raman(const DeconvolutionResult& res, const std::string& shape_name,
                     bool fitted_baseline);
    void start_manual_baseline();
    void _baseline_click(const fig::MouseEvent& event);
    void apply_manual_baseline();
    void clear_manual_baseline();

    // ---- thermal-lens averaging (plot_ui_tl.cpp) ----
    void tl_add_file();
    void tl_clear_files();
    void tl_remove_files();  // the entries selected in the panel's file list
    void _tl_show_files();   // count label and file list from _tl_files
    void tl_plot_average();
    void tl_plot_intra();

    // ---- batch of samples (plot_ui_batch.cpp) ----
    void batch_add_sample();
    void batch_clear();
    void _batch_update_label();
    // Reads the fitting settings, fits every sample and returns the model choice it used.
    std::string _batch_fit();
    void batch_fit_table();
    void batch_calibration();
    void batch_spectra();

    // ---- function-panel mosaic (plot_ui_mosaic.cpp) ----
    void draw_mosaic();
    // Draws one panel with the routine of its type; failures reach the caller.
    void _plot_one_panel(fig::Axes& ax, const std::string& panel_type,
                         const std::vector<std::string>& expressions, const ParameterSet& params,
                         double xmin, double xmax, double ymin, double ymax, int res, double lw,
                         const std::string& cmap, double alpha_surface, double alpha_floor,
                         double azim, double elev, const std::string& style_3d);

    // ---- project file, figure export and the legend editor (plot_ui_project.cpp) ----
    void save_project();
    void quick_save();
    // False (after an "Erro" box) when the file could not be written; any file there is kept.
    bool _write_project(const QString& path);
    void load_project();
    void save_png();
    void save_pdf();
    // The fitted curve, residuals and parameters with errors of the last fit, as CSV.
    void export_fit_csv();
    void _on_legend_pick(const fig::PickEvent& event);

    // Title and labels, then the axes style, of a finished 2-D axes.
    void _apply_labels(fig::Axes& ax, const SidebarUI* s);
    void apply_style(fig::Axes& ax, const SidebarUI* s);

    // Cumulative trapezoidal integral of y over x, starting at 0.
    static Array running_integral(const Array& x, const Array& y);

    // Runs an action by name; false when this plot area has no such action.
    bool run_action(const QString& name);
    bool has_action(const QString& name) const { return _actions.count(name) > 0; }

    // The panel, reached through the main window.
    SidebarUI* sidebar() const;
    Dialogs& dialogs() const;
    // The window's runner of long work (job_runner.h): engine calls that may take long go
    // through jobs().run(...).
    JobRunner& jobs() const;

  private:
    // The last library fit drawn, for the export of its numbers.
    struct LastFit {
        FitResult fit;
        Array x, y;
        std::optional<Array> sigma;
        std::string name;
    };
    std::optional<LastFit> _last_fit;
    void _register_actions();
    void _register_project_actions();
    void _export_figure(bool pdf);
    // Stages of the experimental plot.
    Array _normalise(const Array& x, const Array& y);
    Array _correct_baseline_stage(const Array& x, const Array& y);
    Array _smooth_stage(const Array& y);
    // With sigma the fit is weighted by 1/σ²; with residual_ax the residuals are drawn there.
    void _fit_overlay(fig::Axes& ax, const Array& x, const Array& y, const Array* sigma = nullptr,
                      fig::Axes* residual_ax = nullptr);
    void _derivative_overlay(fig::Axes& ax, const Array& x, const Array& y);
    void _integral_overlay(fig::Axes& ax, const Array& x, const Array& y);
    // Leaves the marking mode and lets go of the click and key handlers.
    void _end_baseline_marking();

    // The "draw" action (Ctrl+G, the plot button): presses that arrive while a draw runs are
    // answered by one more draw, not one each.
    void _draw_coalesced();

    std::map<QString, std::function<void()>> _actions;
    ShortcutFilter* _shortcuts = nullptr;
    bool _drawing = false, _draw_again = false;
};

}  // namespace vx

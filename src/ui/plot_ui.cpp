// PlotUI: construction, the wiring of the control panel, the shortcuts and the draw dispatch.
#include "ui/plot_ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QVBoxLayout>

#include "base/error.h"
#include "figure/figure.h"
#include "ui/arrow_manager.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/canvas/navigation_toolbar.h"
#include "ui/curve_drag.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/legend_editor.h"
#include "ui/menu_ui.h"
#include "ui/shortcuts.h"
#include "ui/sidebar_ui.h"
#include "ui/text_manager.h"

namespace vx {

namespace {
// Control-panel field -> the action it runs. A row whose control the panel lacks, or whose
// action this plot area does not offer, is skipped.
struct WiringRow {
    const char* field;
    const char* action;
};
constexpr WiringRow WIRING[] = {
    {"plot_button", "draw"},
    {"export_png", "save_png"},
    {"export_pdf", "save_pdf"},
    {"export_fit_csv", "export_fit_csv"},
    {"save_proj_btn", "save_project"},
    {"load_proj_btn", "load_project"},
    {"quick_save_btn", "quick_save"},
    {"back_btn", "back_to_home"},
    {"add_textbox_btn", "_add_textbox"},
    {"add_arrow_btn", "_start_arrow"},
    {"mosaic_button", "draw_mosaic"},
    {"mosaic_clear_btn", "_clear_canvas"},
    {"load_data_btn", "import_file"},
    {"calc_integral_btn", "show_integral"},
    {"calc_integral_graph_btn", "show_integral"},
    {"raman_deconv_btn", "deconvolve_raman"},
    {"manual_baseline_btn", "start_manual_baseline"},
    {"manual_baseline_apply_btn", "apply_manual_baseline"},
    {"manual_baseline_clear_btn", "clear_manual_baseline"},
    {"tl_add_file_btn", "tl_add_file"},
    {"tl_average_btn", "tl_plot_average"},
    {"tl_clear_btn", "tl_clear_files"},
    {"tl_remove_file_btn", "tl_remove_files"},
    {"tl_intra_btn", "tl_plot_intra"},
    {"batch_add_btn", "batch_add_sample"},
    {"batch_clear_btn", "batch_clear"},
    {"batch_fit_btn", "batch_fit_table"},
    {"batch_calib_btn", "batch_calibration"},
    {"batch_spectra_btn", "batch_spectra"},
};
}  // namespace

PlotUI::PlotUI(MainMenu* parent, const QString& mode_)
    : QFrame(parent), app_parent(parent), mode(mode_) {
    if (!app_parent->sidebar)
        throw Error("O painel de controle precisa existir antes da área do gráfico.");
    setFrameShape(QFrame::NoFrame);
    plot_engine = std::make_unique<PlotEngine>();
    exp_engine = std::make_unique<ExperimentalEngine>();
    batch_engine = std::make_unique<BatchEngine>(*exp_engine);
    _build_canvas();
    _register_actions();
    connect_controls();
    text_manager = std::make_unique<TextBoxManager>(canvas, figure, &dialogs());
    arrow_manager = std::make_unique<ArrowManager>(canvas, figure, &dialogs());
    curve_drag = std::make_unique<CurveDragManager>(canvas);
}

PlotUI::~PlotUI() {
    unbind_shortcuts();
    // The toolbar lets go of the canvas's callbacks when it goes, so it goes while the canvas
    // is still there.
    delete toolbar;
    toolbar = nullptr;
}

SidebarUI* PlotUI::sidebar() const {
    return app_parent->sidebar;
}

Dialogs& PlotUI::dialogs() const {
    return app_parent->dialogs();
}

JobRunner& PlotUI::jobs() const {
    return app_parent->jobs();
}

void PlotUI::_register_actions() {
    // Every action of the plot area, by the name the wiring and the shortcuts use.
    _actions = {
        {"draw", [this] { _draw_coalesced(); }},
        {"_overlay_draw", [this] { _overlay_draw(); }},
        {"_toggle_or_mosaic", [this] { _toggle_or_mosaic(); }},
        {"_clear_canvas", [this] { _clear_canvas(); }},
        {"import_file", [this] { import_file(); }},
        {"export_fit_csv", [this] { export_fit_csv(); }},
        {"show_integral", [this] { show_integral(); }},
        {"back_to_home", [this] { app_parent->back_to_home(); }},
        {"deconvolve_raman", [this] { deconvolve_raman(); }},
        {"start_manual_baseline", [this] { start_manual_baseline(); }},
        {"apply_manual_baseline", [this] { apply_manual_baseline(); }},
        {"clear_manual_baseline", [this] { clear_manual_baseline(); }},
        {"tl_add_file", [this] { tl_add_file(); }},
        {"tl_clear_files", [this] { tl_clear_files(); }},
        {"tl_remove_files", [this] { tl_remove_files(); }},
        {"tl_plot_average", [this] { tl_plot_average(); }},
        {"tl_plot_intra", [this] { tl_plot_intra(); }},
        {"batch_add_sample", [this] { batch_add_sample(); }},
        {"batch_clear", [this] { batch_clear(); }},
        {"batch_fit_table", [this] { batch_fit_table(); }},
        {"batch_calibration", [this] { batch_calibration(); }},
        {"batch_spectra", [this] { batch_spectra(); }},
        {"_add_textbox", [this] { _add_textbox(); }},
        {"_start_arrow", [this] { _start_arrow(); }},
        {"draw_mosaic", [this] { draw_mosaic(); }},
    };
    _register_project_actions();
}

bool PlotUI::run_action(const QString& name) {
    auto it = _actions.find(name);
    if (it == _actions.end()) return false;
    auto action = it->second;  // the action may rebuild the workspace, and this map with it
    JobRunner& runner = jobs();
    if (runner.busy()) {
        // One action at a time: nothing runs on top of the one in progress.
        runner.say("Aguarde: \"" + runner.running() +
                   "\" está em andamento. Cancele-a (Esc) ou espere que termine.");
        return true;
    }
    // A cancelled action leaves the figure as it found it.
    const fig::Figure::Snapshot before = figure->snapshot();
    QPointer<PlotUI> self(this);
    try {
        action();
    } catch (const JobCancelled&) {
        if (!self) return true;
        figure->restore(before);
        canvas->draw();
    }
    return true;
}

void PlotUI::connect_controls() {
    SidebarUI* s = sidebar();
    for (const WiringRow& row : WIRING) {
        auto* button = s->control<QAbstractButton>(QString::fromLatin1(row.field));
        const QString action = QString::fromLatin1(row.action);
        if (!button || !has_action(action)) continue;
        connect(button, &QAbstractButton::clicked, this, [this, action] { run_action(action); });
    }
    unbind_shortcuts();
    _shortcuts = new ShortcutFilter(
        this, [this](const QString& a) { return has_action(a); },
        [this](const QString& a) { run_action(a); });
    _shortcuts->set_home(app_parent);
    _shortcuts->install();
}

void PlotUI::unbind_shortcuts() {
    if (_shortcuts) _shortcuts->uninstall();
}

bool PlotUI::has_work() const {
    return (_exp_file && !_exp_file->isEmpty()) || !_tl_files.isEmpty() ||
           (batch_engine && batch_engine->n() > 0) || !_baseline_pts.empty() ||
           (text_manager && !text_manager->boxes.empty()) ||
           (arrow_manager && !arrow_manager->arrows.empty()) ||
           (figure && !figure->axes().empty());
}

void PlotUI::_overlay_draw() {
    if (SidebarUI* s = sidebar(); s && s->overlay_mode) s->overlay_mode->setChecked(true);
    draw();
}

void PlotUI::_toggle_or_mosaic() {
    SidebarUI* s = sidebar();
    if (!s) return;
    if (!s->_mosaic_expanded)
        s->run_panel_action("_toggle_mosaic");
    else
        run_action("draw_mosaic");
}

}  // namespace vx

// PlotUI: construction, the wiring of the control panel, the shortcuts and the action table.
#include "ui/plot_ui.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/error.h"
#include "figure/figure.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/curve_drag.h"
#include "ui/annotations/legend_editor.h"
#include "ui/annotations/text_manager.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/canvas/navigation_toolbar.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/shortcuts.h"
#include "ui/sidebar_ui.h"

namespace vx {

// Builds from the bottom up: engines, canvas, annotation managers, the context that bundles them,
// the features that work through that context, and last the action table and the wiring. The
// members are declared in a matching order, so on destruction the features go before the context,
// and the context before the engines and managers. The dialogs and the job runner are held by
// reference and must outlive this object.
PlotUI::PlotUI(QWidget* window, SidebarUI* panel, Dialogs& dialogs, JobRunner& jobs,
               std::function<void()> back_to_home, const QString& mode)
    : QFrame(window),
      window_(window),
      panel_(panel),
      dialogs_(dialogs),
      jobs_(jobs),
      back_to_home_(std::move(back_to_home)),
      mode_(mode) {
    // Checked before anything is built, because connect_controls() uses the panel without testing
    // it.
    if (!panel) throw Error("O painel de controle precisa existir antes da área do gráfico.");
    setFrameShape(QFrame::NoFrame);
    plot_engine_ = std::make_unique<PlotEngine>();
    exp_engine_ = std::make_unique<ExperimentalEngine>();
    batch_engine_ = std::make_unique<BatchEngine>(*exp_engine_);
    // The managers and the context below take canvas_ and figure_, so this has to come first.
    _build_canvas();
    text_manager_ = std::make_unique<TextBoxManager>(canvas_, &dialogs_);
    arrow_manager_ = std::make_unique<ArrowManager>(canvas_, &dialogs_);
    curve_drag_ = std::make_unique<CurveDragManager>(canvas_);
    context_ = std::make_unique<PlotContext>(this, panel, dialogs_, jobs_, figure_, canvas_,
                                             *exp_engine_, *batch_engine_, *plot_engine_,
                                             text_manager_.get(), arrow_manager_.get());
    experimental_ = std::make_unique<ExperimentalPlot>(*context_);
    tl_ = std::make_unique<ThermalLensAverages>(*context_);
    batch_ = std::make_unique<BatchActions>(*context_);
    baseline_ = std::make_unique<ManualBaseline>(*context_);
    // Takes the baseline feature by reference, so baseline_ must be built before it and declared
    // before it in the class, to be destroyed after it. The project actions depend on
    // experimental_ in the same way.
    raman_ = std::make_unique<RamanAction>(*context_, *baseline_);
    mosaic_ = std::make_unique<MosaicAction>(*context_);
    project_ = std::make_unique<ProjectActions>(*context_, *experimental_);
    _register_actions();
    connect_controls();
}

// The shortcuts come off first because their callbacks capture this object.
PlotUI::~PlotUI() {
    unbind_shortcuts();
    // The toolbar lets go of the canvas's callbacks when it goes, so it goes while the canvas
    // is still there.
    delete toolbar_;
    // Deleting a child widget also removes it from its parent, so the base class destructor does
    // not delete it again.
    toolbar_ = nullptr;
}

// panel_ is a QPointer and turns null by itself when the panel is destroyed, so code that may run
// late has to test the result.
SidebarUI* PlotUI::sidebar() const {
    return panel_.data();
}

LegendEditor* PlotUI::legend_editor() const {
    return legend_editor_.data();
}

// These keys are exactly the names that run_action() and has_action() accept. "draw" leads to
// _draw_coalesced() rather than draw(), so the shortcut behaves like the plot button.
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
        {"back_to_home", [this] { back_to_home_(); }},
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
        {"save_project", [this] { save_project(); }},
        {"quick_save", [this] { quick_save(); }},
        {"load_project", [this] { load_project(); }},
        {"save_png", [this] { save_png(); }},
        {"save_pdf", [this] { save_pdf(); }},
    };
}

// True means that the name exists, not that the action did its work: it is also returned when a
// running job blocks the action or when the action is cancelled. No member is touched after
// run_guarded(), since the action may have destroyed this object.
bool PlotUI::run_action(const QString& name) {
    auto it = _actions.find(name);
    if (it == _actions.end()) return false;
    run_guarded(it->second);
    return true;
}

// The argument can refer to an entry of _actions or to back_to_home_, which die with this object,
// hence the local copy. Only JobCancelled is handled; other exceptions pass to the caller. The
// rollback here covers the figure alone, not panel controls or lists that the action changed
// before it was cancelled.
void PlotUI::run_guarded(const std::function<void()>& guarded) {
    const std::function<void()> action = guarded;  // the action may rebuild the workspace
    JobRunner& runner = jobs();
    if (runner.busy()) {
        // One action at a time: nothing runs on top of the one in progress.
        runner.say("Aguarde: \"" + runner.running() +
                   "\" está em andamento. Cancele-a (Esc) ou espere que termine.");
        return;
    }
    // A cancelled action leaves the figure as it found it.
    const fig::Figure::Snapshot before = figure_->snapshot();
    // Tells, after the action, whether this object still exists; without it the handler could
    // reach figure_ and canvas_ through a destroyed object.
    QPointer<PlotUI> self(this);
    try {
        action();
    } catch (const JobCancelled&) {
        if (!self) return;
        // The restore comes before the redraw, so the canvas shows the earlier figure and not the
        // half-finished one.
        figure_->restore(before);
        canvas_->draw();
    }
}

void PlotUI::connect_controls() {
    SidebarUI* s = sidebar();
    // Each button of the panel runs its action through the same guards as its shortcut. A
    // button the panel lacks is skipped.
    using Action = void (PlotUI::*)();
    // Pairs each button with a member function, so a new button needs only one more row. Two
    // buttons may share an action, as the two integral buttons do.
    const std::pair<QAbstractButton*, Action> buttons[] = {
        {s->plot_button(), &PlotUI::_draw_coalesced},
        {s->file().export_png_button(), &PlotUI::save_png},
        {s->file().export_pdf_button(), &PlotUI::save_pdf},
        {s->file().export_fit_button(), &PlotUI::export_fit_csv},
        {s->file().save_project_button(), &PlotUI::save_project},
        {s->file().open_project_button(), &PlotUI::load_project},
        {s->file().quick_save_button(), &PlotUI::quick_save},
        {s->graph().add_text_button(), &PlotUI::_add_textbox},
        {s->graph().add_arrow_button(), &PlotUI::_start_arrow},
        {s->mosaic().draw_button(), &PlotUI::draw_mosaic},
        {s->mosaic().clear_button(), &PlotUI::_clear_canvas},
        {s->graph().open_file_button(), &PlotUI::import_file},
        {s->preproc().integral_button(), &PlotUI::show_integral},
        {s->graph().integral_button(), &PlotUI::show_integral},
        {s->raman().deconvolve_button(), &PlotUI::deconvolve_raman},
        {s->manual_baseline().mark_button(), &PlotUI::start_manual_baseline},
        {s->manual_baseline().apply_button(), &PlotUI::apply_manual_baseline},
        {s->manual_baseline().clear_button(), &PlotUI::clear_manual_baseline},
        {s->tl().add_button(), &PlotUI::tl_add_file},
        {s->tl().average_button(), &PlotUI::tl_plot_average},
        {s->tl().clear_button(), &PlotUI::tl_clear_files},
        {s->tl().remove_button(), &PlotUI::tl_remove_files},
        {s->tl().intra_button(), &PlotUI::tl_plot_intra},
        {s->batch().add_button(), &PlotUI::batch_add_sample},
        {s->batch().clear_button(), &PlotUI::batch_clear},
        {s->batch().fit_button(), &PlotUI::batch_fit_table},
        {s->batch().calibration_button(), &PlotUI::batch_calibration},
        {s->batch().spectra_button(), &PlotUI::batch_spectra},
    };
    for (const auto& [button, action] : buttons) {
        if (!button) continue;
        // The action is captured by value because the table is local and gone by the time of a
        // click. Passing this as the context object drops the connection when the plot area is
        // destroyed, even if the panel's buttons live on.
        connect(button, &QAbstractButton::clicked, this,
                [this, action] { run_guarded([this, action] { (this->*action)(); }); });
    }
    // Wired apart from the table because back_to_home_ is a std::function, not a member function.
    // It still goes through the guard, so leaving is refused while a job runs.
    connect(s->file().back_button(), &QAbstractButton::clicked, this,
            [this] { run_guarded(back_to_home_); });
    // Does nothing on the first call; on a repeated one it keeps the previous filter from
    // answering the same keys as the new one.
    unbind_shortcuts();
    _shortcuts = new ShortcutFilter(
        this, [this](const QString& a) { return has_action(a); },
        [this](const QString& a) { run_action(a); });
    _shortcuts->set_home(window_);
    _shortcuts->install();
}

// May run twice, once before a rebuild and again from the destructor, so
// ShortcutFilter::uninstall() has to accept a second call. The filter object itself is kept.
void PlotUI::unbind_shortcuts() {
    if (_shortcuts) _shortcuts->uninstall();
}

// One kind of content is enough. A figure counts as soon as it has any axes, even with no data
// file open.
bool PlotUI::has_work() const {
    return context_->has_data_file() || !tl_->files().isEmpty() ||
           (batch_engine_ && batch_engine_->n() > 0) || !baseline_->points().empty() ||
           context_->has_annotations() || (figure_ && !figure_->axes().empty());
}

// The overlay option is set before drawing because the features read the panel when they run.
// Nothing here switches it off again afterwards, and without a panel the draw still takes place.
void PlotUI::_overlay_draw() {
    if (SidebarUI* s = sidebar()) s->set_overlay(true);
    draw();
}

// One key with two steps: while the mosaic section is not expanded it runs the panel's toggle and
// draws nothing; once expanded, it draws. The draw passes through run_guarded() a second time, so
// a cancellation is handled by that inner call and this method returns normally.
void PlotUI::_toggle_or_mosaic() {
    SidebarUI* s = sidebar();
    if (!s) return;
    if (!s->mosaic().expanded())
        s->run_panel_action("_toggle_mosaic");
    else
        run_action("draw_mosaic");
}

}  // namespace vx

// The plot area's shared context: the annotations drawn over the plot and the axes style.
#include "ui/actions/plot_context.h"

#include "figure/figure.h"
#include "ui/actions/axes_style.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/text_manager.h"
#include "ui/sidebar_ui.h"

namespace vx {

// Only the figure is shared in ownership; the references and the other raw pointers are borrowed
// and must outlive this context. Either annotation manager may be null, and no data file is set at
// first.
PlotContext::PlotContext(QWidget* owner, SidebarUI* panel, Dialogs& dialogs, JobRunner& jobs,
                         std::shared_ptr<fig::Figure> figure, ui::FigureCanvas* canvas,
                         ExperimentalEngine& engine, BatchEngine& batch, PlotEngine& plotter,
                         TextBoxManager* texts, ArrowManager* arrows)
    : owner_(owner),
      panel_(panel),
      dialogs_(dialogs),
      jobs_(jobs),
      figure_(std::move(figure)),
      canvas_(canvas),
      engine_(engine),
      batch_(batch),
      plotter_(plotter),
      texts_(texts),
      arrows_(arrows) {}

SidebarUI* PlotContext::panel() const {
    // QPointer turns null by itself when the panel is destroyed, so this never returns a dangling
    // pointer.
    return panel_.data();
}

void PlotContext::forget_annotations() const {
    if (texts_) texts_->forget_all();
    if (arrows_) arrows_->forget_all();
}

void PlotContext::render_annotations(const std::shared_ptr<fig::Axes>& ax) const {
    // Without axes nothing is drawn; the check must precede the dereference below.
    if (!ax) return;
    if (texts_) texts_->render_all(*ax);
    if (arrows_) arrows_->render_all(ax);
}

bool PlotContext::has_annotations() const {
    // A missing manager counts as an empty list.
    return (texts_ && !texts_->boxes().empty()) || (arrows_ && !arrows_->arrows().empty());
}

void PlotContext::apply_labels(fig::Axes& ax) const {
    // The vx:: prefix is needed: unqualified, the name would find this one-argument member, which
    // hides the free function.
    vx::apply_labels(ax, panel());
}

void PlotContext::apply_style(fig::Axes& ax) const {
    vx::apply_style(ax, panel());
}

}  // namespace vx

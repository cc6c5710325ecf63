// The plot area's annotation actions: a new text box, arming the arrow tool, forgetting both.
#include "figure/figure.h"
#include "ui/arrow_manager.h"
#include "ui/dialogs.h"
#include "ui/plot_ui.h"
#include "ui/text_manager.h"

namespace vx {

// Each action first checks that its manager exists, and the two that create something also require
// axes on the figure. The managers hold the boxes and arrows between draws, and
// _render_annotations puts them on the axes it is given.
void PlotUI::_add_textbox() {
    if (!text_manager) return;
    if (figure->axes().empty()) {
        dialogs().warning(this, "Aviso", "Gere um gráfico primeiro.");
        return;
    }
    text_manager->add_box(figure->last_axes());
}

void PlotUI::_start_arrow() {
    if (!arrow_manager) return;
    if (figure->axes().empty()) {
        dialogs().warning(this, "Aviso", "Gere um gráfico primeiro.");
        return;
    }
    arrow_manager->start_drawing();
}

void PlotUI::_forget_annotations() {
    if (text_manager) {
        text_manager->boxes.clear();
        // A drag in progress goes with the boxes, so that none remains for a box already removed.
        text_manager->_drag.reset();
    }
    if (arrow_manager) {
        arrow_manager->arrows.clear();
        arrow_manager->_drag_arr.reset();
    }
}

void PlotUI::_render_annotations(const std::shared_ptr<fig::Axes>& ax) {
    if (!ax) return;
    if (text_manager) text_manager->render_all(*ax);
    if (arrow_manager) arrow_manager->render_all(ax);
}

}  // namespace vx

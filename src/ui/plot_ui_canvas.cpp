// The plot area's figure, canvas and toolbar, the draw dispatch, the annotation tools and the
// legend editor's opening.
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "figure/figure.h"
#include "figure/legend.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/legend_editor.h"
#include "ui/annotations/text_manager.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/canvas/navigation_toolbar.h"
#include "ui/dialogs.h"
#include "ui/error_trace.h"
#include "ui/plot_ui.h"
#include "ui/sidebar_ui.h"

namespace vx {

void PlotUI::_build_canvas() {
    figure_ = std::make_shared<fig::Figure>(10, 7, 100);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    canvas_ = new ui::FigureCanvas(figure_, this);
    lay->addWidget(canvas_, 1);
    auto* strip = new QWidget(this);
    strip->setFixedHeight(30);
    auto* slay = new QHBoxLayout(strip);
    slay->setContentsMargins(0, 0, 0, 0);
    toolbar_ = new ui::NavigationToolbar(canvas_, strip);
    toolbar_->set_save_path_chooser([this]() {
        return dialogs().save_file(this, "Salvar figura",
                                   {{"PNG", "*.png"}, {"PDF", "*.pdf"}, {"SVG", "*.svg"}}, "png");
    });
    toolbar_->set_save_error_handler([this](const QString& path) {
        dialogs().error(this, "Erro", "Não foi possível salvar a figura em:\n" + path);
    });
    slay->addWidget(toolbar_);
    lay->addWidget(strip);
    toolbar_->refresh();
    canvas_->on_pick([this](const fig::PickEvent& e) { _on_legend_pick(e); });
}

void PlotUI::draw() {
    SidebarUI* s = sidebar();
    const bool overlay = s && s->overlay();
    if (!overlay) figure_->clear();
    try {
        experimental_->draw_experimental();
        canvas_->draw();
    } catch (const std::exception& e) {
        dialogs().error_details(this, "Erro na Plotagem",
                                "Não foi possível gerar o gráfico:\n" + QString::fromUtf8(e.what()),
                                error_trace(e, "draw_experimental"));
    }
}

void PlotUI::_draw_coalesced() {
    if (_drawing) {  // pressed while a draw runs: one more draw when it ends
        _draw_again = true;
        return;
    }
    QPointer<PlotUI> self(this);
    _drawing = true;
    struct Done {  // on every way out, while the panel is still there
        QPointer<PlotUI>& p;
        ~Done() {
            if (p) p->_drawing = false;
        }
    } done{self};
    do {
        _draw_again = false;
        draw();
        // Presses queued while the draw held the window are delivered now: each only asks for
        // the one more draw above, with whatever they changed in between.
        QCoreApplication::processEvents();
        if (!self) return;
    } while (_draw_again);
}

void PlotUI::_clear_canvas() {
    figure_->clear();
    context_->forget_annotations();
    canvas_->draw();
}

void PlotUI::_add_textbox() {
    if (!text_manager_) return;
    if (figure_->axes().empty()) {
        dialogs().warning(this, "Aviso", "Gere um gráfico primeiro.");
        return;
    }
    text_manager_->add_box(figure_->last_axes());
}

void PlotUI::_start_arrow() {
    if (!arrow_manager_) return;
    if (figure_->axes().empty()) {
        dialogs().warning(this, "Aviso", "Gere um gráfico primeiro.");
        return;
    }
    arrow_manager_->start_drawing();
}

void PlotUI::_on_legend_pick(const fig::PickEvent& event) {
    auto legend = std::dynamic_pointer_cast<fig::Legend>(event.artist);
    if (!legend) return;
    const fig::MouseEvent& me = event.mouseevent;
    const bool left_double = me.dblclick && me.button == 1;
    if (!left_double && me.button != 3) return;
    std::shared_ptr<fig::Axes> ax;
    for (const auto& a : figure_->axes())
        if (a.get() == legend->axes() || a->get_legend() == legend) ax = a;
    if (!ax) ax = figure_->first_axes();
    if (!ax) return;
    // Modal without a nested event loop: the pick returns to the canvas at once, and the
    // dialog deletes itself when it closes.
    auto* editor = new LegendEditor(ax, canvas_, dialogs(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::ApplicationModal);
    legend_editor_ = editor;
    editor->show();
}

}  // namespace vx

// The plot area's figure, canvas and toolbar, and the draw dispatch.
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "figure/figure.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/canvas/navigation_toolbar.h"
#include "ui/dialogs.h"
#include "ui/menu_ui.h"
#include "ui/panel_read.h"
#include "ui/plot_ui.h"
#include "ui/sidebar_ui.h"

namespace vx {

void PlotUI::_build_canvas() {
    figure = std::make_shared<fig::Figure>(10, 7, 100);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    canvas = new ui::FigureCanvas(figure, this);
    lay->addWidget(canvas, 1);
    auto* strip = new QWidget(this);
    strip->setFixedHeight(30);
    auto* slay = new QHBoxLayout(strip);
    slay->setContentsMargins(0, 0, 0, 0);
    toolbar = new ui::NavigationToolbar(canvas, strip);
    toolbar->set_save_path_chooser([this]() {
        return dialogs().save_file(this, "Salvar figura",
                                   {{"PNG", "*.png"}, {"PDF", "*.pdf"}, {"SVG", "*.svg"}}, "png");
    });
    toolbar->set_save_error_handler([this](const QString& path) {
        dialogs().error(this, "Erro", "Não foi possível salvar a figura em:\n" + path);
    });
    slay->addWidget(toolbar);
    lay->addWidget(strip);
    toolbar->refresh();
    canvas->on_pick([this](const fig::PickEvent& e) { _on_legend_pick(e); });
}

void PlotUI::draw() {
    SidebarUI* s = sidebar();
    const bool overlay = s && panel::ticked(s->overlay_mode);
    if (!overlay) figure->clear();
    try {
        draw_experimental();
        canvas->draw();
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
    figure->clear();
    _forget_annotations();
    canvas->draw();
}

}  // namespace vx

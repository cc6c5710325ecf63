// The plot area's project file and figure export, and the legend editor's opening.
#include <QFileInfo>

#include "base/error.h"
#include "figure/figure.h"
#include "figure/legend.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/curve_drag.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/legend_editor.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/project_file.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {
const FileFilters PROJECT_FILTERS = {{"Projeto VORNELUX", "*.vnx"}};
}  // namespace

void PlotUI::_register_project_actions() {
    _actions.insert({"save_project", [this] { save_project(); }});
    _actions.insert({"quick_save", [this] { quick_save(); }});
    _actions.insert({"load_project", [this] { load_project(); }});
    _actions.insert({"save_png", [this] { save_png(); }});
    _actions.insert({"save_pdf", [this] { save_pdf(); }});
}

void PlotUI::save_project() {
    const auto path = dialogs().save_file(this, "Salvar Projeto", PROJECT_FILTERS, "vnx");
    if (!path) return;
    const auto previous = last_saved_file;
    last_saved_file = *path;
    // A path that could not be written is not remembered, so the next quick save asks again.
    if (!_write_project(*path)) last_saved_file = previous;
}

void PlotUI::quick_save() {
    if (last_saved_file)
        _write_project(*last_saved_file);
    else
        save_project();
}

bool PlotUI::_write_project(const QString& path) {
    SidebarUI* s = sidebar();
    if (!s) return false;
    try {
        project::write_file_atomically(path, project::write_project_text(*s));
        return true;
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro",
                        "Não foi possível salvar o projeto em:\n" + path + "\n\n" +
                            QString::fromStdString(e.what()));
        return false;
    }
}

void PlotUI::load_project() {
    const auto path = dialogs().open_file(this, "Abrir Projeto", PROJECT_FILTERS);
    if (!path) return;
    SidebarUI* s = sidebar();
    if (!s) return;
    std::vector<QString> notes;
    try {
        const QByteArray bytes = project::read_project_file(*path);
        notes = project::apply_project_text(*s, bytes);
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro", QString::fromStdString(e.what()));
        return;
    }
    last_saved_file = *path;
    if (!notes.empty())
        dialogs().warning(this, "Aviso", QStringList(notes.begin(), notes.end()).join("\n"));
}

namespace {

// Sets a figure's size (and, for vector formats, a dpi of 144) for an export and gives the
// window's back afterwards, whatever happens in between. The PDF writer realises fonts at whole
// pixels of the figure's dpi: at the screen's 100 dpi a 10-pt label would print at 14 px =
// 10.08 pt; at 144 dpi every size in half points is a whole number of pixels (10 pt = 20 px).
// Layout is in points, so it does not move; the pictures that contours and 3-D panes paint into
// a vector file grow only by 1.44 in each direction (a finer dpi would make them huge).
class LayoutForExport {
  public:
    LayoutForExport(fig::Figure& f, double width_cm, double height_cm, bool vector)
        : f_(f), w_(f.width_in()), h_(f.height_in()), dpi_(f.dpi()) {
        if (width_cm > 0 && height_cm > 0) f_.set_size_inches(width_cm / 2.54, height_cm / 2.54);
        if (vector) f_.set_dpi(kVectorDpi);
    }
    ~LayoutForExport() {
        f_.set_size_inches(w_, h_);
        f_.set_dpi(dpi_);
    }
    LayoutForExport(const LayoutForExport&) = delete;
    LayoutForExport& operator=(const LayoutForExport&) = delete;

  private:
    static constexpr double kVectorDpi = 144;
    fig::Figure& f_;
    double w_, h_, dpi_;
};

}  // namespace

void PlotUI::_export_figure(bool pdf) {
    const QString title = pdf ? "Exportar PDF" : "Exportar PNG";
    ExportSettings initial;
    initial.format = pdf ? "pdf" : "png";
    const auto settings = dialogs().export_settings(this, title, initial);
    if (!settings) return;
    const QString format = settings->format.toLower();
    const FileFilters filters = {{format.toUpper(), "*." + (format == "tiff" ? QString("tif *.tiff") : format)},
                                 {"Todos", "*.*"}};
    const auto path = dialogs().save_file(this, title, filters, format == "tiff" ? "tif" : format);
    if (!path) return;
    // The format follows the chosen name's extension; a raster name chosen in the PDF dialog
    // gets the figure's own resolution unless the settings give one.
    const bool sized = settings->width_cm > 0 && settings->height_cm > 0;
    const QString written = fig::Figure::format_of(*path);
    const bool vector = written == "pdf" || written == "svg";
    try {
        // With a size the page is exactly that size (no tight crop); text keeps its points.
        LayoutForExport layout(*figure, settings->width_cm, settings->height_cm, vector);
        // Raster parts of a vector file (images) keep the screen's resolution.
        const double dpi = vector ? figure->dpi() : settings->dpi;
        // The canvas shows its last image meanwhile: the figure is read by the export only.
        const ui::FigureCanvas::Freeze frozen(*canvas);
        jobs().run("Exportando " + QFileInfo(*path).fileName(),
                   [&](Progress*) { figure->write(*path, {.dpi = dpi, .tight = !sized}); });
    } catch (const std::exception& e) {
        // The previous file at the path, if any, is still there (the write is atomic).
        dialogs().error(this, "Erro",
                        "Não foi possível exportar a figura em:\n" + *path + "\n\n" +
                            QString::fromStdString(e.what()));
        return;
    }
    dialogs().information(this, pdf ? "PDF exportado" : "PNG exportado", *path);
}

void PlotUI::export_fit_csv() {
    if (!_last_fit) {
        dialogs().warning(this, "Aviso", "Nenhum ajuste desenhado para exportar.");
        return;
    }
    const auto path =
        dialogs().save_file(this, "Exportar Ajuste (CSV)", {{"CSV", "*.csv"}, {"Todos", "*.*"}}, "csv");
    if (!path) return;
    const bool comma = dialogs().question(
        this, "Formato dos números",
        "Usar vírgula decimal e ponto e vírgula entre colunas (planilhas em português)?\n"
        "Não: ponto decimal e vírgula entre colunas.");
    try {
        const LastFit& f = *_last_fit;
        const std::vector<std::string>* labels = ExperimentalEngine::_labels_for(f.name);
        const std::string text = fit_csv(f.fit, labels ? *labels : std::vector<std::string>{}, f.x,
                                         f.y, f.sigma ? &*f.sigma : nullptr, comma);
        project::write_file_atomically(*path, QByteArray(text.data(), qsizetype(text.size())));
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro", "Não foi possível exportar o ajuste em:\n" + *path + "\n\n" +
                                          QString::fromStdString(e.what()));
        return;
    }
    dialogs().information(this, "Ajuste exportado", *path);
}

void PlotUI::save_png() {
    _export_figure(false);
}

void PlotUI::save_pdf() {
    _export_figure(true);
}

void PlotUI::_on_legend_pick(const fig::PickEvent& event) {
    auto legend = std::dynamic_pointer_cast<fig::Legend>(event.artist);
    if (!legend) return;
    const fig::MouseEvent& me = event.mouseevent;
    const bool left_double = me.dblclick && me.button == 1;
    if (!left_double && me.button != 3) return;
    std::shared_ptr<fig::Axes> ax;
    for (const auto& a : figure->axes())
        if (a.get() == legend->axes() || a->get_legend() == legend) ax = a;
    if (!ax) ax = figure->first_axes();
    if (!ax) return;
    // Modal without a nested event loop: the pick returns to the canvas at once, and the
    // dialog deletes itself when it closes.
    auto* editor = new LegendEditor(ax, canvas, dialogs(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::ApplicationModal);
    _legend_editor = editor;
    editor->show();
}

}  // namespace vx

// The project file, the export of the figure and of the last fit drawn.
#include "ui/actions/project_actions.h"

#include <QFileInfo>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "figure/figure.h"
#include "ui/actions/experimental_plot.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/project_file.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {
const FileFilters PROJECT_FILTERS = {{"Projeto VORNELUX", "*.vnx"}};
}  // namespace

void ProjectActions::save_project() {
    const auto path =
        ctx_.dialogs().save_file(ctx_.owner(), "Salvar Projeto", PROJECT_FILTERS, "vnx");
    if (!path) return;
    const auto previous = last_saved_file_;
    last_saved_file_ = *path;
    // A path that could not be written is not remembered, so the next quick save asks again.
    if (!write_project(*path)) last_saved_file_ = previous;
}

void ProjectActions::quick_save() {
    if (last_saved_file_)
        write_project(*last_saved_file_);
    else
        save_project();
}

bool ProjectActions::write_project(const QString& path) {
    SidebarUI* s = ctx_.panel();
    if (!s) return false;
    try {
        project::write_file_atomically(path, project::write_project_text(*s));
        return true;
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro",
                             "Não foi possível salvar o projeto em:\n" + path + "\n\n" +
                                 QString::fromStdString(e.what()));
        return false;
    }
}

void ProjectActions::load_project() {
    const auto path = ctx_.dialogs().open_file(ctx_.owner(), "Abrir Projeto", PROJECT_FILTERS);
    if (!path) return;
    SidebarUI* s = ctx_.panel();
    if (!s) return;
    std::vector<QString> notes;
    try {
        const QByteArray bytes = project::read_project_file(*path);
        notes = project::apply_project_text(*s, bytes);
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro", QString::fromStdString(e.what()));
        return;
    }
    last_saved_file_ = *path;
    if (!notes.empty())
        ctx_.dialogs().warning(ctx_.owner(), "Aviso",
                               QStringList(notes.begin(), notes.end()).join("\n"));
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

void ProjectActions::export_figure(bool pdf) {
    const QString title = pdf ? "Exportar PDF" : "Exportar PNG";
    ExportSettings initial;
    initial.format = pdf ? "pdf" : "png";
    const auto settings = ctx_.dialogs().export_settings(ctx_.owner(), title, initial);
    if (!settings) return;
    const QString format = settings->format.toLower();
    const FileFilters filters = {
        {format.toUpper(), "*." + (format == "tiff" ? QString("tif *.tiff") : format)},
        {"Todos", "*.*"}};
    const auto path =
        ctx_.dialogs().save_file(ctx_.owner(), title, filters, format == "tiff" ? "tif" : format);
    if (!path) return;
    // The format follows the chosen name's extension; a raster name chosen in the PDF dialog
    // gets the figure's own resolution unless the settings give one.
    const bool sized = settings->width_cm > 0 && settings->height_cm > 0;
    const QString written = fig::Figure::format_of(*path);
    const bool vector = written == "pdf" || written == "svg";
    try {
        // With a size the page is exactly that size (no tight crop); text keeps its points.
        LayoutForExport layout(ctx_.figure(), settings->width_cm, settings->height_cm, vector);
        // Raster parts of a vector file (images) keep the screen's resolution.
        const double dpi = vector ? ctx_.figure().dpi() : settings->dpi;
        // The canvas shows its last image meanwhile: the figure is read by the export only.
        const ui::FigureCanvas::Freeze frozen(ctx_.canvas());
        ctx_.jobs().run("Exportando " + QFileInfo(*path).fileName(), [&](Progress*) {
            ctx_.figure().write(*path, {.dpi = dpi, .tight = !sized});
        });
    } catch (const std::exception& e) {
        // The previous file at the path, if any, is still there (the write is atomic).
        ctx_.dialogs().error(ctx_.owner(), "Erro",
                             "Não foi possível exportar a figura em:\n" + *path + "\n\n" +
                                 QString::fromStdString(e.what()));
        return;
    }
    ctx_.dialogs().information(ctx_.owner(), pdf ? "PDF exportado" : "PNG exportado", *path);
}

void ProjectActions::export_fit_csv() {
    const DrawnFit* last = plot_.last_fit();
    if (!last) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Nenhum ajuste desenhado para exportar.");
        return;
    }
    const auto path = ctx_.dialogs().save_file(ctx_.owner(), "Exportar Ajuste (CSV)",
                                               {{"CSV", "*.csv"}, {"Todos", "*.*"}}, "csv");
    if (!path) return;
    const bool comma = ctx_.dialogs().question(
        ctx_.owner(), "Formato dos números",
        "Usar vírgula decimal e ponto e vírgula entre colunas (planilhas em português)?\n"
        "Não: ponto decimal e vírgula entre colunas.");
    try {
        const DrawnFit& f = *last;
        const std::vector<std::string>* labels = ExperimentalEngine::_labels_for(f.name);
        const std::string text = fit_csv(f.fit, labels ? *labels : std::vector<std::string>{}, f.x,
                                         f.y, f.sigma ? &*f.sigma : nullptr, comma);
        project::write_file_atomically(*path, QByteArray(text.data(), qsizetype(text.size())));
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro",
                             "Não foi possível exportar o ajuste em:\n" + *path + "\n\n" +
                                 QString::fromStdString(e.what()));
        return;
    }
    ctx_.dialogs().information(ctx_.owner(), "Ajuste exportado", *path);
}

void ProjectActions::save_png() {
    export_figure(false);
}

void ProjectActions::save_pdf() {
    export_figure(true);
}

}  // namespace vx

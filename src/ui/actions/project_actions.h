#pragma once
// ProjectActions: the project file (save, quick save, open) and the exports of the figure
// (PNG, PDF and the other formats of the export dialog) and of the last fit drawn (CSV).
#include <QString>
#include <optional>

namespace vx {

class ExperimentalPlot;
class PlotContext;

class ProjectActions {
  public:
    // The experimental plot gives the last fit drawn, for its export.
    ProjectActions(PlotContext& ctx, const ExperimentalPlot& plot) : ctx_(ctx), plot_(plot) {}

    void save_project();
    void quick_save();
    void load_project();
    void save_png();
    void save_pdf();
    // The fitted curve, residuals and parameters with errors of the last fit, as CSV.
    void export_fit_csv();

    // The project file last saved or opened, where a quick save writes.
    const std::optional<QString>& last_saved_file() const { return last_saved_file_; }

  private:
    // False (after an "Erro" box) when the file could not be written; any file there is kept.
    bool write_project(const QString& path);
    void export_figure(bool pdf);

    PlotContext& ctx_;
    const ExperimentalPlot& plot_;
    std::optional<QString> last_saved_file_;
};

}  // namespace vx

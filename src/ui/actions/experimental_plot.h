#pragma once
// ExperimentalPlot: the Graph tab's data file and the pipeline that plots it — the two columns,
// the X-range clip, the analysis stages (normalisation, baseline, smoothing), the data curve
// with its error bars, and the overlays on the processed data (fit with its residuals and
// confidence band, derivative, running integral). It keeps the last library fit drawn, for the
// export of its numbers.
#include <QStringList>
#include <optional>
#include <string>

#include "base/array.h"
#include "core/fit_result.h"

namespace vx {

namespace fig {
class Axes;
}
class PlotContext;

// Fit choices for which no single model is fitted by name.
extern const QStringList _FIT_SEPARATORS;

// The last library fit drawn, with the series it was fitted to.
struct DrawnFit {
    FitResult fit;
    Array x, y;
    std::optional<Array> sigma;
    std::string name;
};

class ExperimentalPlot {
  public:
    explicit ExperimentalPlot(PlotContext& ctx) : ctx_(ctx) {}

    // "Abrir Arquivo de Dados": the chooser, then open_data_file.
    void import_file();
    // Opens a data file as "Abrir Arquivo de Dados" does once the path is chosen (also a file
    // dropped on the window). A file that cannot be read keeps the data loaded before.
    void open_data_file(const QString& path);
    // The pipeline onto the figure: last axes in overlay mode, else new ones.
    void draw_experimental();
    // "Calcular Integral": the total area under the loaded columns, in a message.
    void show_integral();

    // The last library fit drawn, or null when the last drawing had none.
    const DrawnFit* last_fit() const { return last_fit_ ? &*last_fit_ : nullptr; }

  private:
    // Stages of the experimental plot.
    Array correct_baseline_stage(const Array& x, const Array& y) const;
    Array smooth_stage(const Array& y) const;
    // With sigma the fit is weighted by 1/σ²; with residual_ax the residuals are drawn there.
    void fit_overlay(fig::Axes& ax, const Array& x, const Array& y, const Array* sigma,
                     fig::Axes* residual_ax);
    void derivative_overlay(fig::Axes& ax, const Array& x, const Array& y) const;
    void integral_overlay(fig::Axes& ax, const Array& x, const Array& y) const;

    PlotContext& ctx_;
    std::optional<DrawnFit> last_fit_;
};

}  // namespace vx

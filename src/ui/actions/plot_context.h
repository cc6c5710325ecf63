#pragma once
// PlotContext: the part of the workspace that a feature of the plot area sees. A feature (the
// experimental plot, the thermal-lens averages, the batch, ...) owns its own state and reaches
// the rest through here: the figure and its canvas, the engines, the control panel, the dialogs
// and the runner of long work, the data file of the Graph tab and the annotations drawn over
// the plot.
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "figure/figure.h"

class QWidget;

namespace vx {

namespace ui {
class FigureCanvas;
}

class ArrowManager;
class BatchEngine;
class Dialogs;
class ExperimentalEngine;
class JobRunner;
class PlotEngine;
class SidebarUI;
class TextBoxManager;

class PlotContext {
  public:
    PlotContext(QWidget* owner, SidebarUI* panel, Dialogs& dialogs, JobRunner& jobs,
                std::shared_ptr<fig::Figure> figure, ui::FigureCanvas* canvas,
                ExperimentalEngine& engine, BatchEngine& batch, PlotEngine& plotter,
                TextBoxManager* texts, ArrowManager* arrows);

    // The widget the dialogs belong to (the plot area).
    QWidget* owner() const { return owner_; }
    // The control panel; null once it is gone.
    SidebarUI* panel() const;
    Dialogs& dialogs() const { return dialogs_; }
    // Engine calls that may take long go through jobs().run(...) (job_runner.h).
    JobRunner& jobs() const { return jobs_; }
    fig::Figure& figure() const { return *figure_; }
    const std::shared_ptr<fig::Figure>& figure_ptr() const { return figure_; }
    ui::FigureCanvas& canvas() const { return *canvas_; }
    ExperimentalEngine& engine() const { return engine_; }
    BatchEngine& batch() const { return batch_; }
    PlotEngine& plotter() const { return plotter_; }

    // The data file opened on the Graph tab, if any.
    const std::optional<QString>& data_file() const { return data_file_; }
    bool has_data_file() const { return data_file_ && !data_file_->isEmpty(); }
    void set_data_file(const QString& path) { data_file_ = path; }

    // Empties the text-box and arrow lists (clearing, mosaics, the batch table).
    void forget_annotations() const;
    // Every text box and arrow again on the main axes of a new plot.
    void render_annotations(const fig::AxesPtr& ax) const;
    // True when a text box or an arrow is on the plot.
    bool has_annotations() const;

    // Title and labels, then the axes style, of a finished 2-D axes, from the panel.
    void apply_labels(fig::Axes& ax) const;
    void apply_style(fig::Axes& ax) const;

  private:
    QWidget* owner_;
    QPointer<SidebarUI> panel_;
    Dialogs& dialogs_;
    JobRunner& jobs_;
    std::shared_ptr<fig::Figure> figure_;
    ui::FigureCanvas* canvas_;
    ExperimentalEngine& engine_;
    BatchEngine& batch_;
    PlotEngine& plotter_;
    TextBoxManager* texts_;
    ArrowManager* arrows_;
    std::optional<QString> data_file_;
};

}  // namespace vx

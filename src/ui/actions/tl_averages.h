#pragma once
// ThermalLensAverages: the "Lente Térmica" section of the Analysis tab — the list of recordings
// to average, the mean of those recordings with its band and fit, and the mean chopper cycle of
// the recording loaded on the Graph tab.
#include <QStringList>

namespace vx {

class PlotContext;

class ThermalLensAverages {
  public:
    explicit ThermalLensAverages(PlotContext& ctx) : ctx_(ctx) {}

    void add_file();  // one dialog takes several recordings
    void clear_files();
    void remove_files();  // the entries selected in the panel's file list
    void plot_average();
    void plot_intra();

    // The recordings to average, in the order added.
    const QStringList& files() const { return files_; }

  private:
    void show_files();  // count label and file list from files_

    PlotContext& ctx_;
    QStringList files_;
};

}  // namespace vx

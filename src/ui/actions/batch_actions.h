#pragma once
// BatchActions: the "Lote" section — adding samples, fitting them all with the parameter table,
// the calibration line of one parameter, and the stacked spectra. The samples live in the
// workspace's batch engine.
#include <string>

namespace vx {

class PlotContext;

class BatchActions {
  public:
    explicit BatchActions(PlotContext& ctx) : ctx_(ctx) {}

    void add_sample();
    void clear();
    void fit_table();
    void calibration();
    void spectra();

  private:
    void update_label();
    // Reads the fitting settings, fits every sample and returns the model choice it used.
    std::string fit_samples();

    PlotContext& ctx_;
};

}  // namespace vx

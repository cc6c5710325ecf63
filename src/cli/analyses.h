#pragma once
// What each subcommand does to one file (or to all of them), as result rows.
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/rows.h"

namespace vx::cli {

// The row of a file that failed: its name, status "erro" and the message.
Row error_row(const std::string& file, const std::string& message);

std::vector<Row> info_rows(const std::string& file, const Options& o);
std::vector<Row> fit_rows(const std::string& file, const Options& o);
std::vector<Row> raman_rows(const std::string& file, const Options& o);
// The mean chopper cycle of each file (--intra) and the fit of its mean formation edge.
std::vector<Row> tl_intra_rows(const std::string& file, const Options& o);
// The mean of all files and its fit: one row.
std::vector<Row> tl_average_rows(const std::vector<std::string>& files, const Options& o);
// Every file a sample of one batch: a row per sample, and with --calibration KEY one more row
// with the calibration line of that parameter across the samples.
std::vector<Row> batch_rows(const std::vector<std::string>& files, const Options& o);

}  // namespace vx::cli

// The command line and the window give the same numbers for the same settings: the window's
// result box, as printed, is what the command line's values print as.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "../ui/workspace_fixture.h"
#include "cli/commands.h"
#include "figure/text.h"

namespace vx::test {
namespace {

// Runs one fit twice, through the window's controls and through the command line's `run`, and
// checks that the numbers printed in the window's result box are those of the JSON row. Each case
// carries its settings in two forms, control labels for the window and flags for the command line,
// and the test is meaningful only while both describe the same fit. The window goes first and
// leaves its box text; the command's values are then formatted like the box and searched for in
// it.
struct ParityCase {
    const char* file;
    const char* model;
    const char* norm;      // a label of the normalisation list
    const char* baseline;  // a label of the baseline list, or "" for none
    const char* range;     // "lo:hi" or ""
    int smooth;            // 0: none
    // Repeats the settings above as flags, so a change to one needs the other: smooth 11 goes with
    // "--smooth", "11". File, model and "--json" are added by the test.
    std::vector<std::string> cli;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParityCase.
void PrintTo(const ParityCase& c, std::ostream* os) {
    *os << c.file << " · " << c.model;
}

class WindowParity : public Workspace, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(WindowParity, TheBoxPrintsTheCommandLinesValues) {
    const ParityCase& c = GetParam();
    const QString file = QString(VX_EXAMPLES) + "/" + c.file;
    open(file);
    ctl<QComboBox>("fit_type")->setCurrentText(c.model);
    ctl<QComboBox>("norm_type")->setCurrentText(c.norm);
    if (*c.baseline) {
        ctl<QCheckBox>("apply_baseline")->setChecked(true);
        ctl<QComboBox>("baseline_method")->setCurrentText(c.baseline);
    }
    if (*c.range) {
        // "0.012:0.05" splits at the colon into "0.012" and "0.05"; the colon itself is dropped by
        // the + 1.
        const std::string r = c.range;
        ctl<QCheckBox>("apply_limits_exp")->setChecked(true);
        ctl<QLineEdit>("xmin")->setText(QString::fromStdString(r.substr(0, r.find(':'))));
        ctl<QLineEdit>("xmax")->setText(QString::fromStdString(r.substr(r.find(':') + 1)));
    }
    if (c.smooth) {
        ctl<QCheckBox>("apply_smooth")->setChecked(true);
        ctl<SliderRow>("smooth_window")->set_value(c.smooth);
    }
    s().plot_button()->click();
    settle();
    std::string box;
    // If several texts start with the prefix, the last one is kept.
    for (const auto& t : figure().axes().back()->texts())
        if (t->text().rfind("Modelo: ", 0) == 0) box = t->text();
    ASSERT_FALSE(box.empty()) << "no result box";

    std::vector<std::string> args = {"fit", file.toStdString(), "--model", c.model, "--json"};
    args.insert(args.end(), c.cli.begin(), c.cli.end());
    std::ostringstream out, err;
    ASSERT_EQ(vx::cli::run(args, out, err), 0) << err.str();
    const auto row = nlohmann::ordered_json::parse(out.str());
    EXPECT_NE(box.find(fmt::format("R² = {:.6f}", row["R2"].get<double>())), std::string::npos)
        << box;
    // The labels follow the model name the command reports, not the one the case asked for.
    const auto* labels = ExperimentalEngine::_labels_for(row["modelo"].get<std::string>());
    ASSERT_TRUE(labels);
    for (const std::string& label : *labels)
        EXPECT_NE(box.find(fmt::format("  {} = {:.5e}", label, row[label].get<double>())),
                  std::string::npos)
            << label << " in\n"
            << box;
}

INSTANTIATE_TEST_SUITE_P(Examples, WindowParity,
                         ::testing::Values(ParityCase{"raman_spectrum.csv",
                                                      "Lorentziano",
                                                      "Pico  (÷ Máximo)",
                                                      "ALS  (Asymmetric Least Squares)",
                                                      "",
                                                      0,
                                                      {"--norm", "Pico", "--baseline", "ALS"}},
                                           ParityCase{
                                               "samples.xlsx", "Linear", "Nenhuma", "", "", 0, {}},
                                           ParityCase{"tl_chopper.txt",
                                                      "Exp. Decaimento",
                                                      "Min-Max  ([0, 1])",
                                                      "",
                                                      "0.012:0.05",
                                                      11,
                                                      {"--norm", "Min-Max", "--range", "0.012:0.05",
                                                       "--smooth", "11"}}));

}  // namespace
}  // namespace vx::test

// vornelux-cli driven in-process: exit codes, the CSV and JSON shapes, failing files, jobs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/window_figure.h"

namespace {

// The commands run in this process with the window linked in, as in vornelux-cli-window.
const bool kWindow = (vx::cli::use_window(&vx::cli::window_parts()), true);

struct Outcome {
    int code;
    std::string out, err;
};

Outcome cli(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = vx::cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) v.push_back(f);
    return v;
}

class CliTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string path(const std::string& name) {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // A Gaussian A·exp(−(x−μ)²/(2σ²)) on `points` points with a little noise.
    std::string gaussian_file(const std::string& name, double A, double mu, double sigma,
                              unsigned seed, int points = 400) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> noise(0.0, 0.002 * A);
        std::ofstream f(path(name));
        f << "x\ty\n";
        for (int i = 0; i < points; ++i) {
            const double x = -5 + 10.0 * i / (points - 1);
            f << x << '\t' << A * std::exp(-(x - mu) * (x - mu) / (2 * sigma * sigma)) + noise(gen)
              << '\n';
        }
        return path(name);
    }
};

TEST_F(CliTest, FitRecoversTheParametersAndWritesOneCsvRowPerFile) {
    const std::string a = gaussian_file("a.txt", 3.0, 0.5, 0.8, 1);
    const std::string b = gaussian_file("b.txt", 1.5, -1.0, 1.2, 2);
    Outcome r = cli({"fit", a, b, "--model", "Gaussiano"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 3u);
    const auto head = fields(l[0]);
    EXPECT_EQ(head[0], "arquivo");
    auto col = [&](const std::string& name) {
        return size_t(std::find(head.begin(), head.end(), name) - head.begin());
    };
    ASSERT_LT(col("μ"), head.size()) << l[0];
    const auto ra = fields(l[1]), rb = fields(l[2]);
    EXPECT_EQ(ra[0], "a.txt");
    EXPECT_EQ(rb[0], "b.txt");
    EXPECT_NEAR(std::stod(ra[col("μ")]), 0.5, 0.01);
    EXPECT_NEAR(std::stod(rb[col("μ")]), -1.0, 0.01);
    EXPECT_NEAR(std::stod(ra[col("R2")]), 1.0, 1e-3);
    // Each parameter with its standard error: noise of 0.2 % of A on 400 points fixes μ to a
    // few 1e-4, and the truth lies within a few errors.
    ASSERT_LT(col("μ_erro"), head.size()) << l[0];
    const double se = std::stod(ra[col("μ_erro")]);
    EXPECT_GT(se, 0);
    EXPECT_LT(se, 2e-3);
    EXPECT_LT(std::fabs(std::stod(ra[col("μ")]) - 0.5), 5 * se);
    EXPECT_EQ(ra[col("status")], "ok");
}

TEST_F(CliTest, AnUnreadableFileGivesItsErrorRowAndTheRunGoesOn) {
    const std::string good = gaussian_file("good.txt", 2.0, 0.0, 1.0, 3);
    Outcome r = cli({"fit", path("missing.txt"), good, "--model", "Gaussiano", "--json"});
    EXPECT_EQ(r.code, 1);
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 2u);
    const auto bad = nlohmann::json::parse(l[0]);
    const auto ok = nlohmann::json::parse(l[1]);
    EXPECT_EQ(bad["arquivo"], "missing.txt");
    EXPECT_EQ(bad["status"], "erro");
    EXPECT_FALSE(bad["mensagem"].get<std::string>().empty());
    EXPECT_EQ(ok["status"], "ok");
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);
}

TEST_F(CliTest, TheOutputDoesNotDependOnTheNumberOfJobs) {
    // Files of different lengths (the lanes take the largest first) and one that fails: the rows
    // come in the files' order, the same text on one job and on several.
    std::vector<std::string> args = {"fit", "--model", "Gaussiano"};
    const int points[] = {120, 900, 300, 60, 700, 200, 500, 40};
    for (int k = 0; k < 8; ++k)
        args.push_back(gaussian_file("g" + std::to_string(k) + ".txt", 1 + k, 0.1 * k, 0.7, 10 + k,
                                     points[k]));
    args.insert(args.begin() + 5, path("missing.txt"));
    auto one = args, many = args;
    one.insert(one.end(), {"--jobs", "1"});
    many.insert(many.end(), {"--jobs", "4"});
    Outcome a = cli(one), b = cli(many), all = cli(args);
    ASSERT_EQ(a.code, 1) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out, all.out);
    const auto l = lines(a.out);
    ASSERT_EQ(l.size(), 10u);
    for (size_t r = 1; r < l.size(); ++r) {
        const std::string& file = args[r + 2];
        EXPECT_EQ(fields(l[r])[0], file.substr(file.find_last_of('/') + 1)) << r;
    }
}

TEST_F(CliTest, BadCommandLinesExitWithTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "uso:"},
        {{"frobnicate", "x"}, "comando desconhecido"},
        {{"fit", "--model"}, "Falta o valor de --model"},
        {{"fit", "a.txt", "--jobs", "zero"}, "--jobs"},
        {{"fit", "a.txt", "--bogus"}, "Opção desconhecida"},
        {{"fit"}, "Nenhum arquivo"},
    };
    for (const Case& c : cases) {
        Outcome r = cli(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    Outcome help = cli({"fit", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--model"), std::string::npos);
}

}  // namespace

namespace {

// The scale-out recipe of docs/cluster.md with GNU parallel on local slots: every file its own
// process, parts merged in order, the same CSV as one process over all files.
TEST_F(CliTest, GnuParallelRecipeMergesToTheSingleProcessResult) {
    if (std::system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no GNU parallel";
    QDir(dir.path()).mkpath("rec");
    QDir(dir.path()).mkpath("parts");
    std::vector<std::string> files;
    for (int k = 0; k < 6; ++k)
        files.push_back(gaussian_file("rec/s" + std::to_string(k) + ".txt", 1 + 0.5 * k,
                                      -1 + 0.3 * k, 0.6 + 0.1 * k, 40 + k));
    const std::string bin = VX_CLI_BIN;
    const std::string parts = path("parts");
    const std::string recipe = "cd '" + dir.path().toStdString() +
                               "' && ls rec/*.txt | parallel --will-cite -j 3 "
                               "--keep-order '" +
                               bin + "' fit {} --model Gaussiano --jobs 1 -o parts/{#}.csv && '" +
                               bin + "' merge $(ls parts/*.csv | sort -t/ -k2 -n) -o merged.csv";
    ASSERT_EQ(std::system(recipe.c_str()), 0) << recipe;
    std::vector<std::string> all = {"fit"};
    all.insert(all.end(), files.begin(), files.end());
    all.insert(all.end(), {"--model", "Gaussiano"});
    Outcome single = cli(all);
    ASSERT_EQ(single.code, 0) << single.err;
    std::ifstream merged(path("merged.csv"));
    std::stringstream text;
    text << merged.rdbuf();
    EXPECT_EQ(text.str(), single.out);
    EXPECT_EQ(lines(text.str()).size(), files.size() + 1);
}

}  // namespace

namespace {

// Two Lorentzian bands of known centre, width and area on a sloped background.
TEST_F(CliTest, RamanGivesEachBandWithItsErrorsInsideTheRange) {
    std::ofstream f(path("spec.csv"));
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 2.0);
    auto lor = [](double x, double A, double x0, double g) {
        return A * g * g / ((x - x0) * (x - x0) + g * g);
    };
    for (int i = 0; i < 1200; ++i) {
        const double x = 200 + i * 1.0;
        f << x << '\t' << 50 + 0.05 * x + lor(x, 900, 520, 6) + lor(x, 400, 980, 12) + noise(gen)
          << '\n';
    }
    f.close();
    Outcome r = cli({"raman", path("spec.csv"), "--peaks", "2", "--shape", "Lorentziano",
                     "--background", "poli1", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(lines(r.out).at(0));
    EXPECT_EQ(j["picos"], 2);
    EXPECT_NEAR(j["centro1"].get<double>(), 520, 0.3);
    EXPECT_NEAR(j["centro2"].get<double>(), 980, 0.6);
    EXPECT_NEAR(j["fwhm1"].get<double>(), 12, 0.5);  // FWHM = 2γ
    EXPECT_GT(j["centro1_erro"].get<double>(), 0);
    EXPECT_GT(j["R2"].get<double>(), 0.99);
    // A range that holds only the first band fits it alone.
    Outcome one = cli({"raman", path("spec.csv"), "--peaks", "1", "--background", "poli1",
                       "--range", "300:800", "--json"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_NEAR(nlohmann::json::parse(lines(one.out).at(0))["centro1"].get<double>(), 520, 0.3);
    Outcome bad = cli({"raman", path("spec.csv"), "--background", "spline"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("--background"), std::string::npos);
}

}  // namespace

#include <QImage>

#include "../ui/workspace_fixture.h"

namespace {

// --figure: the window's figure of each file, as a real PNG and a real PDF.
TEST_F(CliTest, FigureWritesTheWindowsFigureOfEachFile) {
    vx::test::app();
    const std::string a = gaussian_file("fa.txt", 2.0, 0.0, 1.0, 5);
    const std::string b = gaussian_file("fb.txt", 1.0, 1.0, 0.5, 6);
    Outcome png = cli({"fit", a, b, "--model", "Gaussiano", "--figure", path("{stem}.png")});
    ASSERT_EQ(png.code, 0) << png.err;
    for (const char* name : {"fa.png", "fb.png"}) {
        QImage img(QString::fromStdString(path(name)));
        ASSERT_FALSE(img.isNull()) << name;
        EXPECT_GT(img.width(), 500);
    }
    EXPECT_NE(png.out.find(path("fa.png")), std::string::npos);
    Outcome pdf = cli({"fit", a, "--model", "Gaussiano", "--figure", path("one.pdf")});
    ASSERT_EQ(pdf.code, 0) << pdf.err;
    std::ifstream f(path("one.pdf"), std::ios::binary);
    std::string head(4, '\0');
    f.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    // Several files need {stem}, so that one figure does not overwrite another.
    EXPECT_EQ(cli({"fit", a, b, "--figure", path("same.png")}).code, 2);
}

// The program itself starts without the toolkit and hands a figure to vornelux-cli-window
// beside it, with its arguments and its output; alone, it says what is missing.
TEST_F(CliTest, TheProgramHandsFiguresToTheWindowedOne) {
    const std::string a = gaussian_file("ga.txt", 2.0, 0.0, 1.0, 8);
    const std::string bin = VX_CLI_BIN;
    const std::string run = "'" + bin + "' fit '" + a + "' --model Gaussiano --json --figure '" +
                            path("ga.png") + "' > '" + path("ga.json") + "'";
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    EXPECT_FALSE(QImage(QString::fromStdString(path("ga.png"))).isNull());
    std::ifstream rows(path("ga.json"));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(nlohmann::json::parse(row)["figura"], path("ga.png"));

    QDir(dir.path()).mkpath("alone");
    const std::string alone = path("alone/vornelux-cli");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(bin), QString::fromStdString(alone)));
    const std::string lonely = "'" + alone + "' fit '" + a + "' --figure '" + path("gb.png") +
                               "' 2> '" + path("err.txt") + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(lonely.c_str())), 2);
    std::ifstream err(path("err.txt"));
    std::string message;
    std::getline(err, message);
    EXPECT_NE(message.find("vornelux-cli-window"), std::string::npos) << message;
    // Runs without a figure need nothing beside it.
    EXPECT_EQ(
        std::system(("'" + alone + "' fit '" + a + "' --model Gaussiano > /dev/null").c_str()), 0);
}

}  // namespace

namespace {

// Three samples whose decay time grows by 0.5 from one to the next: a row each and the
// calibration line of τ across them.
TEST_F(CliTest, BatchGivesARowPerSampleAndTheCalibrationLine) {
    std::vector<std::string> args = {"batch"};
    for (int k = 0; k < 3; ++k) {
        std::ofstream f(path("d" + std::to_string(k) + ".txt"));
        const double tau = 1.0 + 0.5 * k;
        for (int i = 0; i < 300; ++i)
            f << i * 0.03 << '\t' << 2.0 * std::exp(-i * 0.03 / tau) + 0.1 << '\n';
        args.push_back(path("d" + std::to_string(k) + ".txt"));
    }
    args.insert(args.end(), {"--model", "Exp. Decaimento", "--calibration", "τ", "--json"});
    Outcome r = cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        const auto j = nlohmann::json::parse(l[size_t(k)]);
        EXPECT_EQ(j["arquivo"], "d" + std::to_string(k));
        EXPECT_EQ(j["modelo"], "Exp. Decaimento");
        EXPECT_NEAR(j["τ"].get<double>(), 1.0 + 0.5 * k, 1e-6);
        EXPECT_LT(j["τ_erro"].get<double>(), 1e-6);  // noise-free decays: τ fixed to rounding
    }
    const auto calib = nlohmann::json::parse(l[3]);
    EXPECT_EQ(calib["arquivo"], "calibração");
    EXPECT_NEAR(calib["inclinacao"].get<double>(), 0.5, 1e-6);
    EXPECT_NEAR(calib["intercepto"].get<double>(), 1.0, 1e-6);
}

}  // namespace

namespace {

// run: the fit, normalisation and smoothing of a saved project applied to each file; a file
// that is no project is refused with the reader's message.
TEST_F(CliTest, RunAppliesTheProjectsAnalysisToEachFile) {
    vx::test::app();
    const std::string a = gaussian_file("ra.txt", 4.0, 0.3, 0.9, 21);
    nlohmann::ordered_json project = {{"mode", "experimental"},
                                      {"norm_type", "Pico  (÷ Máximo)"},
                                      {"fit_type", "Gaussiano"},
                                      {"apply_smooth", 1},
                                      {"smooth_window", 7}};
    std::ofstream(path("p.vnx")) << project.dump(2);
    Outcome r = cli({"run", path("p.vnx"), a, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(lines(r.out).at(0));
    EXPECT_EQ(j["modelo"], "Gaussiano");
    EXPECT_NEAR(j["A"].get<double>(), 1.0, 0.01);  // normalised to the peak
    EXPECT_NEAR(j["μ"].get<double>(), 0.3, 0.01);
    // The same as fit with the same settings typed out.
    Outcome same =
        cli({"fit", a, "--model", "Gaussiano", "--norm", "Pico", "--smooth", "7", "--json"});
    EXPECT_EQ(same.out, r.out);
    std::ofstream(path("bad.vnx")) << "{ not json";
    Outcome bad = cli({"run", path("bad.vnx"), a});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("projeto"), std::string::npos) << bad.err;
}

}  // namespace

#include "../core/thermal_synth.h"

namespace {

// Chopper recordings made from the Shen model: the intra-file average gives each file's θ and
// tc; the multi-file average of two files gives one row with both counted.
TEST_F(CliTest, TlAverageRecoversThetaAndTcFromChopperRecordings) {
    std::vector<std::string> files;
    for (int k = 0; k < 2; ++k) {
        const double theta = 0.06 + 0.03 * k, tc = 2.0e-3;
        vx::testing::RecordingSpec spec{0.05, 5e-5, 24, tc, theta, 0.001, 0.0, 0.3};
        spec.seed = 30 + k;
        const auto c = vx::testing::make_recording(spec);
        const std::string p = path("tl" + std::to_string(k) + ".txt");
        std::ofstream f(p);
        f.precision(10);
        for (Eigen::Index i = 0; i < c.t.size(); ++i) f << c.t[i] << '\t' << c.y[i] << '\n';
        files.push_back(p);
    }
    std::vector<std::string> args = {"tl-average", "--intra", "--model", "Lente Térmica (Shen)",
                                     "--json"};
    args.insert(args.end(), files.begin(), files.end());
    Outcome r = cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const auto j = nlohmann::json::parse(l[size_t(k)]);
        EXPECT_NEAR(j["periodo"].get<double>(), 0.05, 5e-5);
        EXPECT_EQ(j["ciclos"], 23);  // it starts 0.3 of a cycle in: 23 whole ones
        EXPECT_NEAR(j["θ"].get<double>(), 0.06 + 0.03 * k, 0.02 * (0.06 + 0.03 * k));
        EXPECT_NEAR(j["tc"].get<double>(), 2.0e-3, 0.04 * 2.0e-3);
        EXPECT_EQ(j["status"], "ok");
    }
    std::vector<std::string> multi = {"tl-average", "--model", "Lente Térmica (Shen)", "--json"};
    multi.insert(multi.end(), files.begin(), files.end());
    Outcome m = cli(multi);
    ASSERT_EQ(m.code, 0) << m.err;
    const auto j = nlohmann::json::parse(lines(m.out).at(0));
    EXPECT_EQ(j["arquivos"], 2);
    EXPECT_NEAR(j["tc"].get<double>(), 2.0e-3, 0.05 * 2.0e-3);
    EXPECT_EQ(cli({"tl-average", files[0], "--model", "Gaussiano"}).code, 1);
    // The window's intra-file figure of a recording.
    vx::test::app();
    Outcome fig = cli({"tl-average", "--intra", files[0], "--model", "Lente Térmica (Shen)",
                       "--figure", path("{stem}.png")});
    ASSERT_EQ(fig.code, 0) << fig.err;
    EXPECT_FALSE(QImage(QString::fromStdString(path("tl0.png"))).isNull());
}

}  // namespace

namespace {

// info: how each file reads — its columns with their header names, the separator and decimal
// decisions, and what was left out.
TEST_F(CliTest, InfoSaysHowEachFileReads) {
    std::ofstream(path("w.csv")) << "Wavelength (nm),Intensity (a.u.)\n220,265.7064209,\n"
                                    "221,266.1,\n222,267.5,\nMethod log\n";
    std::ofstream(path("s.txt")) << "t;y\n0,5;1,25\n1,5;2,5\n";
    Outcome r = cli({"info", path("w.csv"), path("s.txt"), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto l = lines(r.out);
    ASSERT_EQ(l.size(), 2u);
    const auto w = nlohmann::json::parse(l[0]), s = nlohmann::json::parse(l[1]);
    EXPECT_EQ(w["linhas"], 3);
    EXPECT_EQ(w["separador"], "vírgula");
    EXPECT_EQ(w["decimal"], "ponto");
    EXPECT_NE(w["nomes"].get<std::string>().find("Wavelength (nm)"), std::string::npos);
    EXPECT_EQ(s["separador"], "ponto e vírgula");
    EXPECT_EQ(s["decimal"], "vírgula");
    EXPECT_EQ(s["linhas"], 2);
}

}  // namespace

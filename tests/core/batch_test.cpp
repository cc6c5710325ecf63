// Batch engine: samples, fitting of all samples, tables, series, calibration, stacking.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "arrays.h"
#include "base/error.h"
#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "thermal_synth.h"

namespace vx {
namespace {

// Marks a sample as fitted with the given labels and values, without running a fit.
void fake_fit(SampleResult& s, std::vector<std::string> labels, Array popt, double r2,
              DerivedMap derived = {}) {
    s.model = "fake";
    s.plabels = std::move(labels);
    s.popt = std::move(popt);
    s.r2 = r2;
    s.derived = std::move(derived);
}

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

class BatchTables : public ::testing::Test {
  protected:
    ExperimentalEngine exp;
    BatchEngine batch{exp};
};

TEST(BatchFmt, CellFormats) {
    struct Case {
        double v;
        int d;
        const char* text;
    };
    const Case cases[] = {
        {0.0005, 4, "5.000e-04"},
        {12345.678, 4, "1.235e+04"},
        {0.0, 4, "0.0000"},
        {1234.5, 4, "1234.5000"},
        {9999.9, 4, "9999.9000"},
        {10000, 4, "1.000e+04"},
        {-0.0005, 4, "-5.000e-04"},
        {1.5, 2, "1.50"},
        {0.0005, 2, "5.00e-04"},
        {0.0005, 6, "5.00000e-04"},
        {2.0, 0, "2"},
        // Below 1, enough decimals for four significant digits: tc = 1.5 ms is not "0.0015".
        {0.0015, 4, "0.001500"},
        {0.001, 4, "0.001000"},
        {0.0123456, 4, "0.01235"},
        {-0.05, 4, "-0.05000"},
        {0.5, 4, "0.5000"},
        {0.12345, 3, "0.123"},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchEngine::_fmt(c.v, c.d), c.text) << c.v << " " << c.d;
    // With an uncertainty: digits down to its second significant digit, never fewer than four.
    struct Sig {
        double v, sigma;
        const char* text;
    };
    const Sig sig[] = {{1.23456789, 0.00012, "1.23457"},
                       {1.23456789, 0.3, "1.2346"},
                       {0.0123456789, 2.1e-6, "0.0123457"},
                       {2.5e-5, 1.3e-9, "2.50000e-05"},
                       {12.5, std::nan(""), "12.5000"}};
    for (const auto& c : sig) EXPECT_EQ(BatchEngine::_fmt(c.v, 4, c.sigma), c.text) << c.v;
    EXPECT_EQ(BatchEngine::_fmt(std::string("Lente Térmica (Shen)")), "Lente Térmica (Shen)");
    EXPECT_EQ(BatchEngine::_fmt(std::nan("")), "nan");
}

TEST(BatchFmt, LabelsCarryTheirFactor) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "θ"},        {10.0, "θ ×10"},    {2.5, "θ ×2.5"},   {1e3, "θ ×10³"},
        {100.0, "θ ×10²"}, {1e-6, "θ ×10⁻⁶"},  {-1e3, "θ ×−10³"}, {0.5, "θ ×0.5"},
        {1e12, "θ ×10¹²"}, {std::nan(""), "θ"}};
    for (const auto& [f, text] : cases) EXPECT_EQ(BatchEngine::scaled_label("θ", f), text) << f;
}

TEST_F(BatchTables, ColumnsComeFromTheFirstFittedSample) {
    batch.add_sample("a", arr({0, 1}), arr({0, 1}));
    auto& b = batch.add_sample("b", arr({0, 1}), arr({0, 1}));
    auto& c = batch.add_sample("c", arr({0, 1}), arr({0, 1}));
    fake_fit(b, {"A", "μ", "σ"}, arr({2, 0.5, 0.0002}), 0.998765);
    fake_fit(c, {"A", "x0", "γ"}, arr({3, 1.5, 1}), 0.5);
    b.model = "Gaussiano";
    c.model = "Lorentziano";
    const auto t = batch.build_param_table();
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "Modelo", "A", "μ", "σ", "R²"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"a", "—", "—", "—", "—", "—"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"b", "Gaussiano", "2.0000", "0.5000",
                                                   "2.000e-04", "0.9988"}));
    // Another model's row: its name says why the first model's parameters are dashes.
    EXPECT_EQ(t.rows[2],
              (std::vector<std::string>{"c", "Lorentziano", "3.0000", "—", "—", "0.5000"}));
}

TEST_F(BatchTables, ChosenKeysScalesDerivedAndTextEntries) {
    auto& s = batch.add_sample("s1", arr({0, 1}), arr({0, 1}));
    fake_fit(
        s, {"I_p", "θ", "tc"}, arr({1.0, 0.1234, 0.002}), 0.99,
        {{"theta", 0.12345}, {"D", 3.0625e-7}, {"model", std::string("Lente Térmica (Shen)")}});
    s.r2.reset();  // a fit without R² shows a dash in the R² column
    const auto t =
        batch.build_param_table(std::vector<std::string>{"θ", "theta", "D", "FWHM", "model", "tc"},
                                true, {{"θ", 10.0}, {"tc", 1e3}, {"D", 1e6}}, 3);
    // Every scaled column says its factor.
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "Modelo", "θ ×10", "theta", "D ×10⁶",
                                                   "FWHM", "model", "tc ×10³", "R²"}));
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"s1", "fake", "1.234", "0.123", "0.306", "—",
                                                   "Lente Térmica (Shen)", "2.000", "—"}));
    const auto no_r2 = batch.build_param_table(std::nullopt, false);
    EXPECT_EQ(no_r2.headers, (std::vector<std::string>{"Amostra", "Modelo", "I_p", "θ", "tc"}));

    // Cycle-averaged samples get the number of decays that entered each fit.
    s.averaged = true;
    s.n_cycles = 12;
    auto& other = batch.add_sample("s2", arr({0, 1}), arr({0, 1}));
    fake_fit(other, {"I_p", "θ", "tc"}, arr({1.0, 0.2, 0.003}), 0.98);
    const auto avg = batch.build_param_table(std::vector<std::string>{"θ"});
    EXPECT_EQ(avg.headers, (std::vector<std::string>{"Amostra", "Modelo", "Quedas", "θ", "R²"}));
    EXPECT_EQ(avg.rows[0][2], "12");
    EXPECT_EQ(avg.rows[1][2], "—");
}

TEST_F(BatchTables, NoFitAndEmptyBatch) {
    const auto empty = batch.build_param_table();
    EXPECT_EQ(empty.headers, (std::vector<std::string>{"Amostra"}));
    EXPECT_TRUE(empty.rows.empty());
    batch.add_sample("a", arr({0, 1}), arr({0, 1}));
    batch.add_sample("b", arr({0, 1}), arr({0, 1}));
    const auto t = batch.build_param_table();
    ASSERT_EQ(t.rows.size(), 2u);
    // Every row has as many cells as there are headers.
    EXPECT_EQ(t.headers.size(), t.rows[0].size());
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"b", "—"}));
    EXPECT_TRUE(batch.stack_spectra().size() == 2);
    batch.clear();
    EXPECT_EQ(batch.n(), 0);
    EXPECT_TRUE(batch.stack_spectra().empty());
}

TEST_F(BatchTables, ParameterSeries) {
    auto& a = batch.add_sample("a", arr({0, 1}), arr({0, 1}));
    batch.add_sample("b", arr({0, 1}), arr({0, 1}));
    auto& c = batch.add_sample("c", arr({0, 1}), arr({0, 1}));
    fake_fit(a, {"A", "τ", "C"}, arr({1, 2, 3}), 0.9,
             {{"tau", 2.0}, {"model", std::string("Exp")}});
    fake_fit(c, {"A", "μ", "σ"}, arr({4, 5, 6}), 0.9, {{"tau", 7.0}});
    const auto [v, labels] = batch.parameter_series("tau", 10.0);
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_DOUBLE_EQ(v[0], 20.0);
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_DOUBLE_EQ(v[2], 70.0);
    const auto [p, _] = batch.parameter_series("τ");
    EXPECT_DOUBLE_EQ(p[0], 2.0);
    EXPECT_TRUE(std::isnan(p[2]));  // c's model has no τ and derived no "τ"
    EXPECT_THROW(batch.parameter_series("model"), Error);
}

TEST(BatchCalibration, LinesAndErrors) {
    const auto two = BatchEngine::calibration(arr({1, 3}));
    EXPECT_DOUBLE_EQ(two.slope, 2.0);
    EXPECT_DOUBLE_EQ(two.intercept, 1.0);
    EXPECT_DOUBLE_EQ(two.r2, 1.0);
    ASSERT_EQ(two.fit_x.size(), 200);
    EXPECT_DOUBLE_EQ(two.fit_x[0], 0.0);
    EXPECT_DOUBLE_EQ(two.fit_x[199], 1.0);
    EXPECT_DOUBLE_EQ(two.fit_y[199], 3.0);
    EXPECT_EQ(two.equation, "y = 2·x + 1");
    EXPECT_FALSE(two.categories.has_value());

    const auto flat =
        BatchEngine::calibration(arr({5, 5, 5}), std::vector<std::string>{"x", "y", "z"});
    EXPECT_NEAR(flat.slope, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(flat.r2, 1.0);
    EXPECT_EQ(flat.categories->at(2), "z");

    const auto neg = BatchEngine::calibration(arr({-0.5, 1.5, 3.5}));
    EXPECT_EQ(neg.equation, "y = 2·x + -0.5");
    const auto tiny = BatchEngine::calibration(arr({0, 0.000012}));
    EXPECT_EQ(tiny.equation.rfind("y = 1.2e-05·x + ", 0), 0u) << tiny.equation;
    const auto noisy = BatchEngine::calibration(arr({0, 2, 1}));
    EXPECT_NEAR(noisy.slope, 0.5, 1e-12);
    EXPECT_NEAR(noisy.r2, 0.25, 1e-12);
    // Residuals −0.5, 1, −0.5: s² = 1.5/1, Sxx = 2, so se(b) = sqrt(0.75) and
    // se(a) = sqrt(1.5·(1/3 + 1/2)) (numpy.polyfit(cov='unscaled') × s² gives the same).
    EXPECT_NEAR(noisy.slope_error, std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(noisy.intercept_error, std::sqrt(1.5 * (1.0 / 3 + 0.5)), 1e-12);
    EXPECT_TRUE(std::isnan(two.slope_error));  // two points leave no scatter to measure

    // A sample without the value stays in y as NaN but does not bend the line.
    const auto gap = BatchEngine::calibration(arr({1, std::nan(""), 5}));
    EXPECT_DOUBLE_EQ(gap.slope, 2.0);
    EXPECT_DOUBLE_EQ(gap.intercept, 1.0);
    EXPECT_DOUBLE_EQ(gap.r2, 1.0);
    EXPECT_TRUE(std::isnan(gap.y[1]));
    EXPECT_DOUBLE_EQ(gap.fit_x[199], 2.0);

    const std::string msg = "São necessárias ≥2 amostras para a calibração.";
    EXPECT_EQ(message_of([] { BatchEngine::calibration(arr({1})); }), msg);
    EXPECT_EQ(message_of([] { BatchEngine::calibration(Array()); }), msg);
    EXPECT_EQ(message_of([] { BatchEngine::calibration(arr({1, std::nan("")})); }), msg);
}

// Labels that are the quantity the samples differ in are the line's X: 0.5 + 0.02·c over the
// concentrations 20…50, not 0.2 per sample over the positions. Labels that are not all numbers,
// or all the same number, leave the positions.
TEST(BatchCalibration, LabelsThatReadAsNumbersAreTheX) {
    using Labels = std::vector<std::string>;
    const Array v = arr({0.9, 1.1, 1.3, 1.5});
    const auto conc = BatchEngine::calibration(v, Labels{"20", " 30", "+40 ", "5e1"});
    EXPECT_TRUE(conc.x_from_labels);
    EXPECT_NEAR(conc.slope, 0.02, 1e-14);
    EXPECT_NEAR(conc.intercept, 0.5, 1e-13);
    EXPECT_DOUBLE_EQ(conc.x[3], 50.0);
    EXPECT_DOUBLE_EQ(conc.fit_x[0], 20.0);
    EXPECT_DOUBLE_EQ(conc.fit_x[199], 50.0);
    EXPECT_NEAR(conc.fit_y[199], 1.5, 1e-13);
    // Unordered values and a sample without the value: the line spans the samples that have one.
    const auto gap =
        BatchEngine::calibration(arr({1.5, std::nan(""), 0.9}), Labels{"50", "60", "20"});
    EXPECT_NEAR(gap.slope, 0.02, 1e-14);
    EXPECT_DOUBLE_EQ(gap.fit_x[199], 50.0);
    for (const Labels& l : {Labels{"20 mM", "30", "40", "50"}, Labels{"7", "7", "7", "7"},
                            Labels{"20", "30"}, Labels{"1,5", "2", "3", "4"}}) {
        const auto pos = BatchEngine::calibration(v, l);
        EXPECT_FALSE(pos.x_from_labels) << l[0];
        EXPECT_NEAR(pos.slope, 0.2, 1e-14) << l[0];
        EXPECT_DOUBLE_EQ(pos.fit_x[199], 3.0);
    }
    // Every sample with a value at one X: no line, and the reason.
    EXPECT_EQ(message_of([] {
                  BatchEngine::calibration(arr({1, 2, std::nan("")}), Labels{"5", "5", "6"});
              }),
              "As amostras com valor têm todas o mesmo X: não há reta de calibração.");
}

TEST_F(BatchTables, StackedSpectra) {
    batch.add_sample("a", arr({0, 1, 2}), arr({1, 3, 2}), std::string("#112233"));
    batch.add_sample("b", arr({0, 1, 2}), arr({10, 20, 30}));
    batch.add_sample("flat", arr({0, 1, 2}), arr({4, 4, 4}));
    const auto norm = batch.stack_spectra();
    ASSERT_EQ(norm.size(), 3u);
    EXPECT_DOUBLE_EQ(norm[0].offset, 0.0);
    EXPECT_DOUBLE_EQ(norm[1].offset, 0.6);
    EXPECT_DOUBLE_EQ(norm[2].offset, 1.2);
    EXPECT_DOUBLE_EQ(norm[0].y_shifted[1], 1.0);
    EXPECT_DOUBLE_EQ(norm[0].y_shifted[2], 0.5);
    EXPECT_DOUBLE_EQ(norm[1].y_shifted[0], 0.6);
    EXPECT_DOUBLE_EQ(norm[2].y_shifted[0], 5.2);  // a flat curve is not rescaled
    EXPECT_EQ(norm[0].color, std::optional<std::string>("#112233"));
    EXPECT_FALSE(norm[1].color);
    EXPECT_EQ(norm[2].label, "flat");

    // amp = mean of the ranges (2, 20, 0) = 22/3.
    const auto raw = batch.stack_spectra(0.5, false);
    EXPECT_NEAR(raw[1].offset, 0.5 * 22.0 / 3.0, 1e-12);
    EXPECT_NEAR(raw[2].offset, 2 * 0.5 * 22.0 / 3.0, 1e-12);
    EXPECT_NEAR(raw[1].y_shifted[2], 30 + 0.5 * 22.0 / 3.0, 1e-12);

    batch.clear();
    batch.add_sample("f", arr({0, 1}), arr({2, 2}));
    batch.add_sample("g", arr({0, 1}), arr({3, 3}));
    EXPECT_DOUBLE_EQ(batch.stack_spectra(0.6, false)[1].offset, 0.6);  // amp 0 becomes 1
}

class BatchFiles : public ::testing::Test {
  protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_batch_" + std::to_string(::getpid()));
    ExperimentalEngine exp;
    BatchEngine batch{exp};
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        const auto p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
};

TEST_F(BatchFiles, AddFromFile) {
    const auto p = write("amostra_01.txt", "3 30 300\n1 10 100\n2 20 200\n");
    const auto& s = batch.add_from_file(p);
    EXPECT_EQ(s.label, "amostra_01");
    EXPECT_TRUE((s.x_raw == arr({1, 2, 3})).all());  // sorted, Y beside its X
    EXPECT_TRUE((s.y_raw == arr({10, 20, 30})).all());
    EXPECT_TRUE((s.x == s.x_raw).all());
    EXPECT_FALSE(s.popt || s.model || s.r2 || s.func || s.error || s.color);
    EXPECT_FALSE(s.averaged);

    const auto two = write("two.dat", "1 5\n2 6\n");
    const auto& f = batch.add_from_file(two, "", 5, 5, std::string("red"));  // past the end
    EXPECT_TRUE((f.x_raw == arr({1, 2})).all());
    EXPECT_TRUE((f.y_raw == arr({5, 6})).all());
    EXPECT_EQ(*f.color, "red");
    const auto& g = batch.add_from_file(p, "mine", -1, -2);  // from the end: X third, Y second
    EXPECT_EQ(g.label, "mine");
    EXPECT_TRUE((g.x_raw == arr({100, 200, 300})).all());
    EXPECT_TRUE((g.y_raw == arr({10, 20, 30})).all());
    EXPECT_EQ(batch.n(), 3);

    const auto bad = write("bad.txt", "no numbers\n");
    for (const auto& path : {bad, (dir / "missing.txt").string()}) {
        try {
            batch.add_from_file(path);
            ADD_FAILURE() << path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Falha na Extração de Dados: ", 0), 0u);
        }
    }
    EXPECT_THROW(batch.add_from_file(p, "", -4, 1), Error);
    EXPECT_EQ(batch.n(), 3);
}

TEST(BatchDerive, GeneralModels) {
    const auto g = BatchEngine::_derive("Gaussiano", arr({1, 5, -2}));
    EXPECT_DOUBLE_EQ(std::get<double>(g.at("FWHM")), 2 * 2.3548);
    EXPECT_DOUBLE_EQ(std::get<double>(g.at("x0")), 5);
    const auto l = BatchEngine::_derive("Lorentziano", arr({1, 7, -3}));
    EXPECT_DOUBLE_EQ(std::get<double>(l.at("FWHM")), 6);
    const auto pv = BatchEngine::_derive("Pseudo-Voigt", arr({1, 4, 1, 1, 0.5}));
    EXPECT_EQ(pv.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<double>(pv.at("x0")), 4);
    for (const char* name :
         {"Exp. Decaimento", "Exp. Crescimento", "Duplo Exponencial", "Exp. Esticada (KWW)"})
        EXPECT_DOUBLE_EQ(std::get<double>(BatchEngine::_derive(name, arr({1, 9, 3})).at("tau")), 9);
    EXPECT_TRUE(BatchEngine::_derive("Linear", arr({1, 2})).empty());
    EXPECT_TRUE(BatchEngine::_derive("Exp. Decaimento", arr({1})).empty());
    EXPECT_TRUE(BatchEngine::_derive("exp. decaimento", arr({1, 2})).empty());  // case matters
}

class BatchFit : public BatchTables {};

TEST_F(BatchFit, GeneralSmartAndNotConverged) {
    const Array x = Array::LinSpaced(200, 0, 20);
    batch.add_sample("gauss", x, 3.0 * (-(x - 9).square() / (2 * 1.5 * 1.5)).exp());
    batch.add_sample("line", x, 2 * x + 1);
    batch.add_sample("short", arr({0, 1}), arr({1, 2}));
    batch.fit_all("Gaussiano");
    const auto& s = batch.samples;
    EXPECT_EQ(*s[0].model, "Gaussiano");
    EXPECT_EQ(*s[0].plabels, (std::vector<std::string>{"A", "μ", "σ"}));
    EXPECT_NEAR(std::get<double>(s[0].derived.at("FWHM")), 2.3548 * 1.5, 1e-8);
    EXPECT_NEAR(std::get<double>(s[0].derived.at("x0")), 9, 1e-8);
    EXPECT_EQ(*s[2].error, "ajuste não convergiu");  // 3 parameters, 2 samples
    EXPECT_FALSE(s[2].popt);

    // The smart search may pick different models; each sample keeps its own labels.
    batch.fit_all("Ajuste Inteligente (IA)");
    EXPECT_EQ(*s[0].model, "Gaussiano");
    EXPECT_NE(*s[1].model, "Gaussiano");
    EXPECT_EQ(s[1].plabels->size(), static_cast<size_t>(s[1].popt->size()));
    EXPECT_GT(*s[1].r2, 0.998);
    EXPECT_EQ(s[2].popt.has_value(), !s[2].error.has_value());

    const auto t = batch.build_param_table();
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "Modelo", "A", "μ", "σ", "R²"}));
    EXPECT_EQ(t.rows[1][1], *s[1].model);
    EXPECT_TRUE(batch.fit_all("Nenhum")[0].error.has_value());
}

// Samples are fitted side by side; each result is the one a fit of that sample alone gives,
// failures included, whatever the number of samples.
TEST_F(BatchFit, ManySamplesFitAsEachWouldAlone) {
    const Array x = Array::LinSpaced(300, 0, 20);
    for (int k = 0; k < 24; ++k) {
        const double c = 4 + 0.5 * k, w = 0.8 + 0.05 * k;
        Array y = (1 + 0.1 * k) * (-(x - c).square() / (2 * w * w)).exp();
        if (k % 5 == 0) y = 0.3 * x + k;       // a straight line now and then
        if (k % 7 == 3) y[10] = std::nan("");  // and a recording the fit refuses
        batch.add_sample("s" + std::to_string(k), x, y);
    }
    batch.fit_all("Ajuste Inteligente (IA)");
    const ExperimentalEngine alone;
    for (const SampleResult& s : batch.samples) {
        const FitResult f = alone.apply_fit(s.x, s.y, "Ajuste Inteligente (IA)");
        ASSERT_EQ(s.popt.has_value(), f.params.has_value()) << s.label;
        if (!f.params) continue;
        EXPECT_EQ(*s.model, *f.name) << s.label;
        EXPECT_TRUE(s.popt->isApprox(*f.params, 0)) << s.label;
        EXPECT_EQ(*s.r2, *f.r2) << s.label;
    }
}

TEST_F(BatchFit, ThermalLensModesDiffusivityAndGeometry) {
    const Array t = testing::time_axis(300, 1e-4, 0.05);
    batch.add_sample("tl", t, testing::shen_transient(t, 2.0, 0.3, 2e-3, 0.1, 0.0));
    batch.add_sample("flat", arr({0.01, 0.01, 0.01}), arr({1, 1, 1}));  // a single X
    batch.fit_all("Lente Térmica + Offset", 35e-6);
    const auto& s = batch.samples;
    EXPECT_EQ(*s[0].model, "Lente Térmica + Offset");
    EXPECT_EQ(*s[0].plabels, (std::vector<std::string>{"I_p", "θ", "tc", "C"}));
    EXPECT_NEAR(std::get<double>(s[0].derived.at("D")), 35e-6 * 35e-6 / (4 * 2e-3), 1e-14);
    EXPECT_EQ(std::get<std::string>(s[0].derived.at("model")), "Lente Térmica + Offset");
    EXPECT_EQ(*s[1].error,
              "Ajuste de Lente Térmica falhou em todos os pontos de partida.\n"
              "Verifique se os dados correspondem a um sinal I(t) de LT.");
    batch.fit_all("Lente Térmica (Shen)", 0.0);
    EXPECT_EQ(s[0].derived.count("D"), 0u);
    EXPECT_EQ(s[0].popt->size(), 3);

    // Complete Shen form through a geometry record; an empty M means M = m.
    ShenGeometry geo;
    geo.m = std::string(" 2 ");
    geo.M = std::string("");
    geo.V = 1.5;
    batch.fit_all("Gaussiano", 35e-6, false, std::nullopt, geo);
    EXPECT_EQ(*s[0].model, "Lente Térmica (Shen Completo)");
    EXPECT_EQ(*s[0].plabels, (std::vector<std::string>{"I₀", "θ", "tc"}));
    EXPECT_DOUBLE_EQ(std::get<double>(s[0].derived.at("M")), 2.0);
    EXPECT_EQ(s[0].func->geometry()[2], 1.5);
    EXPECT_TRUE(s[0].derived.count("D"));
    EXPECT_TRUE(s[0].derived.count("eq"));

    // A geometry entry that is not a number ends the run before any sample changes.
    geo.M = std::string("abc");
    EXPECT_THROW(
        batch.fit_all("Lente Térmica (Shen Completo)", std::nullopt, false, std::nullopt, geo),
        Error);
    EXPECT_EQ(*s[0].model, "Lente Térmica (Shen Completo)");
    EXPECT_TRUE(s[0].popt.has_value());
}

TEST_F(BatchFit, CycleAveraging) {
    const auto c = testing::chopper(12, 0.1, 2e-4, 1.0, 0.2, 2e-3, 0.002);
    batch.add_sample("chopper", c.t, c.y);
    const Array r = Array::LinSpaced(100, 1, 100);
    batch.add_sample("ramp", r, r);  // no repeated cycles
    batch.fit_all("Lente Térmica (Shen)", 35e-6, true);
    const auto& s = batch.samples;
    ASSERT_TRUE(s[0].popt) << s[0].error.value_or("");
    EXPECT_TRUE(s[0].averaged);
    // Divided by the level before the switching: the first sample, one step after it, is near 1.
    EXPECT_NEAR(s[0].y[0], 1.0, 0.03);
    EXPECT_NEAR((*s[0].popt)[1], 0.2, 0.03);
    EXPECT_EQ(s[0].x_raw.size(), c.t.size());  // the raw curve is kept
    EXPECT_EQ(s[1].error->rfind("média das quedas falhou: Não foi possível detectar períodos", 0),
              0u);
    EXPECT_FALSE(s[1].popt);
    EXPECT_FALSE(s[1].averaged);

    // A second averaged run gives the same working curve; without averaging the raw curve.
    const Array first = s[0].y;
    batch.fit_all("Lente Térmica (Shen)", std::nullopt, true, 5);
    batch.fit_all("Lente Térmica (Shen)", std::nullopt, true);
    EXPECT_TRUE((s[0].y == first).all());
    batch.fit_all("Linear");
    EXPECT_FALSE(s[0].averaged);
    EXPECT_EQ(s[0].y.size(), c.t.size());
    EXPECT_TRUE(s[1].popt.has_value());

    // A sample fitted in one run and failing in the next carries no fit.
    batch.fit_all("Linear", std::nullopt, true);
    EXPECT_FALSE(s[1].popt || s[1].model || s[1].r2 || s[1].plabels || s[1].func);
    EXPECT_TRUE(s[1].derived.empty());

    // A sample averaged in one run whose average fails in the next shows its own series, not
    // the previous run's mean decay.
    batch.fit_all("Lente Térmica (Shen)", std::nullopt, true);
    ASSERT_TRUE(batch.samples[0].averaged);
    batch.samples[0].x_raw = r;
    batch.samples[0].y_raw = r;
    batch.fit_all("Lente Térmica (Shen)", std::nullopt, true);
    EXPECT_TRUE(s[0].error.has_value());
    ASSERT_EQ(s[0].y.size(), r.size());
    EXPECT_TRUE((s[0].x == r).all() && (s[0].y == r).all());
}

}  // namespace
}  // namespace vx

// Batch engine: samples, fitting of all samples, tables, series, calibration, stacking.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/batch_engine.h"
#include "core/error.h"

namespace vx {
namespace {

Array arr(std::initializer_list<double> v) {
    Array a(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double d : v) a[i++] = d;
    return a;
}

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
        {0.0005, 4, "5.000e-04"}, {12345.678, 4, "1.235e+04"}, {0.0, 4, "0.0000"},
        {0.001, 4, "0.0010"},     {1234.5, 4, "1234.5000"},    {9999.9, 4, "9999.9000"},
        {10000, 4, "1.000e+04"},  {-0.0005, 4, "-5.000e-04"},  {1.5, 2, "1.50"},
        {0.0005, 2, "5.00e-04"},  {0.0005, 6, "5.00000e-04"},  {2.0, 0, "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchEngine::_fmt(c.v, c.d), c.text) << c.v << " " << c.d;
    EXPECT_EQ(BatchEngine::_fmt(std::string("Lente Térmica (Shen)")), "Lente Térmica (Shen)");
    EXPECT_EQ(BatchEngine::_fmt(std::nan("")), "nan");
}

TEST_F(BatchTables, ColumnsComeFromTheFirstFittedSample) {
    batch.add_sample("a", arr({0, 1}), arr({0, 1}));
    auto& b = batch.add_sample("b", arr({0, 1}), arr({0, 1}));
    auto& c = batch.add_sample("c", arr({0, 1}), arr({0, 1}));
    fake_fit(b, {"A", "μ", "σ"}, arr({2, 0.5, 0.0002}), 0.998765);
    fake_fit(c, {"A", "x0", "γ"}, arr({3, 1.5, 1}), 0.5);
    const auto t = batch.build_param_table();
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "A", "μ", "σ", "R²"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"a", "—", "—", "—", "—"}));
    EXPECT_EQ(t.rows[1],
              (std::vector<std::string>{"b", "2.0000", "0.5000", "2.000e-04", "0.9988"}));
    EXPECT_EQ(t.rows[2], (std::vector<std::string>{"c", "3.0000", "—", "—", "0.5000"}));
}

TEST_F(BatchTables, ChosenKeysScalesDerivedAndTextEntries) {
    auto& s = batch.add_sample("s1", arr({0, 1}), arr({0, 1}));
    fake_fit(
        s, {"I_p", "θ", "tc"}, arr({1.0, 0.1234, 0.002}), 0.99,
        {{"theta", 0.12345}, {"D", 3.0625e-7}, {"model", std::string("Lente Térmica (Shen)")}});
    s.r2.reset();  // a fit without R² shows a dash in the R² column
    const auto t = batch.build_param_table(
        std::vector<std::string>{"θ", "theta", "D", "FWHM", "model"}, true, {{"θ", 10.0}}, 3);
    EXPECT_EQ(t.headers,
              (std::vector<std::string>{"Amostra", "θ", "theta", "D", "FWHM", "model", "R²"}));
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"s1", "1.234", "0.123", "3.06e-07", "—",
                                                   "Lente Térmica (Shen)", "—"}));
    const auto no_r2 = batch.build_param_table(std::nullopt, false);
    EXPECT_EQ(no_r2.headers, (std::vector<std::string>{"Amostra", "I_p", "θ", "tc"}));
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

}  // namespace
}  // namespace vx

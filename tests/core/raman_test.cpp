// Raman deconvolution: seeds, shapes, labels, clamping, recovery of synthetic peaks and the
// band positions of real spectra.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>

#include "core/error.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;

Array lorentz(const Array& x, double A, double x0, double g) {
    return A * g * g / ((x - x0).square() + g * g);
}
Array gauss(const Array& x, double A, double mu, double s) {
    return A * (-(x - mu).square() / (2 * s * s)).exp();
}

TEST(RamanSeeds, FoundAndEvenlySpaced) {
    // One detected peak at 80 and n = 2: the evenly spaced 33 and 66 come first.
    Array y = Array::Zero(100);
    y[80] = 5;
    EXPECT_EQ(E::_raman_seeds(y, 2), (std::vector<Eigen::Index>{33, 66}));
    // Five detected peaks and n = 3: the three highest, in order of X.
    Array z = Array::Zero(100);
    z[10] = 3, z[30] = 9, z[50] = 4, z[70] = 8, z[90] = 7;
    EXPECT_EQ(E::_raman_seeds(z, 3), (std::vector<Eigen::Index>{30, 70, 90}));
    // Peaks closer than max(3, N/(3n)) samples: the lower one goes.
    Array w = Array::Zero(100);
    w[40] = 5, w[45] = 6, w[70] = 2;
    EXPECT_EQ(E::_raman_seeds(w, 2), (std::vector<Eigen::Index>{45, 70}));
    // A peak below 15 % of the range is not found; an even index can coincide with a found one.
    Array v = Array::Zero(100);
    v[33] = 10, v[60] = 1;
    EXPECT_EQ(E::_raman_seeds(v, 2), (std::vector<Eigen::Index>{33, 66}));
}

TEST(RamanDeconvolution, RecoversTwoLorentziansWithLabels) {
    const Array x = Array::LinSpaced(600, 950, 1080);
    const Array y = lorentz(x, 1523, 1001, 4.5) + lorentz(x, 800, 1030, 6);
    const auto r = E::raman_deconvolution(x, y, 2, "Lorentziano");
    ASSERT_EQ(r.params.size(), 6);
    EXPECT_NEAR(r.params[1], 1001, 1e-6);
    EXPECT_NEAR(r.params[4], 1030, 1e-6);
    EXPECT_NEAR(r.params[2], 4.5, 1e-6);
    EXPECT_GT(r.r2, 0.999999);
    ASSERT_EQ(r.labels.size(), 2u);
    EXPECT_EQ(r.labels[0], "Pico 1 [Lorentziano]\n  A=1523  x₀=1001  γ=4.5");
    EXPECT_EQ(r.labels[1], "Pico 2 [Lorentziano]\n  A=800  x₀=1030  γ=6");
    ASSERT_EQ(r.components.size(), 2u);
    EXPECT_LT((r.components[0] + r.components[1] - r.total).abs().maxCoeff(), 1e-9);
    EXPECT_LT((r.total - y).abs().maxCoeff(), 1e-4);
}

TEST(RamanDeconvolution, ShapesAndPeakCounts) {
    const Array x = Array::LinSpaced(400, 0, 100);
    const Array y = gauss(x, 10, 30, 3) + gauss(x, 6, 60, 5) + gauss(x, 4, 80, 2);
    const auto g = E::raman_deconvolution(x, y, 3.7, "Gaussiano");  // integer part: 3
    ASSERT_EQ(g.params.size(), 9);
    EXPECT_NEAR(g.params[1], 30, 1e-5);
    EXPECT_NEAR(g.params[4], 60, 1e-5);
    EXPECT_NEAR(g.params[7], 80, 1e-5);
    EXPECT_NEAR(std::fabs(g.params[8]), 2, 1e-5);
    EXPECT_EQ(g.labels[2].substr(0, g.labels[2].find('\n')), "Pico 3 [Gaussiano]");
    EXPECT_NE(g.labels[0].find("  μ=30  σ=3"), std::string::npos) << g.labels[0];

    const auto pv = E::raman_deconvolution(x, y, 2, "Pseudo-Voigt");
    ASSERT_EQ(pv.params.size(), 10);
    const auto& l = pv.labels[1];
    const std::string second = l.substr(l.find('\n') + 1);
    EXPECT_EQ(second.rfind("  A=", 0), 0u);
    EXPECT_EQ(std::count(second.begin(), second.end(), '='), 5);
    EXPECT_NE(second.find("  η="), std::string::npos);
    for (int j = 0; j < 2; ++j) {
        EXPECT_GE(pv.params[j * 5 + 4], 0.0);
        EXPECT_LE(pv.params[j * 5 + 4], 1.0);
    }

    // Any other shape name is fitted as Lorentzian and labelled with the name asked for.
    const auto other = E::raman_deconvolution(x, y, 1, "Voigt");
    ASSERT_EQ(other.params.size(), 3);
    EXPECT_EQ(other.labels[0].rfind("Pico 1 [Voigt]\n  A=", 0), 0u);
    EXPECT_NE(other.labels[0].find("γ="), std::string::npos);

    struct Count {
        double asked;
        size_t peaks;
    };
    for (const Count c : {Count{0, 1}, Count{-4, 1}, Count{12, 8}, Count{8, 8}}) {
        const auto r = E::raman_deconvolution(x, y, c.asked);
        EXPECT_EQ(r.components.size(), c.peaks) << c.asked;
        EXPECT_EQ(r.params.size(), static_cast<Eigen::Index>(3 * c.peaks));
    }
}

// Eight pseudo-Voigt bands across a wide spectrum, with noise: the derivatives of each band
// vanish far from it (down to subnormal numbers over whole blocks of samples), which must not
// stall the bounded fit. scipy's least_squares (trf) from the same start reaches R² 0.998701
// with every centre within 0.01 (band 5 becomes a narrow spike on its Lorentzian there too).
TEST(RamanDeconvolution, EightPseudoVoigtBandsOnAWideSpectrum) {
    const double bands[8][5] = {
        // A, x0, sigma, gamma, eta
        {900, 250, 9, 7, 0.3},   {400, 420, 14, 10, 0.6}, {1200, 600, 6, 5, 0.5},
        {300, 780, 20, 15, 0.2}, {700, 1000, 8, 9, 0.7},  {500, 1180, 11, 8, 0.4},
        {1000, 1400, 7, 6, 0.5}, {250, 1620, 16, 12, 0.8},
    };
    const int n = 2000;
    const Array x = Array::LinSpaced(n, 100, 1800);
    Array y = Array::Zero(n);
    for (const auto& b : bands) {
        const Array d2 = (x - b[1]).square();
        y += b[0] * (b[4] * b[3] * b[3] / (d2 + b[3] * b[3]) +
                     (1 - b[4]) * (-d2 / (2 * b[2] * b[2])).exp());
    }
    for (int i = 0; i < n; ++i) y[i] += 10.0 * std::sin(12.9898 * i) * std::cos(4.1414 * i);
    const auto r = E::raman_deconvolution(x, y, 8, "Pseudo-Voigt");
    EXPECT_GT(r.r2, 0.9987);
    ASSERT_EQ(r.params.size(), 40);
    for (int j = 0; j < 8; ++j) EXPECT_NEAR(r.params[5 * j + 1], bands[j][1], 0.05) << "band " << j + 1;
}

TEST(RamanDeconvolution, Failures) {
    try {
        E::raman_deconvolution(Array(), Array());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Deconvolução falhou: ", 0), 0u);
    }
    // Fewer samples than parameters: both fits fail.
    Array x(4), y(4);
    x << 0, 1, 2, 3;
    y << 0, 1, 0, 1;
    try {
        E::raman_deconvolution(x, y, 3);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Deconvolução falhou: ", 0), 0u) << e.what();
    }
}

// Real spectra: every visible band of the window has a fitted centre within 3 cm⁻¹.
struct Band {
    const char* file;
    double lo, hi;
    int n;
    const char* shape;
    std::vector<double> centres;
};

TEST(RamanDeconvolution, RealSpectraBands) {
    const std::string dir = std::string(VX_SHARED_DATA) + "/raman/";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared Raman spectra";
    const Band bands[] = {
        {"Quartz__R040031__Raman__532__0__unoriented__Raman_Data_Processed__26343.txt",
         420,
         510,
         1,
         "Lorentziano",
         {464}},
        {"Forsterite__R040018__Raman__532__0__unoriented__Raman_Data_Processed__26073.txt",
         780,
         900,
         2,
         "Lorentziano",
         {823, 855}},
        {"Diopside__R040009__Raman__532__0__unoriented__Raman_Data_Processed__26214.txt",
         300,
         420,
         4,
         "Pseudo-Voigt",
         {324, 357, 390}},
        {"polystyrene.txt", 985, 1045, 2, "Lorentziano", {1001, 1031}},
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(b.file);
        const DataTable t = E::read_data_file(dir + b.file);
        const Array& x0 = t.column(0);
        const Array& y0 = t.column(1);
        std::vector<Eigen::Index> idx;
        for (Eigen::Index i = 0; i < x0.size(); ++i)
            if (x0[i] >= b.lo && x0[i] <= b.hi) idx.push_back(i);
        std::sort(idx.begin(), idx.end(), [&](auto a, auto c) { return x0[a] < x0[c]; });
        Array x(static_cast<Eigen::Index>(idx.size())), y(x.size());
        for (size_t i = 0; i < idx.size(); ++i) x[i] = x0[idx[i]], y[i] = y0[idx[i]];
        const auto r = E::raman_deconvolution(x, y, b.n, b.shape);
        const int k = std::string(b.shape) == "Pseudo-Voigt" ? 5 : 3;
        std::vector<double> centres;
        for (int j = 0; j < b.n; ++j) centres.push_back(r.params[j * k + 1]);
        std::sort(centres.begin(), centres.end());
        for (double c : b.centres) {
            double nearest = 1e300;
            for (double f : centres) nearest = std::min(nearest, std::fabs(f - c));
            EXPECT_LT(nearest, 3.0) << "band " << c;
        }
        EXPECT_GT(r.r2, 0.9);
        std::printf("[ raman ] %-12.12s %s n=%d R²=%.6f centres", b.file, b.shape, b.n, r.r2);
        for (double c : centres) std::printf(" %.2f", c);
        std::printf("\n");
    }
}

}  // namespace
}  // namespace vx

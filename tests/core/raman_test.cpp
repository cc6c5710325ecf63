// Raman deconvolution: seeds, physical results, recovery of synthetic bands of known position,
// width and area on backgrounds with noise (within their standard errors), the fitting range,
// the cap, cancellation, labels, and the bands of real spectra.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "base/error.h"
#include "core/experimental/raman_internal.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;

// Normal deviates from a fixed 64-bit LCG (Box–Muller), so every run sees the same noise.
struct Noise {
    std::uint64_t state;
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1.0p-53;
    }
    double operator()() {
        return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
    }
};

// A band of known centre, FWHM and area; eta is the Lorentzian fraction of a pseudo-Voigt
// whose two parts share the FWHM (1 for a Lorentzian, 0 for a Gaussian).
struct TrueBand {
    double centre, fwhm, area, eta;
};

double band_at(const TrueBand& b, double x) {
    const double g = 0.5 * b.fwhm, s = b.fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    const double A = b.area / (b.eta * M_PI * g + (1.0 - b.eta) * std::sqrt(2.0 * M_PI) * s);
    const double d = x - b.centre;
    return A * (b.eta * g * g / (d * d + g * g) + (1.0 - b.eta) * std::exp(-0.5 * d * d / (s * s)));
}

struct Spectrum {
    Array x, y;
};

// Bands on a background c0 + c1·t + c2·t² (t from -1 to 1 across the spectrum), with noise.
Spectrum synth(int n, double lo, double hi, const std::vector<TrueBand>& bands,
               std::array<double, 3> bg, double noise, std::uint64_t seed) {
    Spectrum s{Array::LinSpaced(n, lo, hi), Array(n)};
    Noise rnd{seed};
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * (s.x[i] - lo) / (hi - lo) - 1.0;
        double v = bg[0] + bg[1] * t + bg[2] * t * t + noise * rnd();
        for (const TrueBand& b : bands) v += band_at(b, s.x[i]);
        s.y[i] = v;
    }
    return s;
}

int params_per_peak(const std::string& shape) {
    return shape == "Pseudo-Voigt" ? 5 : 3;
}

// Every parameter physical: A ≥ 0, widths positive, 0 ≤ η ≤ 1, centres inside the fitted
// range; standard errors and curves finite.
void expect_physical(const DeconvolutionResult& r, const std::string& shape) {
    const int k = params_per_peak(shape);
    ASSERT_EQ(r.params.size() % k, 0);
    ASSERT_TRUE(r.params.allFinite());
    ASSERT_TRUE(r.total.allFinite());
    const double lo = r.x[0], hi = r.x[r.x.size() - 1];
    for (Eigen::Index j = 0; j < r.params.size() / k; ++j) {
        const double* q = r.params.data() + j * k;
        EXPECT_GE(q[0], 0.0) << "peak " << j + 1;
        EXPECT_GE(q[1], lo) << "peak " << j + 1;
        EXPECT_LE(q[1], hi) << "peak " << j + 1;
        EXPECT_GT(q[2], 0.0) << "peak " << j + 1;
        if (k == 5) {
            EXPECT_GT(q[3], 0.0);
            EXPECT_GE(q[4], 0.0);
            EXPECT_LE(q[4], 1.0);
        }
        EXPECT_GT(r.bands[j].fwhm, 0.0);
        EXPECT_GE(r.bands[j].area, 0.0);
    }
}

TEST(RamanSeeds, ProminentBandsWithTheirOwnWidths) {
    // Three bands of very different widths on a rising background, and noise; a small bump of
    // one noise sample next to the strongest band must not become a seed of its own.
    const std::vector<TrueBand> truth = {{300, 6, 4000, 1}, {420, 30, 9000, 1}, {520, 12, 2500, 1}};
    const Spectrum s = synth(1200, 200, 700, truth, {500, 300, 0}, 4.0, 11);
    const auto seeds = E::_raman_seeds(s.x, s.y, 8);
    ASSERT_EQ(seeds.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(seeds[j].centre, truth[j].centre, 0.5);
        EXPECT_NEAR(seeds[j].fwhm, truth[j].fwhm, 0.2 * truth[j].fwhm);
        EXPECT_NEAR(seeds[j].height, band_at(truth[j], truth[j].centre),
                    0.15 * band_at(truth[j], truth[j].centre));
    }
    // Asked for two: the two most prominent, in order of X.
    const auto two = E::_raman_seeds(s.x, s.y, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0].centre, 300, 0.5);
    EXPECT_NEAR(two[1].centre, 420, 0.5);
}

// The envelope against the iteration written out plainly (least squares on the whole basis,
// lower the samples above the curve, again): for every background order, on sample counts that
// do and do not fill whole packs.
TEST(RamanSeeds, LowerEnvelopeIsTheIterationWrittenOut) {
    auto reference = [](const Eigen::MatrixXd& B, const Array& y, double resolution) {
        Eigen::VectorXd w = y.matrix();
        auto fit = [&] { return Eigen::VectorXd(B.colPivHouseholderQr().solve(w)); };
        Eigen::VectorXd c = fit();
        const double tolerance = std::max(1e-6 * (y.maxCoeff() - y.minCoeff()), resolution);
        for (int it = 0; it < 100; ++it) {
            const Eigen::VectorXd curve = B * c;
            if ((curve.array() >= w.array()).all()) break;
            w = w.cwiseMin(curve);
            const Eigen::VectorXd next = fit();
            const double moved = (B * (next - c)).cwiseAbs().maxCoeff();
            c = next;
            if (moved < tolerance) break;
        }
        return c;
    };
    const std::vector<TrueBand> bands = {{300, 8, 5000, 1}, {480, 20, 9000, 0.5}};
    for (int n : {7, 403, 1200}) {
        for (int order = 0; order <= 3; ++order) {
            for (double resolution : {0.0, 0.3}) {
                SCOPED_TRACE(fmt::format("{} samples, order {}, to {}", n, order, resolution));
                const Spectrum s = synth(n, 200, 700, bands, {400, 150, -60}, 3.0, 5 + n);
                const Eigen::MatrixXd B = raman_detail::legendre_basis(s.x, order);
                const Eigen::VectorXd got = raman_detail::lower_envelope(B, s.y, resolution);
                const Eigen::VectorXd want = reference(B, s.y, resolution);
                ASSERT_EQ(got.size(), order + 1);
                EXPECT_LE((B * (got - want)).cwiseAbs().maxCoeff(),
                          1e-9 * (s.y.maxCoeff() - s.y.minCoeff()));
            }
        }
    }
    // To the resolution the deconvolution asks, the bands are cut off and the line stays within
    // the noise of the true background (0.63σ here), where a hundred passes sink it 1.8σ below.
    const double sigma = 4.0;
    const std::vector<TrueBand> three = {
        {420, 14, M_PI * 900 * 7, 1}, {760, 22, M_PI * 500 * 11, 1}, {1010, 10, M_PI * 700 * 5, 1}};
    const Spectrum s = synth(1200, 200, 1400, three, {500, 300, 0}, sigma, 1221);
    const Eigen::MatrixXd B = raman_detail::legendre_basis(s.x, 1);
    const Array truth = 500 + 300 * (2.0 * (s.x - 200) / 1200 - 1.0);
    auto worst = [&](double resolution) {
        const Eigen::VectorXd c = raman_detail::lower_envelope(B, s.y, resolution);
        return ((B * c).array() - truth).abs().maxCoeff();
    };
    const double used = raman_detail::envelope_resolution(raman_detail::noise_sigma(s.y));
    EXPECT_NEAR(used, 0.1 * sigma, 0.02 * sigma);
    EXPECT_LT(worst(used), 0.75 * sigma);
    EXPECT_GT(worst(0.0), 2.0 * worst(used));
    EXPECT_THROW(raman_detail::lower_envelope(Eigen::MatrixXd::Ones(10, 5), Array::Ones(10)),
                 Error);
}

// Synthetic spectra × shapes × peak counts: each band's centre, FWHM, height and area recovered
// within four of their standard errors (about a hundred comparisons: three would be passed by
// chance by one or two of them), errors that are themselves small, by a converged, physical fit
// far from its cap.
TEST(RamanDeconvolution, RecoversKnownBandsWithinTheirStandardErrors) {
    struct Case {
        const char* name;
        std::string shape;
        int baseline_order;
        std::vector<TrueBand> bands;
        std::array<double, 3> bg;
        int n = 2000;
        double noise = 5.0;
    };
    const Case cases[] = {
        {"one line, flat", "Lorentziano", -1, {{1001, 4.0, 3000, 1}}, {0, 0, 0}, 400, 3.0},
        {"overlapping pair, slope",
         "Lorentziano",
         1,
         {{823, 9, 60000, 1}, {838, 12, 30000, 1}},
         {800, 250, 0},
         1500},
        {"three Gaussians, curved",
         "Gaussiano",
         2,
         {{330, 14, 30000, 0}, {352, 10, 12000, 0}, {400, 20, 40000, 0}},
         {1500, -400, 600}},
        {"three pseudo-Voigt, slope",
         "Pseudo-Voigt",
         1,
         {{1340, 80, 120000, 0.6}, {1450, 40, 30000, 0.6}, {1590, 60, 150000, 0.6}},
         {1200, 800, 0},
         3000},
        {"eight pseudo-Voigt, curved",
         "Pseudo-Voigt",
         2,
         {{150, 8, 12000, 0.5},
          {230, 10, 8000, 0.5},
          {323, 11, 40000, 0.5},
          {357, 15, 15000, 0.5},
          {390, 11, 35000, 0.5},
          {665, 13, 50000, 0.5},
          {855, 11, 6000, 0.5},
          {1012, 10, 65000, 0.5}},
         {300, 200, 150},
         5000},
        {"five Lorentzians, curved",
         "Lorentziano",
         2,
         {{620, 8, 6000, 1},
          {795, 30, 15000, 1},
          {1001, 7, 40000, 1},
          {1031, 10, 12000, 1},
          {1155, 8, 3000, 1}},
         {2000, 500, -300},
         2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double lo = c.bands.front().centre - 100, hi = c.bands.back().centre + 100;
        const Spectrum s = synth(c.n, lo, hi, c.bands, c.bg, c.noise, 2024);
        RamanOptions o;
        o.baseline_order = c.baseline_order;
        const auto r =
            E::raman_deconvolution(s.x, s.y, static_cast<double>(c.bands.size()), c.shape, o);
        expect_physical(r, c.shape);
        EXPECT_TRUE(r.converged);
        EXPECT_LT(r.evaluations, 2000);
        ASSERT_EQ(r.bands.size(), c.bands.size());
        for (std::size_t j = 0; j < c.bands.size(); ++j) {
            SCOPED_TRACE(fmt::format("band at {}", c.bands[j].centre));
            const TrueBand& t = c.bands[j];
            const RamanBand& f = r.bands[j];
            EXPECT_LT(f.centre_se, 0.05 * t.fwhm);
            EXPECT_LT(f.fwhm_se, 0.1 * t.fwhm);
            EXPECT_LT(f.area_se, 0.1 * t.area);
            EXPECT_NEAR(f.centre, t.centre, 4 * f.centre_se);
            EXPECT_NEAR(f.fwhm, t.fwhm, 4 * f.fwhm_se);
            EXPECT_NEAR(f.area, t.area, 4 * f.area_se);
            EXPECT_NEAR(f.height, band_at(t, t.centre), 4 * f.height_se);
        }
        // The fitted background follows the true one within the noise.
        const Array t = 2.0 * (r.x - lo) / (hi - lo) - 1.0;
        const Array bg = c.bg[0] + c.bg[1] * t + c.bg[2] * t * t;
        EXPECT_LT((r.baseline - bg).abs().maxCoeff(), c.baseline_order < 0 ? 1e-12 : 4 * c.noise);
    }
}

// More peaks asked for than the spectrum shows: every band is still found, the extra peaks go
// where the residual was, all stay physical, and the fit is never worse than with fewer peaks.
TEST(RamanDeconvolution, ExtraPeaksGoWhereTheResidualIs) {
    const std::vector<TrueBand> truth = {{300, 8, 9000, 1}, {450, 12, 8000, 1}, {620, 6, 2000, 1}};
    const Spectrum s = synth(500, 200, 700, truth, {0, 0, 0}, 3.0, 7);
    for (const std::string shape : {"Lorentziano", "Gaussiano", "Pseudo-Voigt"}) {
        SCOPED_TRACE(shape);
        double previous = -1;
        for (int n : {1, 3, 5, 8}) {
            SCOPED_TRACE(n);
            const auto r = E::raman_deconvolution(s.x, s.y, n, shape);
            expect_physical(r, shape);
            EXPECT_EQ(r.components.size(), static_cast<std::size_t>(n));
            EXPECT_GE(r.r2, previous - 1e-9);
            previous = r.r2;
            if (n >= 3) {
                const int k = params_per_peak(shape);
                for (const TrueBand& t : truth) {
                    double nearest = 1e300;
                    for (int j = 0; j < n; ++j)
                        if (r.params[j * k] > 0.2 * band_at(t, t.centre))
                            nearest = std::min(nearest, std::abs(r.params[j * k + 1] - t.centre));
                    EXPECT_LT(nearest, 1.0) << "band " << t.centre;
                }
            }
        }
        EXPECT_GT(previous, shape == "Lorentziano" ? 0.998 : 0.99);
    }
}

// Spectra that no sum of positive peaks describes still give physical parameters (no unbounded
// retry): dips, a step, pure noise, a constant; with a short cap, so that fits stopped at it are
// among them.
TEST(RamanDeconvolution, PhysicalOnSpectraWithoutPeaks) {
    const Array x = Array::LinSpaced(120, 0, 300);
    Noise rnd{5};
    Array noise(120);
    for (auto& v : noise) v = rnd();
    const std::pair<const char*, Array> spectra[] = {
        {"dips", 100.0 - 80.0 / (1.0 + ((x - 150) / 10).square())},
        {"step", (x > 150).cast<double>() * 50.0},
        {"noise", noise},
        {"constant", Array::Constant(120, 7.0)},
    };
    for (const auto& [name, y] : spectra) {
        for (const std::string shape : {"Lorentziano", "Gaussiano", "Pseudo-Voigt"}) {
            for (int n : {1, 8}) {
                SCOPED_TRACE(fmt::format("{} {} {}", name, shape, n));
                RamanOptions o;
                o.max_evaluations = 100;
                const auto r = E::raman_deconvolution(x, y, n, shape, o);
                expect_physical(r, shape);
                EXPECT_EQ(r.components.size(), static_cast<std::size_t>(n));
            }
        }
    }
}

// The range limits the samples fitted; a capped fit returns its best bounded point marked as not
// converged; a cancelled one throws Cancelled.
TEST(RamanDeconvolution, RangeCapAndCancel) {
    const std::vector<TrueBand> truth = {{300, 8, 9000, 1}, {450, 12, 8000, 1}, {620, 6, 2000, 1}};
    const Spectrum s = synth(1000, 200, 700, truth, {100, 20, 0}, 3.0, 3);
    RamanOptions o;
    o.x_min = 500;  // reversed ends are taken in order
    o.x_max = 400;
    o.baseline_order = 0;
    const auto r = E::raman_deconvolution(s.x, s.y, 1, "Lorentziano", o);
    EXPECT_GE(r.x.minCoeff(), 400);
    EXPECT_LE(r.x.maxCoeff(), 500);
    EXPECT_EQ(r.x.size(), r.total.size());
    EXPECT_NEAR(r.params[1], 450, 0.1);
    EXPECT_NEAR(r.baseline_params[0], 100, 5);

    o.x_min = 800;
    o.x_max = 900;
    try {
        E::raman_deconvolution(s.x, s.y, 1, "Lorentziano", o);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Deconvolução falhou: nenhum ponto no intervalo X.");
    }

    RamanOptions capped;
    capped.max_evaluations = 3;
    const auto c = E::raman_deconvolution(s.x, s.y, 5, "Pseudo-Voigt", capped);
    EXPECT_FALSE(c.converged);
    expect_physical(c, "Pseudo-Voigt");
    const auto full = E::raman_deconvolution(s.x, s.y, 5, "Pseudo-Voigt");
    EXPECT_TRUE(full.converged);
    EXPECT_GT(full.r2, c.r2);

    Progress p;
    p.cancel();
    EXPECT_THROW(E::raman_deconvolution(s.x, s.y, 3, "Lorentziano", {}, &p), Cancelled);
    // Reports count the peaks fitted.
    Progress q;
    std::vector<long long> steps;
    q.on_step = [&](long long done, long long total, const std::string&) {
        steps.push_back(done);
        EXPECT_EQ(total, 5);
    };
    E::raman_deconvolution(s.x, s.y, 5, "Lorentziano", {}, &q);
    EXPECT_EQ(steps.back(), 5);
}

// A parameter the fit holds on a bound reports the bound itself (not the solver's last step just
// inside it, such as η = 2.956e-39) and is marked as every fit marks one, in the box's lines and
// in its band's row: a pseudo-Voigt's η on a pure Lorentzian (1) or a pure Gaussian (0), the
// amplitude of a peak fitted to a dip (0); a mixed band leaves none; a fit stopped at its cap
// says so.
TEST(RamanDeconvolution, ParametersOnABoundReportTheBound) {
    struct Case {
        const char* name;
        double eta, sign;  // the band's Lorentzian fraction; -1 for a dip
        int max_evaluations;
        int parameter;  // index among A, x₀, σ, γ, η expected on a bound (-1 for none)
        double bound;
        const char* line;  // expected warning lines, joined by '|' ("" for any)
    };
    const Case cases[] = {
        {"Lorentzian", 1.0, 1, 0, 4, 1.0, "⚠ Pico 1 η no limite (1)"},
        {"Gaussian", 0.0, 1, 0, 4, 0.0, "⚠ Pico 1 η no limite (0)"},
        {"mixed", 0.5, 1, 0, -1, 0, ""},
        {"dip", 0.5, -1, 0, 0, 0.0, ""},
        {"capped", 0.5, 1, 3, -1, 0, "Não convergiu: melhor ponto no limite de avaliações"},
    };
    const char* names[] = {"A", "x₀", "σ", "γ", "η"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Noiseless: where a pure shape's η is best at its bound, noise could not move it off.
        Spectrum s = synth(800, 900, 1100, {{1000, 12, 20000, c.eta}}, {0, 0, 0}, 0.0, 17);
        if (c.sign < 0) s.y = -s.y;
        RamanOptions o;
        o.max_evaluations = c.max_evaluations;
        const auto r = E::raman_deconvolution(s.x, s.y, 1, "Pseudo-Voigt", o);
        expect_physical(r, "Pseudo-Voigt");
        std::string joined;
        for (const std::string& w : r.warnings) joined += (joined.empty() ? "" : "|") + w;
        const std::string row = r.band_table.substr(r.band_table.find('\n') + 1);
        if (c.parameter < 0) {
            EXPECT_TRUE(r.at_bound.empty()) << r.at_bound.front().parameter;
            EXPECT_EQ(joined, c.line);
            EXPECT_EQ(row.find("⚠"), std::string::npos) << row;
            continue;
        }
        const std::string name = c.parameter == 4 ? "η" : names[c.parameter];
        const auto hit = std::find_if(r.at_bound.begin(), r.at_bound.end(),
                                      [&](const RamanBoundHit& h) { return h.parameter == name; });
        ASSERT_NE(hit, r.at_bound.end()) << joined;
        EXPECT_EQ(hit->peak, 0);
        EXPECT_EQ(hit->bound, c.bound);
        EXPECT_EQ(hit->upper, c.bound == 1.0);
        EXPECT_NEAR(hit->value, c.bound, 1e-6);
        // The bound exactly, in the parameters, the label and the band's row.
        EXPECT_EQ(r.params[c.parameter], c.bound);
        EXPECT_NE(r.labels[0].find(fmt::format("  {}={:g}", name, c.bound)), std::string::npos)
            << r.labels[0];
        const std::string mark = fmt::format("⚠ {} no limite ({:g})", name, c.bound);
        EXPECT_NE(row.find(mark), std::string::npos) << row;
        if (*c.line) {
            EXPECT_EQ(joined, c.line);
        } else {
            EXPECT_NE(joined.find(fmt::format("⚠ Pico 1 {} no limite ({:g})", name, c.bound)),
                      std::string::npos)
                << joined;
        }
    }
}

TEST(RamanDeconvolution, LabelsAndBandTable) {
    const Array x = Array::LinSpaced(600, 950, 1080);
    const Array y = 1523 * 4.5 * 4.5 / ((x - 1001).square() + 4.5 * 4.5) +
                    800 * 36 / ((x - 1030).square() + 36);
    const auto r = E::raman_deconvolution(x, y, 2, "Lorentziano");
    ASSERT_EQ(r.params.size(), 6);
    EXPECT_NEAR(r.params[1], 1001, 1e-6);
    EXPECT_NEAR(r.params[4], 1030, 1e-6);
    EXPECT_GT(r.r2, 0.999999);
    EXPECT_EQ(r.labels[0], "Pico 1 [Lorentziano]\n  A=1523  x₀=1001  γ=4.5");
    EXPECT_EQ(r.labels[1], "Pico 2 [Lorentziano]\n  A=800  x₀=1030  γ=6");
    EXPECT_LT((r.components[0] + r.components[1] - r.total).abs().maxCoeff(), 1e-9);
    // FWHM 2γ and area πAγ of a Lorentzian; exact data leave errors at rounding level.
    EXPECT_NEAR(r.bands[0].fwhm, 9.0, 1e-6);
    EXPECT_NEAR(r.bands[0].area, M_PI * 1523 * 4.5, 1e-3);
    EXPECT_LT(r.bands[0].area_se, 1e-3);
    const std::string& t = r.band_table;
    // A header and one line per band, in columns: every line as wide as the others.
    EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 2);
    std::vector<std::size_t> widths;
    std::size_t from = 0;
    for (std::size_t to; from <= t.size(); from = to + 1) {
        to = std::min(t.find('\n', from), t.size());
        const std::string line = t.substr(from, to - from);
        widths.push_back(static_cast<std::size_t>(
            std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; })));
    }
    EXPECT_EQ(widths, std::vector<std::size_t>(3, widths[0])) << t;
    std::string header = t.substr(0, t.find('\n'));
    header.erase(std::unique(header.begin(), header.end(),
                             [](char a, char b) { return a == ' ' && b == ' '; }),
                 header.end());
    EXPECT_EQ(header, "Pico Centro FWHM Altura Área");
    EXPECT_NE(t.find("\n   2  1030.0000±0.0000"), std::string::npos) << t;

    // Other shapes: their parameter names, five pairs for the pseudo-Voigt, and any other name
    // fitted as a Lorentzian under the name asked for.
    const auto g = E::raman_deconvolution(x, y, 3.7, "Gaussiano");
    EXPECT_EQ(g.params.size(), 9);
    EXPECT_EQ(g.labels[2].substr(0, g.labels[2].find('\n')), "Pico 3 [Gaussiano]");
    EXPECT_NE(g.labels[0].find("  μ="), std::string::npos);
    const auto pv = E::raman_deconvolution(x, y, 2, "Pseudo-Voigt");
    const std::string second = pv.labels[1].substr(pv.labels[1].find('\n') + 1);
    EXPECT_EQ(second.rfind("  A=", 0), 0u);
    EXPECT_EQ(std::count(second.begin(), second.end(), '='), 5);
    const auto other = E::raman_deconvolution(x, y, 1, "Voigt");
    ASSERT_EQ(other.params.size(), 3);
    EXPECT_EQ(other.labels[0].rfind("Pico 1 [Voigt]\n  A=", 0), 0u);
    for (const auto& [asked, peaks] : {std::pair{0.0, 1}, {-4.0, 1}, {12.0, 8}}) {
        const auto c = E::raman_deconvolution(x, y, asked);
        EXPECT_EQ(c.components.size(), static_cast<std::size_t>(peaks)) << asked;
    }
}

TEST(RamanDeconvolution, Failures) {
    const auto message = [](const Array& x, const Array& y, double n) {
        try {
            E::raman_deconvolution(x, y, n);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message(Array(), Array(), 1), "Deconvolução falhou: espectro vazio.");
    Array x(4), y(4);
    x << 0, 1, 2, 3;
    y << 0, 1, 0, 1;
    EXPECT_EQ(message(x, y, 3), "Deconvolução falhou: 4 pontos não bastam para 9 parâmetros.");
    EXPECT_EQ(message(x, Array(3), 1), "Deconvolução falhou: colunas de tamanhos diferentes.");
    // Non-finite samples are left out, not fitted.
    Array xs = Array::LinSpaced(200, 0, 100), ys = 50.0 / (1.0 + ((xs - 40) / 3).square());
    ys[10] = std::nan("");
    const auto r = E::raman_deconvolution(xs, ys, 1);
    EXPECT_EQ(r.x.size(), 199);
    EXPECT_NEAR(r.params[1], 40, 1e-6);
}

// Real spectra: the bands a spectroscopist reads off the plot, each matched within 2 cm⁻¹ by a
// fitted centre, with R² ≥ 0.98 and every parameter physical.
TEST(RamanDeconvolution, RealSpectraBands) {
    const char* env = std::getenv("VX_SHARED_DATA");
    const std::string dir = std::string(env ? env : VX_SHARED_DATA) + "/raman/";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared Raman spectra";
    struct Band {
        const char* file;
        double lo, hi;
        int n;
        const char* shape;
        int baseline_order;
        std::vector<double> maxima;  // visible maxima of the data
    };
    const char* quartz =
        "Quartz__R040031__Raman__532__0__unoriented__Raman_Data_Processed__26343.txt";
    const char* forsterite =
        "Forsterite__R040018__Raman__532__0__unoriented__Raman_Data_Processed__26073.txt";
    const char* diopside =
        "Diopside__R040009__Raman__532__0__unoriented__Raman_Data_Processed__26214.txt";
    const Band bands[] = {
        {quartz, 100, 550, 5, "Lorentziano", -1, {127.6, 204.3, 264.1, 354.7, 463.7}},
        {forsterite, 780, 1000, 5, "Pseudo-Voigt", 0, {822.8, 854.7, 918.8, 958.8}},
        {diopside, 290, 420, 4, "Pseudo-Voigt", 0, {323.9, 357.1, 390.4}},
        {diopside, 120, 1100, 8, "Pseudo-Voigt", 1, {139.2, 323.9, 390.4, 665.7, 1012.8}},
        {"polystyrene.txt", 950, 1060, 2, "Lorentziano", 1, {1001.1, 1031.1}},
    };
    for (const auto& b : bands) {
        SCOPED_TRACE(fmt::format("{} {}–{} {} × {}", b.file, b.lo, b.hi, b.n, b.shape));
        const DataTable t = E::read_data_file(dir + b.file);
        RamanOptions o;
        o.x_min = b.lo;
        o.x_max = b.hi;
        o.baseline_order = b.baseline_order;
        const auto r = E::raman_deconvolution(t.column(0), t.column(1), b.n, b.shape, o);
        expect_physical(r, b.shape);
        EXPECT_TRUE(r.converged);
        EXPECT_GE(r.r2, 0.98);
        for (double c : b.maxima) {
            double nearest = 1e300;
            for (const RamanBand& f : r.bands) nearest = std::min(nearest, std::abs(f.centre - c));
            EXPECT_LT(nearest, 2.0) << "band " << c;
        }
    }
}

}  // namespace
}  // namespace vx

// Thermal-lens averaging: several files point by point, cycles inside one recording, the mean
// falling edge.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "base/error.h"
#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "thermal_synth.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
namespace fs = std::filesystem;

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(TlIntra, SineOfPeriod50) {
    const Array x = Array::LinSpaced(500, 0, 499);
    const Array y = (2 * M_PI * x / 50).sin();
    const auto all = E::average_tl_intra(x, y);
    EXPECT_NEAR(all.period, 50.0, 1e-3);
    EXPECT_EQ(all.n_cycles, 9);  // 499/50: the last period is one step short
    // One cycle on the recording's own step: 0, 1, …, 49.
    ASSERT_EQ(all.t.size(), static_cast<Eigen::Index>(std::ceil(all.period)));
    EXPECT_EQ(all.t[0], 0.0);
    EXPECT_DOUBLE_EQ(all.t[49], 49.0);
    EXPECT_GE(all.mean.minCoeff(), 0.0);  // each cycle scaled to [0, 1]
    EXPECT_LE(all.mean.maxCoeff(), 1.0);
    EXPECT_LT(all.std.maxCoeff(), 1e-3);  // identical cycles, cut within 1e-3 of a step
    EXPECT_EQ(E::average_tl_intra(x, y, 3).n_cycles, 3);
    EXPECT_EQ(E::average_tl_intra(x, y, 20).n_cycles, 9);
    EXPECT_EQ(E::average_tl_intra(x, y, 0).n_cycles, 9);
    // One cycle: the spread is all zeros. Unnormalised, the mean is the sine itself.
    const auto one = E::average_tl_intra(x, y, 1, false);
    EXPECT_EQ(one.n_cycles, 1);
    EXPECT_TRUE((one.std == 0).all());
    EXPECT_NEAR(one.mean[10], std::sin(2 * M_PI * 10 / 50), 1e-4);  // t = 10
}

TEST(TlIntra, ChopperRecordingPeriodAndSpread) {
    // 15 cycles of 0.1 s sampled at 10 kHz with 1 % noise. (The search starts at a twentieth of
    // the recording, so it holds fewer than 20 cycles.) The shrinking overlap of the raw
    // autocorrelation pulls its peak a few samples short of the period of a sharp-edged signal.
    const auto c = testing::chopper(15, 0.1, 1e-4, 1.0, 0.2, 2e-3, 0.01);
    const auto avg = E::average_tl_intra(c.t, c.y);
    EXPECT_NEAR(avg.period, 0.1, 3e-4);
    EXPECT_EQ(avg.n_cycles, static_cast<int>(std::floor(c.t[c.t.size() - 1] / avg.period)));
    // The spread of normalised noisy cycles is of the order of the noise over the cycle range.
    const double range = 1.0 - std::pow(1 - 0.2 / (1 + 2 * 2e-3 / 0.05), 2);
    EXPECT_NEAR(avg.std.mean(), 0.01 / range, 0.5 * 0.01 / range);
}

// Short recordings, as a batch or a folder of files holds them (2,000–12,000 samples, 3–45
// cycles, both signs of θ, noise, drift, a start mid-cycle): the period within a small fraction
// of a sample, whichever way the search reads the similarity (on block means first for these
// lengths, or on the whole series).
TEST(TlIntra, PeriodOfShortRecordingsWithinAFractionOfASample) {
    struct Row {
        double period, dt, cycles, tc, theta, noise, drift, start, tol;  // tol in samples
    };
    const Row rows[] = {
        {0.05, 1e-4, 10, 4e-3, 0.1, 2e-3, 0, 0, 0.05},     // the batch's recordings
        {0.05, 1e-4, 8, 2e-3, 0.1, 1e-3, 0, 0.3, 0.05},    // the command line's, mid-cycle
        {0.1, 5e-5, 3, 2.4e-3, 0.085, 3e-3, 0, 0.6, 0.5},  // three cycles
        {0.02, 1e-4, 45, 1e-3, -0.2, 5e-3, 0.02, 0.1, 0.05},
        {1.0, 2e-3, 12, 20e-3, 0.3, 1e-2, 0.05, 0.8, 0.1},
        {0.04, 2e-5, 4, 0.5e-3, -0.05, 2e-3, 0.01, 0.45, 0.5},
    };
    for (const Row& w : rows) {
        testing::RecordingSpec s{w.period, w.dt, w.cycles, w.tc, w.theta};
        s.noise = w.noise;
        s.drift = w.drift;
        s.start = w.start;
        const auto r = testing::make_recording(s);
        const double T = E::detect_period(r.t, r.y);
        EXPECT_NEAR(T / w.dt, w.period / w.dt, w.tol)
            << "period " << w.period << ", " << r.t.size() << " samples";
    }
}

// The mean cycle and its spread against the plain computation: every cycle k cut at
// x₀ + start + k·T by linear interpolation on the recording's step, then the mean and the sample
// spread at each point. The rows reach the paths of long cycles (more points than one block of
// the cycle axis), unevenly sampled times, cycles scaled to [0, 1], and many cycles (groups of
// them merged).
TEST(TlIntra, CyclesAgreeWithTheDirectMean) {
    struct Row {
        int cycles;
        double period_steps, jitter;  // period in steps; times moved by up to ± jitter steps
        bool normalize;
        double start;  // in steps
    };
    for (const Row row : {Row{6, 5000.5, 0.0, false, 0.0}, Row{6, 5000.5, 0.3, false, 1234.25},
                          Row{5, 4100.0, 0.3, true, 77.5}, Row{600, 40.25, 0.0, false, 3.5},
                          Row{600, 40.25, 0.2, true, 0.0}}) {
        const auto n = static_cast<Eigen::Index>(row.cycles * row.period_steps) + 3;
        Array x(n), y(n);
        std::uint64_t state = 99;
        auto uniform = [&state] {  // 64-bit LCG, in [−0.5, 0.5)
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
        };
        for (Eigen::Index i = 0; i < n; ++i) {
            x[i] = static_cast<double>(i) + 2 * row.jitter * uniform();
            const double ph = 2 * M_PI * x[i] / row.period_steps;
            y[i] = 1.5 + std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.05 * uniform();
        }
        const auto avg = E::average_tl_intra(x, y, std::nullopt, row.normalize, row.start);
        ASSERT_NEAR(avg.period, row.period_steps, 0.05 * row.period_steps);
        const double T = avg.period, dt = (x[n - 1] - x[0]) / static_cast<double>(n - 1);
        const auto M = avg.t.size();
        ASSERT_EQ(M, static_cast<Eigen::Index>(std::ceil(T / dt - 1e-9)));
        auto at = [&](double t) {
            const auto j = std::clamp<Eigen::Index>(
                std::upper_bound(x.data(), x.data() + n, t) - x.data() - 1, 0, n - 2);
            return y[j] + (t - x[j]) / (x[j + 1] - x[j]) * (y[j + 1] - y[j]);
        };
        const auto cycles =
            static_cast<int>(std::floor((x[n - 1] - x[0] - std::fmod(row.start, T)) / T));
        ASSERT_EQ(avg.n_cycles, cycles);
        Eigen::ArrayXXd v(M, cycles);
        for (int k = 0; k < cycles; ++k) {
            for (Eigen::Index j = 0; j < M; ++j)
                v(j, k) = at(x[0] + std::fmod(row.start, T) + k * T + avg.t[j]);
            if (row.normalize)
                v.col(k) =
                    (v.col(k) - v.col(k).minCoeff()) / (v.col(k).maxCoeff() - v.col(k).minCoeff());
        }
        const Array mean = v.rowwise().mean();
        const Array sd = ((v.colwise() - mean).square().rowwise().sum() / (cycles - 1.0)).sqrt();
        EXPECT_LT((avg.mean - mean).abs().maxCoeff(), 1e-12)
            << row.cycles << " " << row.jitter << " " << row.normalize;
        EXPECT_LT((avg.std - sd).abs().maxCoeff(), 1e-9)
            << row.cycles << " " << row.jitter << " " << row.normalize;
    }
}

TEST(TlIntra, Failures) {
    const std::string no_period =
        "Não foi possível detectar períodos no sinal.\nVerifique se o sinal possui ciclos "
        "repetitivos.";
    const Array x = Array::LinSpaced(200, 0, 199);
    EXPECT_EQ(message_of([&] { E::average_tl_intra(x, Array::Constant(200, 3.0)); }), no_period);
    EXPECT_EQ(message_of([&] { E::average_tl_intra(x, x); }), no_period);  // a ramp
    EXPECT_EQ(message_of([&] { E::average_tl_intra(Array(), Array()); }), no_period);
    const Array y = (2 * M_PI * x / 50).sin();
    EXPECT_EQ(message_of([&] { E::average_tl_intra(x, y, -2); }),
              "Período detectado (50) maior que o sinal total.");
}

TEST(TlDecay, FormationEdgeFromTheSwitchingInstant) {
    // 12 cycles of 0.1 s at 0.1 ms; the excitation switches on at every multiple of 0.1 s.
    const auto c = testing::chopper(12, 0.1, 1e-4, 2.5, 0.2, 2e-3, 0.0);
    const auto d = E::average_tl_decay(c.t, c.y);
    EXPECT_NEAR(d.period, 0.1, 1e-4);
    EXPECT_EQ(d.edge, TlEdge::Falling);
    EXPECT_FALSE(d.from_reference);
    // The switching instant is found within a fraction of a sample (phase 0 ≡ 0.1 s).
    EXPECT_LT(std::min(d.switch_phase, d.period - d.switch_phase), 0.2e-4);
    // The level before the switching is the divisor (the lens is 0.7 % short of relaxed there).
    EXPECT_NEAR(d.level, 2.5, 0.01);
    // Times since the switching instant: the first sample within one step of it.
    EXPECT_GT(d.t[0], 0.0);
    EXPECT_LE(d.t[0], 1e-4 + 1e-9);
    EXPECT_NEAR(d.t[1] - d.t[0], 1e-4, 1e-9);
    EXPECT_NEAR(d.t[d.t.size() - 1], 0.05, 0.003);  // to the opposite edge
    const double floor = std::pow(1 - 0.2 / (1 + 2 * 2e-3 / 0.05), 2);
    EXPECT_NEAR(d.mean[d.mean.size() - 1], floor, 0.005);
    const auto fit = E::fit_thermal_lens_robust(d.t, d.mean, "Lente Térmica (Shen)");
    EXPECT_NEAR(fit.params[0], 1.0, 1e-3);
    EXPECT_NEAR(fit.params[1], 0.2, 3e-3);
    EXPECT_NEAR(fit.params[2], 2e-3, 6e-5);

    // The same recording read on the wrong edge fits the relaxation: the edge is the user's word.
    const auto r = E::average_tl_decay(c.t, c.y, std::nullopt, TlEdge::Rising);
    EXPECT_EQ(r.edge, TlEdge::Rising);
    EXPECT_NEAR(std::fmod(r.switch_phase, 0.1), 0.05, 1e-3);
    EXPECT_GT(r.mean[r.mean.size() - 1], 1.0);
}

TEST(TlDecay, ReferenceColumn) {
    Array r = Array::Zero(400);
    for (int i = 0; i < 400; ++i) r[i] = (i % 100) < 40 ? 5.0 : 0.0;
    EXPECT_TRUE(E::is_reference_column(r));
    EXPECT_FALSE(E::is_reference_column(Array::LinSpaced(400, 0, 1)));
    EXPECT_FALSE(E::is_reference_column(Array::Constant(400, 1.0)));
}

class TlFiles : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() / fmt::format("vx_tlfiles_{}", ::getpid());
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        const auto p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    }
};

TEST_F(TlFiles, EachPointOverTheFilesThatReachIt) {
    const auto a = write("a.txt", "2 20\n0 0\n1 10\n3 30\n");  // rows out of order
    const auto b = write("b.txt", "1 12\n2 22\n");             // shorter range: not extended
    const auto bad = write("c.txt", "nothing here\n");
    const auto far = write("e.txt", "10 1\n11 2\n");  // no sample inside the grid's range
    const std::string missing = (dir / "missing.txt").string();
    // The shorter file listed first does not cut the grid: it is the widest file's.
    const auto r = E::average_tl_files({bad, b, missing, a, far});
    EXPECT_EQ(r.n_files, 2);
    ASSERT_EQ(r.x_ref.size(), 4);
    EXPECT_TRUE((r.x_ref == Array::LinSpaced(4, 0, 3)).all());
    EXPECT_TRUE((r.count == (Eigen::ArrayXi(4) << 1, 2, 2, 1).finished()).all());
    EXPECT_TRUE(r.mean.isApprox((Array(4) << 0, 11, 21, 30).finished(), 1e-12));
    EXPECT_TRUE(r.std.isApprox((Array(4) << 0, 1, 1, 0).finished(), 1e-12));  // population
    ASSERT_EQ(r.short_files.size(), 1u);
    EXPECT_EQ(r.short_files[0].path, b);
    EXPECT_EQ(r.short_files[0].x_min, 1.0);
    EXPECT_EQ(r.short_files[0].x_max, 2.0);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{bad, missing, far}));
    const auto spans = r.spans();
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(std::make_tuple(spans[1].x0, spans[1].x1, spans[1].n), std::make_tuple(1.0, 2.0, 2));
    EXPECT_EQ(spans[2].n, 1);

    // Column positions: Y from the third column; a file lacking it is skipped.
    const auto c3 = write("d.txt", "0 1 5\n1 2 7\n");
    const auto r3 = E::average_tl_files({a, c3}, 0, 2);
    EXPECT_EQ(r3.n_files, 1);
    EXPECT_DOUBLE_EQ(r3.mean[1], 7);
    EXPECT_TRUE(r3.short_files.empty());
}

// Four noisy replicates of one transient, one of them stopped at 40 ms: beyond it the mean is
// that of the other three, never a line drawn through the short file's last two samples.
TEST_F(TlFiles, ShortReplicateAddsNoInventedPoints) {
    auto curve = [](double t) { return 1.0 / (1.0 + 0.1 / (1.0 + 2 * t / 0.004)); };
    std::vector<std::string> files;
    std::vector<Array> ys;
    const Array t = Array::LinSpaced(501, 0, 0.05);
    for (int k = 0; k < 4; ++k) {
        const Eigen::Index len = k == 1 ? 401 : 501;  // the second stops at 0.040 s
        std::string text;
        Array y(len);
        for (Eigen::Index i = 0; i < len; ++i) {
            // A deterministic "noise" that flips sign from file to file.
            y[i] = curve(t[i]) + 0.02 * std::sin(37.0 * double(i) + k) * (k % 2 ? 1 : -1);
            text += fmt::format("{:.17g} {:.17g}\n", t[i], y[i]);
        }
        files.push_back(write(fmt::format("r{}.txt", k), text));
        ys.push_back(y);
    }
    const auto r = E::average_tl_files(files);
    EXPECT_EQ(r.n_files, 4);
    ASSERT_EQ(r.x_ref.size(), 501);
    for (Eigen::Index i : {0, 200, 400, 401, 450, 500}) {
        const bool all = i <= 400;
        EXPECT_EQ(r.count[i], all ? 4 : 3) << i;
        double m = 0;
        int n = 0;
        for (int k = 0; k < 4; ++k)
            if (i < ys[size_t(k)].size()) m += ys[size_t(k)][i], ++n;
        EXPECT_NEAR(r.mean[i], m / n, 1e-12) << i;
        EXPECT_LT(std::fabs(r.mean[i] - curve(t[i])), 0.02) << i;
    }
    ASSERT_EQ(r.short_files.size(), 1u);
    EXPECT_EQ(r.short_files[0].path, files[1]);
    EXPECT_NEAR(r.short_files[0].x_max, 0.04, 1e-12);
    const auto spans = r.spans();
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].n, 4);
    EXPECT_NEAR(spans[0].x1, 0.04, 1e-12);
    EXPECT_EQ(spans[1].n, 3);
    EXPECT_NEAR(spans[1].x0, 0.0401, 1e-12);
}

TEST_F(TlFiles, NoUsableFile) {
    const auto bad = write("x.txt", "abc\n");
    EXPECT_EQ(message_of([&] { E::average_tl_files({bad}); }),
              "Nenhum arquivo TL válido foi carregado.");
    EXPECT_EQ(message_of([&] { E::average_tl_files({}); }),
              "Nenhum arquivo TL válido foi carregado.");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The example chopper recording: 10 cycles of 100 ms, Shen transient with θ = 0.085,
// tc = 2.4 ms, m = 32, V = 1.73, noise and a slow drift.
TEST(TlExample, ChopperRecordingAveragedAndFitted) {
    const std::string path = std::string(VX_EXAMPLES) + "/tl_chopper.txt";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no example recording";
    const DataTable t = E::read_data_file(path);
    const Array& x = t.column(0);
    const Array& y = t.column(1);
    const auto avg = E::average_tl_intra(x, y);
    EXPECT_NEAR(avg.period, 0.1, 1e-3);
    EXPECT_EQ(avg.n_cycles, 10);
    // The period within one sample (0.1 s at 50 µs).
    EXPECT_NEAR(avg.period, 0.1, 50e-6);
    const auto dec = E::average_tl_decay(x, y);
    EXPECT_NEAR(dec.mean[0], 1.0, 0.01);
    // The complete form's switching instant located with that form (the example opens 2 ms
    // after its start; its lens is still relaxing then): θ, tc and D within 2 %, as the same
    // fit on the exact cuts (θ 0.0841, tc 2.367 ms).
    const auto full = E::average_tl_decay(x, y, std::nullopt, TlEdge::Falling, nullptr,
                                          ShenShape{32.0, 32.0, 1.73});
    EXPECT_NEAR(full.switch_phase, 0.002, 2 * 50e-6);
    const auto fit = E::fit_shen_full(full.t, full.mean, 32.0, std::nullopt, 1.73, 35e-6);
    EXPECT_NEAR(fit.params[1], 0.085, 0.02 * 0.085);
    EXPECT_NEAR(fit.params[2], 2.4e-3, 0.02 * 2.4e-3);
    EXPECT_GT(fit.r2, 0.99);
    const double D = 35e-6 * 35e-6 / (4 * 2.4e-3);
    EXPECT_NEAR(std::get<double>(fit.extra.at("D")), D, 0.02 * D);
    // The offset form on this decay: the offset valley (tiny I_p on a large C, θ of 1.7, tc past
    // the recording) is refused and the plain form reported, θ positive and within ±2.
    const auto off = E::fit_thermal_lens_robust(dec.t, dec.mean, "Lente Térmica + Offset");
    EXPECT_EQ(off.params[3], 0.0);
    EXPECT_GT(off.params[1], 0.0);
    EXPECT_LT(off.params[1], 2.0);
    EXPECT_LT(off.params[2], dec.t[dec.t.size() - 1]);
    EXPECT_TRUE(off.extra.count("offset_rule"));
    EXPECT_TRUE(tl_warnings(off, dec.period, dec.span).empty());
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A cancellation asked for while a thermal-lens engine runs stops it half-way with Cancelled:
// the multi-start fits between starts, the averages between groups of cycles, the batch inside
// a sample's fit.
TEST(TlCancel, EnginesStopHalfWay) {
    const Array t = Array::LinSpaced(2000, 1e-4, 0.05);
    const Array noisy = testing::shen_transient(t, 2.0, 0.3, 2e-3, 0.1, 0.05);
    const auto rec = testing::make_recording({0.05, 20e-6, 40, 1e-3, 0.2, 0.003});
    const std::pair<const char*, std::function<void(Progress*)>> cases[] = {
        {"robust", [&](Progress* p) { E::fit_thermal_lens_robust(t, noisy, "", p); }},
        {"complete", [&](Progress* p) { E::fit_shen_full(t, noisy, 5, 5.0, 1.7, {}, p); }},
        {"cycles", [&](Progress* p) { E::average_tl_intra(rec.t, rec.y, {}, true, 0, p); }},
        {"decay", [&](Progress* p) { E::average_tl_decay(rec.t, rec.y, {}, {}, {}, {}, p); }},
        {"batch",
         [&](Progress* p) {
             ExperimentalEngine exp;
             BatchEngine batch(exp);
             batch.add_sample("a", rec.t, rec.y);
             batch.fit_all("Lente Térmica (Shen)", 35e-6, true, {}, {}, p);
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        Progress p;
        long long reports = 0;
        p.on_step = [&](long long, long long, const std::string&) {
            if (++reports == 1) p.cancel();
        };
        EXPECT_THROW(run(&p), Cancelled);
        // Without a cancellation the same work runs to its end.
        Progress free_run;
        EXPECT_NO_THROW(run(&free_run));
    }
}

// The smart search hands its token to the thermal-lens grid it tries first: a cancellation
// asked for while that grid runs (at the grid's first report, the search's second) stops the
// search there. On this clean transient the grid's fit is excellent, so a search that did not
// pass its token on would end after it and report only once.
TEST(TlCancel, SmartSearchStopsInsideTheThermalLensGrid) {
    const Array t = Array::LinSpaced(2000, 1e-4, 0.05);
    const Array clean = testing::shen_transient(t, 2.0, 0.3, 2e-3, 0.0, 0.001);
    Progress p;
    long long reports = 0;
    p.on_step = [&](long long, long long, const std::string& what) {
        EXPECT_EQ(what, "modelos");  // the grid's own counts stay its own
        if (++reports == 2) p.cancel();
    };
    EXPECT_THROW(E::_smart_fit(t, clean, &p), Cancelled);
    EXPECT_GE(reports, 2);
    // Uncancelled, the same search ends on the grid's fit.
    Progress free_run;
    EXPECT_EQ(E::_smart_fit(t, clean, &free_run).name.value_or(""), "Lente Térmica (Shen)");
}

}  // namespace
}  // namespace vx

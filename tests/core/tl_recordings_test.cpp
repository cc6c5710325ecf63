// Thermal-lens recordings from the Shen model, end to end: the period, the cycles, the mean
// formation edge and its fit give θ, tc and D within max(2 %, 1.5 × the error of the same fit
// on the ideal mean decay (true period, exact cuts)) through the intra-file path (one
// recording), the multi-file path (the point-by-point mean of three recordings) and the batch.
// VX_TL_TABLE=1 prints the table of results.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "core/tl_fit.h"
#include "thermal_synth.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
namespace fs = std::filesystem;
constexpr double kBeam = 35e-6;  // excitation beam radius, m

struct Found {
    double period = NAN, theta = NAN, tc = NAN;
    int cycles = 0;
    double D() const { return kBeam * kBeam / (4 * tc); }
};

double rel(double v, double truth) {
    return (v - truth) / std::fabs(truth);
}

// The fit of a decay with the form the recording was made with: the plain Shen model, or the
// complete form with the recording's geometry.
Found fit_form(const testing::RecordingSpec& s, const Array& t, const Array& y) {
    const auto f = s.m > 0 ? E::fit_shen_full(t, y, s.m, std::nullopt, s.V)
                           : E::fit_thermal_lens_robust(t, y, "Lente Térmica (Shen)");
    return {NAN, f.params[1], f.params[2], 0};
}

// The best the data allow: the folded samples of the exact cuts, binned on the sampling step,
// fitted with the recording's form.
Found ideal_fit(const testing::Recording& r, const testing::RecordingSpec& s) {
    const double dt = s.dt;
    std::map<long long, std::pair<double, double>> sum;
    std::map<long long, int> count;
    for (size_t i = 0; i < r.tau.size(); ++i) {
        const auto b = static_cast<long long>(std::floor(r.tau[i] / dt));
        sum[b].first += r.tau[i];
        sum[b].second += r.val[i];
        ++count[b];
    }
    Array t(static_cast<Eigen::Index>(sum.size())), y(t.size());
    Eigen::Index k = 0;
    for (const auto& [b, bin] : sum) {
        t[k] = std::max(bin.first / count[b], 1e-3 * dt);
        y[k++] = bin.second / count[b];
    }
    return fit_form(s, t, y);
}

Found fit_decay(const testing::RecordingSpec& s, const CycleAverage& d) {
    Found f = fit_form(s, d.t, d.mean);
    f.period = d.period;
    f.cycles = d.n_cycles;
    return f;
}

struct Row {
    testing::RecordingSpec spec;
    const char* note;
};

// Periods 20 ms–1 s, steps 2–200 µs, 3–500 cycles, tc 0.3–20 ms, both signs of θ, noise up to
// 1 % of I_p, drift, recordings that start mid-cycle.
const Row kRows[] = {
    {{0.1, 50e-6, 15, 2.4e-3, 0.085, 0.0015, 0.0, 0.0}, "issue: 15 cycles"},
    {{0.1, 50e-6, 21, 2.4e-3, 0.085, 0.002, 0.0, 0.3}, "issue: 21 cycles"},
    {{0.1, 50e-6, 30, 2.4e-3, 0.085, 0.002, 0.01, 0.0}, "issue: 30 cycles"},
    {{0.1, 50e-6, 60, 2.4e-3, 0.085, 0.006, 0.0, 0.55}, "issue: 60 cycles, noisy"},
    {{0.02, 2e-6, 40, 0.3e-3, 0.1, 0.003, 0.0, 0.2}, "20 ms, 2 µs"},
    {{0.02, 10e-6, 500, 0.5e-3, -0.15, 0.01, 0.02, 0.7}, "500 cycles, θ<0"},
    {{0.021, 20e-6, 200, 0.4e-3, 0.05, 0.005, 0.0, 0.37}, "21 ms"},
    {{0.05, 20e-6, 100, 1e-3, -0.3, 0.004, 0.01, 0.9}, "θ<0, drift"},
    {{0.05, 100e-6, 80, 2e-3, 0.2, 0.01, 0.0, 0.1}, "1 % noise"},
    {{0.1, 100e-6, 10, 4e-3, -0.08, 0.002, 0.0, 0.45}, "10 cycles, θ<0"},
    {{0.2, 200e-6, 12, 8e-3, 0.12, 0.003, 0.02, 0.6}, "200 µs step"},
    {{0.25, 50e-6, 6, 5e-3, -0.2, 0.003, 0.0, 0.25}, "6 cycles"},
    {{0.5, 195e-6, 8, 20e-3, 0.25, 0.002, 0.01, 0.15}, "195 µs, tc 20 ms"},
    {{0.5, 100e-6, 3, 10e-3, -0.1, 0.001, 0.0, 0.8}, "3 cycles, θ<0"},
    {{1.0, 200e-6, 4, 20e-3, 0.3, 0.003, 0.02, 0.33}, "1 s period"},
    {{1.0, 100e-6, 3, 15e-3, -0.25, 0.002, 0.0, 0.05}, "1 s, 3 cycles, θ<0"},
    {{0.04, 5e-6, 50, 0.6e-3, 0.06, 0.004, 0.0, 0.5}, "5 µs step"},
    {{0.08, 40e-6, 25, 3e-3, -0.5, 0.005, 0.015, 0.12}, "θ = −0.5"},
    {{0.1, 20e-6, 20, 1.5e-3, 0.4, 0.003, 0.0, 0.66}, "20 cycles"},
    {{0.3, 150e-6, 10, 6e-3, 0.15, 0.008, 0.01, 0.4}, "noisy, slow"},
    {{0.03, 15e-6, 300, 0.8e-3, -0.12, 0.01, 0.01, 0.21}, "300 cycles, 1 %"},
    {{0.6, 60e-6, 5, 12e-3, 0.1, 0.0015, 0.0, 0.95}, "5 cycles"},
    {{0.15, 75e-6, 40, 5e-3, -0.05, 0.002, 0.0, 0.5}, "small θ<0"},
    {{0.025, 8e-6, 120, 0.35e-3, 0.2, 0.006, 0.02, 0.03}, "tc 0.35 ms"},
    // The complete form of mode-mismatched set-ups (m = M, V), fitted with that form.
    {{0.1, 50e-6, 10, 2.4e-3, 0.085, 0.002, 0.01, 0.3, 5, 1.0, 32, 1.73}, "complete, m = 32"},
    {{0.1, 50e-6, 15, 2.4e-3, 0.085, 0.0015, 0.0, 0.0, 5, 1.0, 10, 1.73}, "complete, m = 10"},
    {{0.05, 20e-6, 60, 1e-3, -0.2, 0.004, 0.01, 0.6, 5, 1.0, 10, 3.0}, "complete, θ<0"},
    {{0.25, 100e-6, 6, 5e-3, 0.15, 0.003, 0.0, 0.25, 5, 1.0, 50, 1.73}, "complete, m = 50"},
    {{0.02, 5e-6, 100, 0.4e-3, 0.1, 0.005, 0.0, 0.8, 5, 1.0, 5, 1.0}, "complete, m = 5"},
    {{0.5, 200e-6, 4, 15e-3, -0.3, 0.002, 0.02, 0.1, 5, 1.0, 20, 2.5}, "complete, 4 cycles"},
};

TlEdge edge_of(const testing::RecordingSpec& s) {
    return s.theta > 0 ? TlEdge::Falling : TlEdge::Rising;
}

std::string write_recording(const fs::path& p, const testing::Recording& r) {
    std::ofstream f(p);
    f.precision(10);
    for (Eigen::Index i = 0; i < r.t.size(); ++i) f << r.t[i] << '\t' << r.y[i] << '\n';
    return p.string();
}

TEST(TlRecordings, EveryPathWithinTheIdealTolerance) {
    const bool print = std::getenv("VX_TL_TABLE") != nullptr;
    const fs::path dir = fs::temp_directory_path() / fmt::format("vx_tlrec_{}", ::getpid());
    fs::create_directories(dir);
    if (print)
        fmt::print(
            "| recording | period found (true) | cycles | path | θ (true) | tc ms (true) | D "
            "m²/s | θ err | tc err | D err | ideal θ/tc/D err |\n|---|---|---|---|---|---|---|"
            "---|---|---|---|\n");
    ExperimentalEngine exp;
    for (const Row& row : kRows) {
        const auto& s = row.spec;
        SCOPED_TRACE(row.note);
#ifndef NDEBUG
        // Unoptimised (sanitizer) builds check the recordings of up to 200,000 samples only:
        // the longest ones cost minutes there and exercise no other code.
        if (s.cycles * s.period / s.dt > 2e5) continue;
#endif
        const testing::Recording rec = testing::make_recording(s);
        const Found ideal = ideal_fit(rec, s);
        const double truth_D = kBeam * kBeam / (4 * s.tc);
        const double e_th = std::fabs(rel(ideal.theta, s.theta));
        const double e_tc = std::fabs(rel(ideal.tc, s.tc));
        const double e_D = std::fabs(rel(ideal.D(), truth_D));

        // Intra-file; multi-file (three recordings, different noise, averaged point by point,
        // then the same decay); batch (the same recording as a sample, cycle averaging on).
        std::vector<std::pair<const char*, Found>> paths;
        // The switching instant is located with the form that is fitted.
        const std::optional<ShenShape> shape =
            s.m > 0 ? std::optional<ShenShape>(ShenShape{s.m, s.m, s.V}) : std::nullopt;
        const CycleAverage d =
            E::average_tl_decay(rec.t, rec.y, std::nullopt, edge_of(s), nullptr, shape);
        paths.emplace_back("intra", fit_decay(s, d));
        const CycleAverage dr =
            E::average_tl_decay(rec.t, rec.y, std::nullopt, TlEdge::Falling, &rec.ref, shape);
        EXPECT_TRUE(dr.from_reference);
        EXPECT_EQ(dr.edge, edge_of(s));
        paths.emplace_back("reference", fit_decay(s, dr));
        std::vector<std::string> files;
        for (unsigned k = 0; k < 3; ++k) {
            auto sk = s;
            sk.seed = s.seed + 100 + k;
            files.push_back(
                write_recording(dir / fmt::format("r{}.txt", k), testing::make_recording(sk)));
        }
        const MultiFileAverage m = E::average_tl_files(files);
        const TlFitChoice choice = s.m > 0 ? TlFitChoice{TlFitKind::Full, ""}
                                           : TlFitChoice{TlFitKind::Robust, "Lente Térmica (Shen)"};
        const TlMeanFit mf =
            fit_tl_mean(choice, m.x_ref, m.mean, edge_of(s), {s.m, std::nullopt, s.V});
        ASSERT_TRUE(mf.decay);
        paths.emplace_back("multi-file", Found{mf.decay->period, mf.result.params[1],
                                               mf.result.params[2], mf.decay->n_cycles});
        BatchEngine batch(exp);
        batch.tl_edge = edge_of(s);
        batch.add_sample("a", rec.t, rec.y);
        if (s.m > 0)
            batch.fit_all("Lente Térmica (Shen Completo)", kBeam, true, std::nullopt,
                          ShenGeometry{s.m, std::nullopt, s.V});
        else
            batch.fit_all("Lente Térmica (Shen)", kBeam, true);
        const SampleResult& b = batch.samples.front();
        ASSERT_TRUE(b.popt) << b.error.value_or("");
        paths.emplace_back("batch", Found{d.period, (*b.popt)[1], (*b.popt)[2], d.n_cycles});
        const double tc_b = (*b.popt)[2];
        EXPECT_DOUBLE_EQ(std::get<double>(b.derived.at("D")), kBeam * kBeam / (4 * tc_b));

        for (const auto& [path, f] : paths) {
            SCOPED_TRACE(path);
            const double dth = rel(f.theta, s.theta), dtc = rel(f.tc, s.tc),
                         dD = rel(f.D(), truth_D);
            if (print)
                fmt::print(
                    "| {} | {:.6g} s ({:g}) | {} | {} | {:.4f} ({:g}) | {:.4f} ({:g}) | {:.3e} | "
                    "{:+.2f} % | {:+.2f} % | {:+.2f} % | {:.2f} / {:.2f} / {:.2f} % |\n",
                    row.note, f.period, s.period, f.cycles, path, f.theta, s.theta, f.tc * 1e3,
                    s.tc * 1e3, f.D(), 100 * dth, 100 * dtc, 100 * dD, 100 * e_th, 100 * e_tc,
                    100 * e_D);
            EXPECT_NEAR(f.period, s.period, std::max(s.dt, 1e-4 * s.period));
            EXPECT_LE(std::fabs(dth), std::max(0.02, 1.5 * e_th));
            EXPECT_LE(std::fabs(dtc), std::max(0.02, 1.5 * e_tc));
            EXPECT_LE(std::fabs(dD), std::max(0.02, 1.5 * e_D));
        }
        // The cycles averaged are those holding a whole formation edge with the tenth of a
        // period before it: switching instants s with [s − T/10, s + 9T/10] in the recording
        // (those within 2 % of a period of an end may go either way).
        int sure = 0, unsure = 0;
        const double t_end = rec.t[rec.t.size() - 1];
        for (int k = 0; k <= static_cast<int>(s.cycles) + 1; ++k) {
            const double sw = (k - s.start) * s.period;
            const double before = sw - 0.1 * s.period, after = sw + 0.9 * s.period;
            const double margin = std::min(before, t_end - after);
            if (margin > 0.02 * s.period)
                ++sure;
            else if (margin > -0.02 * s.period)
                ++unsure;
        }
        EXPECT_GE(d.n_cycles, sure);
        EXPECT_LE(d.n_cycles, sure + unsure);
        EXPECT_EQ(E::average_tl_intra(rec.t, rec.y, std::nullopt, true, d.cycle_start).n_cycles,
                  d.n_cycles);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vx

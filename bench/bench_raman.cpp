// Raman deconvolution of real spectra (../shared/data/raman, or $VX_SHARED_DATA/raman): 8
// pseudo-Voigt, Lorentzian and Gaussian peaks over the whole diopside spectrum (2,404 points),
// 3 Lorentzians over the whole quartz spectrum (2,442), 8 pseudo-Voigt peaks on a cubic
// background over the whole polystyrene spectrum (2,048), and 8 pseudo-Voigt peaks on a
// synthetic 2,000-point spectrum with noise. Each run is the whole deconvolution: seeds, the fits
// that add peaks where the residual is, the final fit, the standard errors.
//
//   bench_raman --start CASE   prints the case's data and the start, bounds and scales of its
//                              final fit as JSON, for bench/peers/raman.py to run scipy on the
//                              same problem.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_noise.h"
#include "core/experimental/raman_internal.h"
#include "core/experimental_engine.h"

namespace {

struct Case {
    const char* name;
    const char* file;  // under raman/ of the shared data; empty: the synthetic spectrum
    int peaks;
    const char* shape;
    int baseline_order;
};

const Case kCases[] = {
    {"Diopside8PseudoVoigt",
     "Diopside__R040009__Raman__532__0__unoriented__Raman_Data_Processed__26214.txt", 8,
     "Pseudo-Voigt", -1},
    {"Diopside8Lorentzian",
     "Diopside__R040009__Raman__532__0__unoriented__Raman_Data_Processed__26214.txt", 8,
     "Lorentziano", -1},
    {"Diopside8Gaussian",
     "Diopside__R040009__Raman__532__0__unoriented__Raman_Data_Processed__26214.txt", 8,
     "Gaussiano", -1},
    {"Quartz3Lorentzian",
     "Quartz__R040031__Raman__532__0__unoriented__Raman_Data_Processed__26343.txt", 3,
     "Lorentziano", -1},
    {"Polystyrene8PseudoVoigtCubic", "polystyrene.txt", 8, "Pseudo-Voigt", 3},
    {"Synthetic8PseudoVoigt2k", "", 8, "Pseudo-Voigt", -1},
    // The command line's benchmark spectrum (bench/peers/cli.py): its fixed costs dominate.
    {"Small3Lorentzian1200Line", "small", 3, "Lorentziano", 1},
};

std::string shared_dir() {
    if (const char* env = std::getenv("VX_SHARED_DATA")) return env;
    return std::string(VX_EXAMPLES) + "/../../shared/data";
}

using vx::bench::Noise;

void synthetic(vx::Array& x, vx::Array& y) {
    constexpr double kPeaks[8][5] = {
        // A, x0, sigma, gamma, eta
        {900, 250, 9, 7, 0.3},   {400, 420, 14, 10, 0.6},  {1200, 600, 6, 5, 0.5},
        {300, 780, 20, 15, 0.2}, {700, 1000, 8, 9, 0.7},   {500, 1180, 11, 8, 0.4},
        {1000, 1400, 7, 6, 0.5}, {250, 1620, 16, 12, 0.8},
    };
    const int n = 2000;
    x.resize(n);
    y.resize(n);
    Noise noise{777};
    for (int i = 0; i < n; ++i) {
        x[i] = 100.0 + 1700.0 * i / (n - 1);
        double v = 0;
        for (const auto& p : kPeaks) {
            const double d = x[i] - p[1];
            v += p[0] * (p[4] * p[3] * p[3] / (d * d + p[3] * p[3]) +
                         (1 - p[4]) * std::exp(-d * d / (2 * p[2] * p[2])));
        }
        y[i] = v + 10.0 * noise();
    }
}

// 1,200 points from 200 to 1400 cm⁻¹: three Lorentzian bands on a sloped background, noise of
// σ = 4, as bench/peers/cli.py writes them.
void small(vx::Array& x, vx::Array& y) {
    auto lor = [](double v, double A, double x0, double g) {
        return A * g * g / ((v - x0) * (v - x0) + g * g);
    };
    x = vx::Array::LinSpaced(1200, 200, 1400);
    y.resize(x.size());
    Noise noise{1221};
    for (Eigen::Index i = 0; i < x.size(); ++i)
        y[i] = 80 + 0.04 * x[i] + lor(x[i], 900, 420, 7) + lor(x[i], 500, 760, 11) +
               lor(x[i], 700, 1010, 5) + 4.0 * noise();
}

// The case's spectrum; false when its file is absent.
bool load(const Case& c, vx::Array& x, vx::Array& y) {
    if (std::strcmp(c.file, "small") == 0) {
        small(x, y);
        return true;
    }
    if (!*c.file) {
        synthetic(x, y);
        return true;
    }
    const std::string path = shared_dir() + "/raman/" + c.file;
    if (!std::filesystem::exists(path)) return false;
    const vx::DataTable t = vx::ExperimentalEngine::read_data_file(path);
    x = t.column(0);
    y = t.column(1);
    return true;
}

vx::DeconvolutionResult run(const Case& c, const vx::Array& x, const vx::Array& y) {
    vx::RamanOptions o;
    o.baseline_order = c.baseline_order;
    return vx::ExperimentalEngine::raman_deconvolution(x, y, c.peaks, c.shape, o);
}

void BM_Raman(benchmark::State& state, const Case& c) {
    vx::Array x, y;
    if (!load(c, x, y)) {
        state.SkipWithError("no shared Raman spectra");
        return;
    }
    vx::DeconvolutionResult last;
    for (auto _ : state) {
        last = run(c, x, y);
        benchmark::DoNotOptimize(last.params.data());
    }
    state.counters["r2"] = last.r2;
    state.counters["points"] = static_cast<double>(last.x.size());
    state.counters["evaluations"] = last.evaluations;
    state.counters["converged"] = last.converged ? 1 : 0;
}

// The lower envelope of the small spectrum alone (the seeds' background and the fitted one's
// start), to the resolution the deconvolution asks of it.
void BM_RamanEnvelope(benchmark::State& state) {
    vx::Array x, y;
    small(x, y);
    const Eigen::MatrixXd B = vx::raman_detail::legendre_basis(x, 1);
    const double resolution =
        vx::raman_detail::envelope_resolution(vx::raman_detail::noise_sigma(y));
    Eigen::VectorXd c;
    for (auto _ : state) {
        c = vx::raman_detail::lower_envelope(B, y, resolution);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["c0"] = c[0];
    state.counters["c1"] = c[1];
}
BENCHMARK(BM_RamanEnvelope)->Unit(benchmark::kMicrosecond);

void print_array(const char* key, const vx::Array& a, bool last = false) {
    std::printf("\"%s\": [", key);
    for (Eigen::Index i = 0; i < a.size(); ++i)
        std::printf("%s%.17g", i ? ", " : "",
                    std::isfinite(a[i]) ? a[i] : (a[i] > 0 ? 1e308 : -1e308));
    std::printf("]%s\n", last ? "" : ",");
}

int print_start(const char* name) {
    for (const Case& c : kCases) {
        if (std::strcmp(c.name, name) != 0) continue;
        vx::Array x, y;
        if (!load(c, x, y)) return 2;
        const vx::DeconvolutionResult r = run(c, x, y);
        std::printf("{\"shape\": \"%s\", \"peaks\": %d, \"baseline_order\": %d, \"r2\": %.17g,\n",
                    c.shape, c.peaks, c.baseline_order, r.r2);
        print_array("x", r.x);
        print_array("y", r.y);
        print_array("start", r.final_fit.start);
        print_array("lower", r.final_fit.lower);
        print_array("upper", r.final_fit.upper);
        print_array("scale", r.final_fit.scale);
        // Our result, in the reported parameters (per peak A, x0, sigma, gamma, eta for a
        // pseudo-Voigt), with standard errors.
        print_array("params", r.params);
        print_array("errors", r.errors, true);
        std::printf("}\n");
        return 0;
    }
    std::fprintf(stderr, "unknown case %s\n", name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start") == 0) return print_start(argv[2]);
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark((std::string("BM_Raman/") + c.name).c_str(), BM_Raman, c)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

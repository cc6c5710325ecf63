// Reading a 1,000,000-row, two-column tab-separated file (about 23 MB) with the text reader.
// bench/peers/reader.py runs the same read with numpy.loadtxt and pandas.read_csv.
//
//   bench_reader [benchmark flags]   the timed benchmark; the file is $VX_READER_FILE or
//                                    reader_1M.tsv in the run's folder, written here when missing
//   bench_reader --once FILE         one read, then prints rows, columns and the peak resident
//                                    memory in KiB
//   bench_reader --idle              prints the peak resident memory of the idle program
//   bench_reader --first-read FILE   one read in this fresh process, as a user meets it
//                                    (nothing cached in the allocator); prints the time in ms,
//                                    rows, columns, the mean absolute value of the last column
//                                    and its last value
//   bench_reader --small SHAPE N     reads the 64 small files of SHAPE (raman, tl) N times each
//                                    on one thread and prints the rows read (for callgrind:
//                                    the difference between two N is the cost of the reads)
//
// BM_small_files reads many small files on one thread, the files vornelux-cli meets one after
// another in bench/peers/cli.py: Raman spectra of 1,200 rows "%.6g\t%.6g" (about 25 KB) and
// thermal-lens recordings of 4,000 rows "%.7g\t%.7g" (about 80 KB).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_tmp.h"
#include "core/experimental_engine.h"
#include "numeric/parallel.h"

namespace {

std::string bench_file() {
    const char* env = std::getenv("VX_READER_FILE");
    return env && *env ? env : vx::bench::tmp_path("reader_1M.tsv");
}

// Same layout as the peer script writes: "%.5f\t%.12f\n", a noisy decaying signal.
void ensure_file(const std::string& path) {
    if (std::filesystem::exists(path)) return;
    std::string tmp = path + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    unsigned state = 12345;
    for (int i = 0; i < 1000000; ++i) {
        state = state * 1103515245u + 12345u;
        double noise = ((state >> 8) & 0xFFFF) / 65536.0 * 1e-3;
        double t = i * 1e-5;
        std::fputs(fmt::format("{:.5f}\t{:.12f}\n", t, 0.5 + 0.4 * std::exp(-t) + noise).c_str(),
                   f);
    }
    std::fclose(f);
    std::filesystem::rename(tmp, path);
}

void BM_read_data_file(benchmark::State& state) {
    const std::string path = bench_file();
    ensure_file(path);
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
    int rows = 0;
    for (auto _ : state) {
        vx::DataTable t = vx::ExperimentalEngine::read_data_file(path);
        rows = t.n_rows();
        benchmark::DoNotOptimize(t.columns.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rows"] = rows;
}
BENCHMARK(BM_read_data_file)->Unit(benchmark::kMillisecond);

constexpr int SMALL_FILES = 64;

// The small files of one shape, written on first use with the layout of the cli peer's.
std::vector<std::string> small_files(const std::string& shape) {
    std::vector<std::string> paths;
    const bool raman = shape == "raman";
    unsigned state = 20261221;
    auto noise = [&] {  // about uniform in [-1, 1)
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFF) / 32768.0 - 1.0;
    };
    for (int k = 0; k < SMALL_FILES; ++k) {
        const std::string path = vx::bench::tmp_path(fmt::format("small_{}_{:02d}.txt", shape, k));
        paths.push_back(path);
        if (std::filesystem::exists(path)) continue;
        std::string text;
        const int rows = raman ? 1200 : 4000;
        for (int i = 0; i < rows; ++i) {
            char line[64];
            if (raman) {
                const double x = 200 + 1200.0 * i / (rows - 1), c = 760 + 5 * std::sin(k);
                const double y = 80 + 0.04 * x + 900 * 49 / ((x - c) * (x - c) + 49) + 4 * noise();
                std::snprintf(line, sizeof line, "%.6g\t%.6g\n", x, y);
            } else {
                const double t = i * 1e-4, ph = std::fmod(t, 0.05);
                const double y = (ph < 0.025 ? 1 - 0.1 * ph / (ph + 2e-3) : 0.95) + 1e-3 * noise();
                std::snprintf(line, sizeof line, "%.7g\t%.7g\n", t, y);
            }
            text += line;
        }
        FILE* f = std::fopen((path + ".part").c_str(), "wb");
        if (!f) continue;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::filesystem::rename(path + ".part", path);
    }
    return paths;
}

size_t read_all(const std::vector<std::string>& paths) {
    size_t rows = 0;
    for (const std::string& p : paths) {
        vx::DataTable t = vx::ExperimentalEngine::read_data_file(p);
        rows += static_cast<size_t>(t.n_rows());
        benchmark::DoNotOptimize(t.columns.data());
    }
    return rows;
}

// Time per file, the pool limited to the calling thread as each of vornelux-cli's lanes is.
void BM_small_files(benchmark::State& state, const char* shape) {
    const std::vector<std::string> paths = small_files(shape);
    size_t rows = 0;
    for (auto _ : state) {
        vx::numeric::parallel_for(1, [&](size_t) { rows = read_all(paths); });
    }
    state.SetItemsProcessed(state.iterations() * SMALL_FILES);
    state.counters["rows"] = static_cast<double>(rows) / SMALL_FILES;
    state.counters["us_per_file"] =
        benchmark::Counter(static_cast<double>(state.iterations() * SMALL_FILES) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_small_files, raman, "raman")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_small_files, tl, "tl")->Unit(benchmark::kMicrosecond);

}  // namespace

// Peak resident memory of this process in KiB (VmHWM starts afresh at exec).
long peak_rss_kb() {
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
        std::fclose(f);
    }
    return kb;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        vx::DataTable t = vx::ExperimentalEngine::read_data_file(argv[2]);
        std::printf("%d %d %ld\n", t.n_rows(), t.n_columns(), peak_rss_kb());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--first-read") == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        vx::DataTable t = vx::ExperimentalEngine::read_data_file(argv[2]);
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
        const vx::Array& last = t.columns.back();
        std::printf("%.3f %d %d %.17g %.17g\n", ms.count(), t.n_rows(), t.n_columns(),
                    last.abs().mean(), last[last.size() - 1]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--small") == 0) {
        const std::vector<std::string> paths = small_files(argv[2]);
        size_t rows = 0;
        vx::numeric::parallel_for(1, [&](size_t) {
            for (int i = 0; i < std::atoi(argv[3]); ++i) rows += read_all(paths);
        });
        std::printf("%zu\n", rows);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) {
        std::printf("%ld\n", peak_rss_kb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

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
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_tmp.h"
#include "core/experimental_engine.h"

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
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) {
        std::printf("%ld\n", peak_rss_kb());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

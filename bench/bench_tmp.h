#pragma once
// Where benchmark programs keep their files: the run's folder VX_BENCH_TMP (scripts/run-benchmarks
// and the peer scripts make one per run), else a folder of this process's own, removed at exit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vx::bench {

inline std::string tmp_path(const std::string& name) {
    static const std::filesystem::path dir = [] {
        if (const char* d = std::getenv("VX_BENCH_TMP");
            d && *d && std::filesystem::is_directory(d))
            return std::filesystem::path(d);
        std::string tmpl = (std::filesystem::temp_directory_path() / "vx_bench_XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        static struct Remove {
            std::filesystem::path p;
            ~Remove() {
                std::error_code ec;
                if (!p.empty()) std::filesystem::remove_all(p, ec);
            }
        } remove;
        remove.p = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
        return remove.p;
    }();
    return (dir / name).string();
}

// A result's fingerprint for the peer's check: its mean absolute value and its middle value.
template <class A>
void fingerprint(benchmark::State& state, const A& r) {
    double l1 = 0;
    const auto n = static_cast<long>(r.size());
    for (long i = 0; i < n; ++i) l1 += std::abs(static_cast<double>(r[i]));
    state.counters["mean_abs"] = n ? l1 / static_cast<double>(n) : 0.0;
    state.counters["mid"] = n ? static_cast<double>(r[n / 2]) : 0.0;
}

}  // namespace vx::bench

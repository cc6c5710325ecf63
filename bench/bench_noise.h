#pragma once
// Noise of the benchmarks' generated recordings: a sum of four uniforms from a 64-bit LCG,
// reproduced exactly by the peer scripts.
#include <cstdint>

namespace vx::bench {

struct Noise {
    std::uint64_t state;
    double uniform() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
    double operator()() { return uniform() + uniform() + uniform() + uniform() - 2.0; }
};

}  // namespace vx::bench

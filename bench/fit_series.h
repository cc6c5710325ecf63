#pragma once
// The noisy series of the library-fit benchmark (bench_fit.cpp), also a test fixture: a Gaussian
// peak (A 3, μ 0.7, σ 0.9) on an offset of 0.1 over [−5, 5], plus noise that is a sum of four
// uniforms from a 64-bit LCG, so that the peer script (bench/peers/fit.py) reproduces the same
// samples exactly.
#include <cmath>
#include <cstdint>

#include "base/array.h"

namespace vx::bench {

inline void fit_series(int n, Array& x, Array& y) {
    x.resize(n);
    y.resize(n);
    std::uint64_t state = 20261220;
    auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (int i = 0; i < n; ++i) {
        x[i] = -5.0 + 10.0 * i / (n - 1);
        const double d = x[i] - 0.7;
        const double noise = uniform() + uniform() + uniform() + uniform() - 2.0;
        y[i] = 3.0 * std::exp(-(d * d) / (2.0 * 0.9 * 0.9)) + 0.1 + 0.05 * noise;
    }
}

}  // namespace vx::bench

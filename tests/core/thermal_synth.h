#pragma once
// Synthetic thermal-lens recordings for the tests: Shen transients with optional offset and
// noise, and chopper recordings of repeated on/off cycles. Fixed seeds, so every run is equal.
#include <cmath>
#include <random>

#include "numeric/array.h"

namespace vx::testing {

// I_p·[1 − θ/(1 + 2·tc/t)]² + C
inline double shen(double t, double Ip, double theta, double tc, double C = 0.0) {
    const double u = 1.0 - theta / (1.0 + 2.0 * tc / t);
    return Ip * u * u + C;
}

inline Array time_axis(int n, double t0, double t1) {
    return Array::LinSpaced(n, t0, t1);
}

// A transient on t, with Gaussian noise of standard deviation `noise` relative to I_p.
inline Array shen_transient(const Array& t, double Ip, double theta, double tc, double C,
                            double noise, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    Array y(t.size());
    for (Eigen::Index i = 0; i < t.size(); ++i)
        y[i] = shen(t[i], Ip, theta, tc, C) + noise * Ip * g(gen);
    return y;
}

// A chopper recording: `cycles` periods of length `period`, sampled every `dt`. During the
// first half of each period the excitation is on and the probe follows the Shen transient from
// I_p; during the second half the lens relaxes and the probe recovers towards I_p with time
// constant tc. Noise is relative to I_p.
struct Chopper {
    Array t, y;
};
inline Chopper chopper(int cycles, double period, double dt, double Ip, double theta, double tc,
                       double noise, unsigned seed = 11) {
    const int n = static_cast<int>(std::lround(cycles * period / dt));
    Chopper c{Array(n), Array(n)};
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    const double half = period / 2;
    const double y_end = shen(half, Ip, theta, tc);
    for (int i = 0; i < n; ++i) {
        const double t = i * dt;
        const double phase = std::fmod(t, period);
        double v;
        if (phase < half)
            v = shen(std::max(phase, 1e-9), Ip, theta, tc);
        else
            v = Ip - (Ip - y_end) * std::exp(-(phase - half) / (5 * tc));
        c.t[i] = t;
        c.y[i] = v + noise * Ip * g(gen);
    }
    return c;
}

}  // namespace vx::testing

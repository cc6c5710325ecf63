#pragma once
// Synthetic thermal-lens recordings for the tests: Shen transients with optional offset and
// noise, and chopper recordings of repeated on/off cycles. Fixed seeds, so every run is equal.
#include <cmath>
#include <random>

#include "base/array.h"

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

namespace vx::testing {

// A chopper recording as a thermal-lens set-up makes it: the excitation switches on at
// s_k = (k − start)·period (start: the phase, in periods, at which the recording begins, so the
// first cycle may be cut anywhere) and stays on for half a period. While it is on, the probe
// follows the Shen transient from I_p, falling for θ > 0 and rising for θ < 0; while it is off,
// the lens relaxes back to I_p exponentially with time constant tc. On top: white noise (relative
// to I_p), a slow drift (relative amplitude over the recording) and an optional chopper reference
// column (1 while the excitation is on). With m > 0 the transient is the complete (mode-mismatched)
// form of geometry m = M and V instead of the simple one, and the lens relaxes as it formed.
struct RecordingSpec {
    double period, dt, cycles, tc, theta;
    double noise = 0, drift = 0, start = 0;
    unsigned seed = 5;
    double Ip = 1.0;
    double m = 0, V = 0;
};

// I_p·[1 − (θ/2)·arctan(2mV / (((1 + 2m)² + V²)·tc/(2t) + 1 + 2m + V²))]²
inline double shen_complete(double t, double Ip, double theta, double tc, double m, double V) {
    const double a = (1 + 2 * m) * (1 + 2 * m) + V * V, b = 1 + 2 * m + V * V;
    const double u = 1 - 0.5 * theta * std::atan(2 * m * V / (a * tc / (2 * t) + b));
    return Ip * u * u;
}
struct Recording {
    Array t, y, ref;
    // Times after a switching instant (within the on half) and their values: the exact cuts.
    std::vector<double> tau, val;
};
inline Recording make_recording(const RecordingSpec& s) {
    const Eigen::Index n = static_cast<Eigen::Index>(std::llround(s.cycles * s.period / s.dt));
    Recording r{Array(n), Array(n), Array(n), {}, {}};
    std::mt19937 gen(s.seed);
    std::normal_distribution<double> g(0.0, 1.0);
    const double half = s.period / 2;
    auto formation = [&](double t) {
        return s.m > 0 ? shen_complete(t, s.Ip, s.theta, s.tc, s.m, s.V)
                       : shen(t, s.Ip, s.theta, s.tc);
    };
    const double y_end = formation(half);
    const double span = static_cast<double>(n - 1) * s.dt;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * s.dt;
        double phase = std::fmod(t + s.start * s.period, s.period);
        bool on = phase < half;
        // A mode-mismatched lens fades the way it formed (far from done when the excitation
        // returns); the simple one exponentially.
        double v = on        ? formation(std::max(phase, 1e-15))
                   : s.m > 0 ? s.Ip + y_end - formation(std::max(phase - half, 1e-15))
                             : s.Ip - (s.Ip - y_end) * std::exp(-(phase - half) / s.tc);
        // Slow drift: a fraction of a sine period over the whole recording, as a gain.
        v *= 1.0 + s.drift * std::sin(1.3 * t / std::max(span, 1e-30) + 0.4);
        v += s.noise * s.Ip * g(gen);
        r.t[i] = t;
        r.y[i] = v;
        r.ref[i] = on ? 1.0 : 0.0;
        // Exact cuts of whole cycles only (the switching instant and its half period inside).
        const double sw = t - phase;
        if (on && sw >= 0 && sw + half <= span) {
            r.tau.push_back(phase);
            r.val.push_back(v);
        }
    }
    return r;
}

}  // namespace vx::testing

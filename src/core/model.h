#pragma once
// The fit model library: every model is written once, as a template over the scalar type, so
// that the same code yields values (T = double) and exact Jacobians (T = a forward-mode dual
// number). A `Model` is the value that names one of them and evaluates it over an array.
//
// Guards (safe substitutes for a zero width, a non-positive logarithm argument, ...) apply
// inside evaluation only: the parameters a fitter reports are never altered.
#include <Eigen/Core>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "base/array.h"
#include "numeric/dual.h"
#include "numeric/vecmath.h"

namespace vx {

namespace models {

// The plain value of a scalar: the number itself, or the value part of a dual number.
VX_ALWAYS_INLINE double val(double v) {
    return v;
}
template <int N>
VX_ALWAYS_INLINE double val(const numeric::Dual<N>& t) {
    return t.v;
}

// The value lanes of a pack or of a pack dual number.
VX_ALWAYS_INLINE const numeric::Pack& lanes(const numeric::Pack& v) {
    return v;
}
template <int N>
VX_ALWAYS_INLINE const numeric::Pack& lanes(const numeric::Dual<N, numeric::Pack>& t) {
    return t.v;
}

// Whether a scalar type carries four samples.
template <class T>
struct IsPacked : std::false_type {};
template <>
struct IsPacked<numeric::Pack> : std::true_type {};
template <int N>
struct IsPacked<numeric::Dual<N, numeric::Pack>> : std::true_type {};
template <class T>
constexpr bool kPacked = IsPacked<T>::value;

// Guards on parameters. For packs they select lane by lane instead of branching, so that
// everything computed from the parameters alone can be hoisted out of a kernel's point loop.
namespace guard {
// 0 becomes 1e-15 (time constants whose exact zero would divide by zero).
template <class T>
VX_ALWAYS_INLINE T nonzero(const T& t) {
    if constexpr (kPacked<T>)
        return select(lanes(t) == 0.0, T(1e-15), t);
    else
        return val(t) == 0.0 ? T(1e-15) : t;
}
// max(|t|, 1e-15) (widths that may be driven negative by the fitter); NaN stays NaN.
template <class T>
VX_ALWAYS_INLINE T pos_width(const T& t) {
    if constexpr (kPacked<T>) {
        const numeric::Pack& v = lanes(t);
        return select(numeric::vecmath::fabs(v) < 1e-15, T(1e-15), select(v < 0.0, T(-t), t));
    } else {
        const double v = val(t);
        if (!(std::fabs(v) >= 1e-15)) return std::isnan(v) ? t : T(1e-15);
        return v < 0 ? T(-t) : t;
    }
}
template <class T>
VX_ALWAYS_INLINE T clip(const T& t, double lo, double hi) {
    if constexpr (kPacked<T>) {
        const numeric::Pack& v = lanes(t);
        return select(v < lo, T(lo), select(v > hi, T(hi), t));
    } else {
        const double v = val(t);
        if (v < lo) return T(lo);
        if (v > hi) return T(hi);
        return t;
    }
}
}  // namespace guard

// b^e for a non-negative base b (a double or a scalar), with 0^e as the usual power gives it.
template <class B, class T>
VX_ALWAYS_INLINE T pow_nonneg(const B& b, const T& e) {
    using numeric::vecmath::exp;
    using numeric::vecmath::log;
    if constexpr (kPacked<T>) {
        // Lane by lane as below: the power where the base is positive, 0^e where it is 0.
        const numeric::Pack& bv = lanes(b);
        const numeric::Pack& ev = lanes(e);
        const T zero_base = select(ev > 0.0, T(0.0),
                                   select(ev == 0.0, T(1.0), select(ev < 0.0, T(HUGE_VAL), T(ev))));
        return select(bv == 0.0, zero_base, T(exp(e * log(b))));
    } else {
        const double bv = val(b);
        if (bv == 0.0) {
            const double ev = val(e);
            if (ev > 0) return T(0.0);
            if (ev == 0) return T(1.0);
            if (std::isnan(ev)) return T(ev);
            return T(HUGE_VAL);
        }
        return exp(e * log(b));
    }
}

template <class T>
VX_ALWAYS_INLINE T square(const T& t) {
    return t * t;
}

// 1. a·x + b
template <class T, class X = double>
VX_ALWAYS_INLINE T linear(X x, const T* p) {
    return p[0] * x + p[1];
}
// 2. a·x² + b·x + c
template <class T, class X = double>
VX_ALWAYS_INLINE T quadratic(X x, const T* p) {
    return p[0] * (x * x) + p[1] * x + p[2];
}
// 3. a·x³ + b·x² + c·x + d
template <class T, class X = double>
VX_ALWAYS_INLINE T cubic(X x, const T* p) {
    return p[0] * (x * x * x) + p[1] * (x * x) + p[2] * x + p[3];
}
// 4. a·x⁴ + b·x³ + c·x² + d·x + e
template <class T, class X = double>
VX_ALWAYS_INLINE T quartic(X x, const T* p) {
    const X x2 = x * x;
    return p[0] * (x2 * x2) + p[1] * (x2 * x) + p[2] * x2 + p[3] * x + p[4];
}
// −1/τ for the exponentials: multiplying by it, computed once per parameter set, keeps the
// division out of the point loop (and values and Jacobians round alike).
template <class T>
VX_ALWAYS_INLINE T rate(const T& tau) {
    return -1.0 / guard::nonzero(tau);
}
// 5. A·exp(−x/τ) + C
template <class T, class X = double>
VX_ALWAYS_INLINE T exp_decay(X x, const T* p) {
    using numeric::vecmath::exp;
    return p[0] * exp(x * rate(p[1])) + p[2];
}
// 6. A·(1 − exp(−x/τ)) + C
template <class T, class X = double>
VX_ALWAYS_INLINE T exp_growth(X x, const T* p) {
    using numeric::vecmath::exp;
    return p[0] * (1.0 - exp(x * rate(p[1]))) + p[2];
}
// 7. A1·exp(−x/τ1) + A2·exp(−x/τ2)
template <class T, class X = double>
VX_ALWAYS_INLINE T double_exp(X x, const T* p) {
    using numeric::vecmath::exp;
    return p[0] * exp(x * rate(p[1])) + p[2] * exp(x * rate(p[3]));
}
// 8. A·exp(−(|x|/τ)^β)   (Kohlrausch–Williams–Watts)
template <class T, class X = double>
VX_ALWAYS_INLINE T stretched_exp(X x, const T* p) {
    using numeric::vecmath::exp;
    using numeric::vecmath::fabs;
    using std::fabs;
    const T tau = guard::pos_width(p[1]);
    const T beta = guard::clip(p[2], 0.1, 3.0);
    return p[0] * exp(-pow_nonneg(T(fabs(x) / tau), beta));
}
// 9. A·exp(−(x − μ)²/(2σ²))
template <class T, class X = double>
VX_ALWAYS_INLINE T gaussian(X x, const T* p) {
    using numeric::vecmath::exp;
    const T s = guard::pos_width(p[2]);
    const T d = x - p[1];
    return p[0] * exp((d * d) * (-0.5 / (s * s)));
}
// 10. two Gaussians
template <class T, class X = double>
VX_ALWAYS_INLINE T double_gaussian(X x, const T* p) {
    return gaussian(x, p) + gaussian(x, p + 3);
}
// 11. A·exp(−(ln x − μ)²/(2σ²))/x, every x ≤ 0 evaluated as 1e-15
template <class T, class X = double>
VX_ALWAYS_INLINE T lognormal(X x, const T* p) {
    using numeric::vecmath::exp;
    using numeric::vecmath::log;
    const X xx = numeric::select(x <= 0.0, X(1e-15), x);
    const T s = guard::pos_width(p[2]);
    const T d = log(xx) - p[1];
    return p[0] * exp(-(d * d) / (2.0 * (s * s))) / xx;
}
// 12. A·γ²/((x − x0)² + γ²)   (peak height A, half width γ)
template <class T, class X = double>
VX_ALWAYS_INLINE T lorentzian(X x, const T* p) {
    const T g = guard::pos_width(p[2]);
    const T g2 = g * g;
    const T d = x - p[1];
    return p[0] * g2 / (d * d + g2);
}
// 13. two Lorentzians
template <class T, class X = double>
VX_ALWAYS_INLINE T double_lorentzian(X x, const T* p) {
    return lorentzian(x, p) + lorentzian(x, p + 3);
}
// 14. A·[η·L + (1 − η)·G] sharing the centre x0
template <class T, class X = double>
VX_ALWAYS_INLINE T pseudo_voigt(X x, const T* p) {
    using numeric::vecmath::exp;
    const T s = guard::pos_width(p[2]);
    const T g = guard::pos_width(p[3]);
    const T eta = guard::clip(p[4], 0.0, 1.0);
    const T d = x - p[1];
    const T d2 = d * d;
    const T g2 = g * g;
    return p[0] * (eta * g2 / (d2 + g2) + (1.0 - eta) * exp(d2 * (-0.5 / (s * s))));
}
// 15. A·sin(ω·x + φ) + C
template <class T, class X = double>
VX_ALWAYS_INLINE T sinusoidal(X x, const T* p) {
    using numeric::vecmath::sin;
    return p[0] * sin(p[1] * x + p[2]) + p[3];
}
// 16. A·exp(−x/τ)·cos(ω·x + φ) + C
template <class T, class X = double>
VX_ALWAYS_INLINE T damped_osc(X x, const T* p) {
    using numeric::vecmath::cos;
    using numeric::vecmath::exp;
    return p[0] * exp(x * rate(p[1])) * cos(p[2] * x + p[3]) + p[4];
}
// 17. A·sign(x)·|x + 1e-15|ⁿ + C   (odd extension; x = 0 gives C)
template <class T>
VX_ALWAYS_INLINE T power_law(double x, const T* p) {
    const double sg = x > 0 ? 1.0 : (x < 0 ? -1.0 : (x == 0 ? 0.0 : x));
    if (sg == 0.0) return p[2];
    return p[0] * sg * pow_nonneg(std::fabs(x + 1e-15), p[1]) + p[2];
}
// 18. A/(1 + exp(−k·(x − x0)))
template <class T, class X = double>
VX_ALWAYS_INLINE T sigmoid(X x, const T* p) {
    using numeric::vecmath::exp;
    return p[0] / (1.0 + exp(-p[1] * (x - p[2])));
}
// 19. A·tanh(k·(x − x0)) + C
template <class T, class X = double>
VX_ALWAYS_INLINE T tanh_func(X x, const T* p) {
    using numeric::vecmath::tanh;
    return p[0] * tanh(p[1] * (x - p[2])) + p[3];
}
// 20. A·erf(k·(x − x0)) + C
template <class T, class X = double>
VX_ALWAYS_INLINE T erf_func(X x, const T* p) {
    using numeric::vecmath::erf;
    return p[0] * erf(p[1] * (x - p[2])) + p[3];
}
// 21. A·(q + ε)²/(1 + ε²), ε = (x − x0)/γ
template <class T, class X = double>
VX_ALWAYS_INLINE T fano(X x, const T* p) {
    const T eps = (x - p[1]) * (1.0 / guard::pos_width(p[2]));
    const T qe = p[3] + eps;
    return p[0] * (qe * qe) / (1.0 + eps * eps);
}
// 22. A·xⁿ/(Kⁿ + xⁿ), every x < 0 evaluated as 0
template <class T, class X = double>
VX_ALWAYS_INLINE T hill(X x, const T* p) {
    const X xx = numeric::select(x < 0.0, X(0.0), x);
    const T K = guard::pos_width(p[1]);
    const T xn = pow_nonneg(xx, p[2]);
    return p[0] * xn / (pow_nonneg(K, p[2]) + xn);
}
// 23. A·x/(B + x)   (Michaelis–Menten)
template <class T, class X = double>
VX_ALWAYS_INLINE T hyperbola(X x, const T* p) {
    return p[0] * x / (guard::nonzero(p[1]) + x);
}

// Thermal-lens times: |t| < 1e-30 is evaluated as t = 1e-30.
VX_ALWAYS_INLINE double tl_time(double t) {
    return std::fabs(t) < 1e-30 ? 1e-30 : t;
}
VX_ALWAYS_INLINE numeric::Pack tl_time(numeric::Pack t) {
    return numeric::select(numeric::vecmath::fabs(t) < 1e-30, numeric::Pack(1e-30), t);
}

// 24. I_p·[1 − θ/(1 + 2·tc/t)]²   (Shen, mode-mismatched, simple form)
template <class T, class X = double>
VX_ALWAYS_INLINE T thermal_lens(X t, const T* p) {
    const X tt = tl_time(t);
    const T u = 1.0 - p[1] / (1.0 + 2.0 * p[2] / tt);
    return p[0] * (u * u);
}
// 25. the same plus a constant C
template <class T, class X = double>
VX_ALWAYS_INLINE T thermal_lens_offset(X t, const T* p) {
    return thermal_lens(t, p) + p[3];
}
// 26. I₀·[1 − (θ/2)·arctan(2mV / (((1 + 2M)² + V²)·(tc/(2t)) + 1 + 2m + V²))]²
// with the set-up's geometry m, M, V fixed.
template <class T, class X = double>
VX_ALWAYS_INLINE T thermal_lens_shen_full(X t, const T* p, double m, double M, double V) {
    using numeric::vecmath::atan;
    const X tt = tl_time(t);
    const double a = (1.0 + 2.0 * M) * (1.0 + 2.0 * M) + V * V;
    const double b = 1.0 + 2.0 * m + V * V;
    const T u = 1.0 - (p[1] / 2.0) * atan(2.0 * m * V / (a * (p[2] / (2.0 * tt)) + b));
    return p[0] * (u * u);
}

}  // namespace models

// One model of the library: its name, parameter labels and count, and its evaluation over an
// array of x together with, when asked, the exact Jacobian. Cheap to copy; default-constructed
// it is empty (no evaluation).
class Model {
  public:
    // f[i] = model(x[i]) − y[i] for i < n; with y null, the model alone.
    using EvalFn = void (*)(const double* x, Eigen::Index n, const double* p, const double* geom,
                            const double* y, double* f);
    // f as above and J(i, j) = ∂f[i]/∂p[j], stored column-major with leading dimension ldj.
    using JacFn = void (*)(const double* x, Eigen::Index n, const double* p, const double* geom,
                           const double* y, double* f, double* J, Eigen::Index ldj);

    Model() = default;
    Model(std::string name, std::vector<std::string> labels, int n_params, EvalFn eval, JacFn jac,
          std::array<double, 3> geometry = {0, 0, 0})
        : name_(std::move(name)),
          labels_(std::move(labels)),
          n_params_(n_params),
          eval_(eval),
          jac_(jac),
          geometry_(geometry) {}

    const std::string& name() const { return name_; }
    const std::vector<std::string>& labels() const { return labels_; }
    int n_params() const { return n_params_; }
    // The fixed geometry (m, M, V) of the full Shen model; zeros for every other model.
    const std::array<double, 3>& geometry() const { return geometry_; }
    bool empty() const { return eval_ == nullptr; }
    explicit operator bool() const { return eval_ != nullptr; }

    // Allocation-free forms: p holds n_params() values. With y given, f receives the
    // residuals model − y instead of the values (one pass over the samples).
    void evaluate(const double* x, Eigen::Index n, const double* p, double* f,
                  const double* y = nullptr) const {
        eval_(x, n, p, geometry_.data(), y, f);
    }
    void jacobian(const double* x, Eigen::Index n, const double* p, double* f, double* J,
                  Eigen::Index ldj, const double* y = nullptr) const {
        jac_(x, n, p, geometry_.data(), y, f, J, ldj);
    }

    // The model at every x. The parameter count must match n_params().
    Array operator()(const Array& x, const double* p) const {
        Array f(x.size());
        evaluate(x.data(), x.size(), p, f.data());
        return f;
    }
    Array operator()(const Array& x, const Array& p) const;
    Array operator()(const Array& x, const std::vector<double>& p) const;
    Array operator()(const Array& x, std::initializer_list<double> p) const;

  private:
    std::string name_;
    std::vector<std::string> labels_;
    int n_params_ = 0;
    EvalFn eval_ = nullptr;
    JacFn jac_ = nullptr;
    std::array<double, 3> geometry_{0, 0, 0};
};

}  // namespace vx

#pragma once
// Evaluation kernels shared by every library model: the value loop (T = double) and the
// value-and-Jacobian loop (T = Dual<K>), instantiated once per model from a stateless callable
// f(x, const T* p, const double* geometry). Neither allocates.
//
// Models whose arithmetic has no branch on the sample also have packed kernels: the callable
// is then called with x a Pack of four samples and T = Pack or Dual<K, Pack>, so that the
// point loop runs in vector registers. The last samples are evaluated as a full pack padded
// with the final sample, so every value is the one the same lane would give anywhere.
#include <Eigen/Core>
#include <algorithm>
#include <utility>

#include "numeric/dual.h"
#include "numeric/vecmath.h"

namespace vx::model_eval {

namespace detail {
// The parameters and the geometry copied into locals, which the stores of the point loop
// cannot alias, so that everything computed from them alone is hoisted out of it.
template <int K>
VX_ALWAYS_INLINE void copy_in(const double* p, double* q, double* g, const double* geom) {
    for (int j = 0; j < K; ++j) q[j] = p[j];
    for (int j = 0; j < 3; ++j) g[j] = geom ? geom[j] : 0.0;
}

// The parameters as independent variables.
template <int K, class D>
VX_ALWAYS_INLINE void seed(D* seeds, const double* q) {
    [&]<int... J>(std::integer_sequence<int, J...>) {
        ((seeds[J] = D::variable(typename D::Scalar(q[J]), J)), ...);
    }
    (std::make_integer_sequence<int, K>{});
}

// The samples from i on as one pack: four of them, or the last few padded with the final one.
VX_ALWAYS_INLINE numeric::Pack samples_at(const double* x, Eigen::Index i, Eigen::Index n) {
    using numeric::Pack;
    if (i + Pack::size <= n) return Pack::load(x + i);
    Pack r;
    for (int k = 0; k < Pack::size; ++k) r.v[k] = x[std::min<Eigen::Index>(i + k, n - 1)];
    return r;
}

// The lanes of y from i on (zeros for a null y), as samples_at pads them.
VX_ALWAYS_INLINE numeric::Pack offsets_at(const double* y, Eigen::Index i, Eigen::Index n) {
    return y ? samples_at(y, i, n) : numeric::Pack(0.0);
}

// Stores the lanes of v that belong to samples i, i + 1, ... < n at out + i.
VX_ALWAYS_INLINE void store_at(const numeric::Pack& v, double* out, Eigen::Index i,
                               Eigen::Index n) {
    if (i + numeric::Pack::size <= n) return v.store(out + i);
    for (Eigen::Index k = i; k < n; ++k) out[k] = v.v[k - i];
}
}  // namespace detail

template <int K, class F>
[[gnu::flatten]] VX_CLONES void evaluate(const double* x, Eigen::Index n, const double* p,
                                         const double* geom, const double* y, double* f) {
    const F fn{};
    double q[K], g[3];
    detail::copy_in<K>(p, q, g, geom);
    for (Eigen::Index i = 0; i < n; ++i) f[i] = fn(x[i], static_cast<const double*>(q), g);
    if (y)
        for (Eigen::Index i = 0; i < n; ++i) f[i] -= y[i];
}

template <int K, class F>
[[gnu::flatten]] VX_CLONES void jacobian(const double* x, Eigen::Index n, const double* p,
                                         const double* geom, const double* y, double* f, double* J,
                                         Eigen::Index ldj) {
    using D = numeric::Dual<K>;
    const F fn{};
    double q[K], g[3];
    detail::copy_in<K>(p, q, g, geom);
    D seeds[K];
    detail::seed<K>(seeds, q);
    for (Eigen::Index i = 0; i < n; ++i) {
        const D r = fn(x[i], static_cast<const D*>(seeds), g);
        f[i] = y ? r.v - y[i] : r.v;
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j) J[i + j * ldj] = r.d[j];
    }
}

// The packed kernels run their point loop over whole packs, with no test for the last samples
// and none for y inside it, then the padded last pack if any.
template <int K, class F>
[[gnu::flatten]] VX_CLONES void evaluate_packed(const double* x, Eigen::Index n, const double* p,
                                                const double* geom, const double* y, double* f) {
    using numeric::Pack;
    const F fn{};
    double c[K], g[3];
    detail::copy_in<K>(p, c, g, geom);
    Pack q[K];
    for (int j = 0; j < K; ++j) q[j] = Pack(c[j]);
    const Eigen::Index whole = n / Pack::size * Pack::size;
    auto at = [&](const Pack& xs) { return fn(xs, static_cast<const Pack*>(q), g); };
    if (y)
        for (Eigen::Index i = 0; i < whole; i += Pack::size)
            (at(Pack::load(x + i)) - Pack::load(y + i)).store(f + i);
    else
        for (Eigen::Index i = 0; i < whole; i += Pack::size) at(Pack::load(x + i)).store(f + i);
    if (whole < n) {
        const Pack v = at(detail::samples_at(x, whole, n));
        detail::store_at(y ? v - detail::offsets_at(y, whole, n) : v, f, whole, n);
    }
}

template <int K, class F>
[[gnu::flatten]] VX_CLONES void jacobian_packed(const double* x, Eigen::Index n, const double* p,
                                                const double* geom, const double* y, double* f,
                                                double* J, Eigen::Index ldj) {
    using numeric::Pack;
    using D = numeric::Dual<K, Pack>;
    const F fn{};
    double q[K], g[3];
    detail::copy_in<K>(p, q, g, geom);
    D seeds[K];
    detail::seed<K>(seeds, q);
    const Eigen::Index whole = n / Pack::size * Pack::size;
    auto at = [&](const Pack& xs) { return fn(xs, static_cast<const D*>(seeds), g); };
    auto store_partials = [&](const D& r, Eigen::Index i) {
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j) r.d[j].store(J + j * ldj + i);
    };
    if (y) {
        for (Eigen::Index i = 0; i < whole; i += Pack::size) {
            const D r = at(Pack::load(x + i));
            (r.v - Pack::load(y + i)).store(f + i);
            store_partials(r, i);
        }
    } else {
        for (Eigen::Index i = 0; i < whole; i += Pack::size) {
            const D r = at(Pack::load(x + i));
            r.v.store(f + i);
            store_partials(r, i);
        }
    }
    if (whole < n) {
        const D r = at(detail::samples_at(x, whole, n));
        detail::store_at(y ? r.v - detail::offsets_at(y, whole, n) : r.v, f, whole, n);
#pragma GCC unroll 16
        for (int j = 0; j < K; ++j) detail::store_at(r.d[j], J + j * ldj, whole, n);
    }
}

}  // namespace vx::model_eval

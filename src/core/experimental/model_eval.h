#pragma once
// Evaluation kernels shared by every library model: the value loop (T = double) and the
// value-and-Jacobian loop (T = Dual<K>), instantiated once per model from a stateless callable
// f(x, const T* p, const double* geometry). Neither allocates.
#include <Eigen/Core>

#include "numeric/dual.h"

namespace vx::model_eval {

template <int K, class F>
[[gnu::flatten]] void evaluate(const double* x, Eigen::Index n, const double* p, const double* geom,
                               double* f) {
    const F fn{};
    double q[K];
    for (int j = 0; j < K; ++j) q[j] = p[j];
    for (Eigen::Index i = 0; i < n; ++i) f[i] = fn(x[i], static_cast<const double*>(q), geom);
}

template <int K, class F>
[[gnu::flatten]] void jacobian(const double* x, Eigen::Index n, const double* p, const double* geom,
                               double* f, double* J, Eigen::Index ldj) {
    using D = numeric::Dual<K>;
    const F fn{};
    D q[K];
    for (int j = 0; j < K; ++j) q[j] = D::variable(p[j], j);
    for (Eigen::Index i = 0; i < n; ++i) {
        const D r = fn(x[i], static_cast<const D*>(q), geom);
        f[i] = r.v;
        for (int j = 0; j < K; ++j) J[i + j * ldj] = r.d[j];
    }
}

}  // namespace vx::model_eval

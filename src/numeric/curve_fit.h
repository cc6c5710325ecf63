#pragma once
// Curve-fitting problems from models written once as templates over the scalar type:
//
//     struct Gaussian {
//         template <class T> T operator()(double x, const T* p) const {
//             using namespace vx::numeric::math;
//             const T z = (x - p[1]) / p[2];
//             return p[0] * exp(-0.5 * z * z);
//         }
//     };
//
// A generic lambda `[](double x, const auto* p) { ... }` works as well. With T = double the
// callable gives values; with T = Dual<N> it gives exact Jacobian rows. Nothing is allocated per
// point: the dual width N is chosen once from the parameter count (parameters beyond 32 are
// differentiated in passes of 32).
#include <Eigen/Core>
#include <algorithm>
#include <memory>
#include <utility>

#include "base/array.h"
#include "numeric/dual.h"
#include "numeric/least_squares.h"

namespace vx::numeric {

namespace detail {

// values[i] = f(x[i], p) and J(i, j) = sign · ∂f/∂p_j (x[i], p) with duals of width N, in
// passes of N parameters. J must be m x n.
template <int N, class F>
void _curve_jacobian_n(const F& f, const double* x, int m, const double* p, int n, double* values,
                       Eigen::MatrixXd& J, double sign) {
    Dual<N> stack[32];
    std::unique_ptr<Dual<N>[]> heap;
    Dual<N>* q = stack;
    if (n > 32) {
        heap.reset(new Dual<N>[n]);
        q = heap.get();
    }
    for (int start = 0; start < n; start += N) {
        const int width = std::min(N, n - start);
        for (int j = 0; j < n; ++j) q[j] = Dual<N>(p[j]);
        for (int k = 0; k < width; ++k) q[start + k].d[k] = 1.0;
        const Dual<N>* cq = q;
        for (int i = 0; i < m; ++i) {
            const Dual<N> y = f(x[i], cq);
            if (start == 0) values[i] = y.v;
            for (int k = 0; k < width; ++k) J(i, start + k) = sign * y.d[k];
        }
    }
}

}  // namespace detail

// Values and exact Jacobian of a templated model over the samples x (m of them) at p.
// `values` receives m doubles; J is resized to m x n.
// With sign = -1 the Jacobian is that of the residuals y − f.
template <class F>
void curve_jacobian(const F& f, const double* x, int m, const double* p, int n, double* values,
                    Eigen::MatrixXd& J, double sign = 1.0) {
    if (J.rows() != m || J.cols() != n) J.resize(m, n);
    if (n <= 2) return detail::_curve_jacobian_n<2>(f, x, m, p, n, values, J, sign);
    if (n <= 3) return detail::_curve_jacobian_n<3>(f, x, m, p, n, values, J, sign);
    if (n <= 4) return detail::_curve_jacobian_n<4>(f, x, m, p, n, values, J, sign);
    if (n <= 6) return detail::_curve_jacobian_n<6>(f, x, m, p, n, values, J, sign);
    if (n <= 8) return detail::_curve_jacobian_n<8>(f, x, m, p, n, values, J, sign);
    if (n <= 12) return detail::_curve_jacobian_n<12>(f, x, m, p, n, values, J, sign);
    if (n <= 16) return detail::_curve_jacobian_n<16>(f, x, m, p, n, values, J, sign);
    if (n <= 24) return detail::_curve_jacobian_n<24>(f, x, m, p, n, values, J, sign);
    return detail::_curve_jacobian_n<32>(f, x, m, p, n, values, J, sign);
}

// The least-squares problem of fitting y ≈ f(x, p) with residuals y_i − f(x_i, p), all
// weights 1, and the exact Jacobian through dual numbers. The problem keeps its own copy of
// the data and of f.
template <class F>
Problem make_curve_problem(const vx::Array& x, const vx::Array& y, int n_params, F f) {
    struct Data {
        vx::Array x, y;
        F f;
    };
    auto data = std::make_shared<Data>(Data{x, y, std::move(f)});
    Problem problem;
    problem.n_params = n_params;
    problem.n_residuals = static_cast<int>(std::min(x.size(), y.size()));
    const int m = problem.n_residuals;
    problem.residuals = [data, m](const double* p, double* r) {
        const double* xs = data->x.data();
        const double* ys = data->y.data();
        for (int i = 0; i < m; ++i) r[i] = ys[i] - data->f(xs[i], p);
    };
    problem.jacobian = [data, m, n_params](const double* p, double* r, Eigen::MatrixXd& J) {
        curve_jacobian(data->f, data->x.data(), m, p, n_params, r, J, -1.0);
        const double* ys = data->y.data();
        for (int i = 0; i < m; ++i) r[i] = ys[i] - r[i];
    };
    return problem;
}

}  // namespace vx::numeric

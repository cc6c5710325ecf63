// Bounded fit of many overlapping Lorentzian peaks: with unit parameter scales it stops on its
// tolerances after a modest number of evaluations (column-norm scaling crawls to the cap here).
#include <gtest/gtest.h>

#include <fast_float/fast_float.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "numeric/least_squares.h"

namespace vx::numeric {
namespace {

TEST(TrfPeaks, EightOverlappingLorentziansConvergeWithUnitScales) {
    constexpr int n = 8, k = 3, m = 400;
    // y of tools/refgen/eight_lorentzians.py: peaks at 400…1620 on a baseline of 50, noise sd 10.
    Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(m, 100, 1800), y(m);
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/eight_lorentzians.txt");
    std::string line;
    int rows = 0;
    while (rows < m && std::getline(in, line))
        fast_float::from_chars(line.data(), line.data() + line.size(), y[rows++]);
    ASSERT_EQ(rows, m);
    // Starts of equal width at the local maxima a deconvolution would seed from.
    const int seeds[n] = {44, 70, 88, 133, 164, 177, 199, 221};
    const double span = y.maxCoeff() - y.minCoeff(), w = (1800 - 100) / (4.0 * n);
    const double inf = std::numeric_limits<double>::infinity();
    Eigen::VectorXd p0(n * k);
    Options o;
    o.method = Method::TrustRegionReflective;
    for (int j = 0; j < n; ++j) {
        const int i = seeds[j];
        p0.segment<3>(j * k) << std::max(y[i] - y.minCoeff(), 0.05 * span), x[i], w;
        o.lower.insert(o.lower.end(), {0.0, 100.0, 1e-6});
        o.upper.insert(o.upper.end(), {inf, 1800.0, 1700.0});
    }
    Problem pr;
    pr.n_params = n * k;
    pr.n_residuals = m;
    pr.residuals = [&](const double* p, double* r) {
        for (int i = 0; i < m; ++i) {
            double s = -y[i];
            for (int j = 0; j < n; ++j) {
                const double d = x[i] - p[j * k + 1], g = p[j * k + 2];
                s += p[j * k] * g * g / (d * d + g * g);
            }
            r[i] = s;
        }
    };
    pr.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
        pr.residuals(p, r);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                const double A = p[j * k], d = x[i] - p[j * k + 1], g = p[j * k + 2];
                const double D = d * d + g * g;
                J(i, j * k) = g * g / D;
                J(i, j * k + 1) = 2 * A * g * g * d / (D * D);
                J(i, j * k + 2) = 2 * A * g * d * d / (D * D);
            }
    };
    o.max_evaluations = 60000;
    o.x_scale.assign(n * k, 1.0);
    const Summary s = least_squares(pr, p0, o);
    EXPECT_EQ(s.status, Status::Converged) << s.message;
    EXPECT_LT(s.evaluations, 500);
    // Far below the cost at the start (column-norm scaling stops at the cap near 1e6).
    Eigen::VectorXd r0(m);
    pr.residuals(p0.data(), r0.data());
    EXPECT_LT(s.cost, 6e5);
    EXPECT_LT(s.cost, 0.05 * 0.5 * r0.squaredNorm());
}

}  // namespace
}  // namespace vx::numeric

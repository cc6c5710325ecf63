#include "numeric/als.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

namespace vx::numeric {
namespace {

// The iteration written out with dense matrices.
Array dense_als(const Array& y, double lam, double p, int niter) {
    const Eigen::Index n = y.size();
    Eigen::MatrixXd d = Eigen::MatrixXd::Zero(std::max<Eigen::Index>(n - 2, 0), n);
    for (Eigen::Index j = 0; j + 2 < n; ++j) {
        d(j, j) = 1.0;
        d(j, j + 1) = -2.0;
        d(j, j + 2) = 1.0;
    }
    const Eigen::MatrixXd dtd = lam * d.transpose() * d;
    Eigen::VectorXd w = Eigen::VectorXd::Ones(n);
    Eigen::VectorXd z = y.matrix();
    for (int it = 0; it < niter; ++it) {
        const Eigen::MatrixXd a = Eigen::MatrixXd(w.asDiagonal()) + dtd;
        z = a.ldlt().solve(w.cwiseProduct(y.matrix()));
        for (Eigen::Index i = 0; i < n; ++i) w[i] = y[i] > z[i] ? p : 1.0 - p;
    }
    return z.array();
}

TEST(AlsBaseline, AgreesWithDenseIterationAtEverySize) {
    std::mt19937 rng(17);
    std::normal_distribution<double> g(0.0, 1.0);
    // Sizes around the switch to the two-ended elimination, odd and even.
    for (Eigen::Index n : {1, 2, 3, 4, 7, 8, 9, 10, 11, 64, 101}) {
        Array y(n);
        for (Eigen::Index i = 0; i < n; ++i) y[i] = 0.01 * double(i * i) + g(rng);
        const auto z = als_baseline(y, 50.0, 0.05, 4);
        ASSERT_TRUE(z) << n;
        EXPECT_LT((*z - dense_als(y, 50.0, 0.05, 4)).abs().maxCoeff(), 1e-10) << n;
    }
}

// The weights settle after a few iterations; the solver stops there, and the baseline is the
// one every further iteration would give, at both sizes of the solver.
TEST(AlsBaseline, StoppingWhenWeightsSettleChangesNothing) {
    for (Eigen::Index n : {7, 300}) {
        Array y(n);
        for (Eigen::Index i = 0; i < n; ++i)
            y[i] = 2.0 + 0.01 * double(i) + 0.3 * std::sin(12.9898 * double(i)) +
                   (i % 50 == 25 ? 5.0 : 0.0);
        const auto settled = als_baseline(y, 1e3, 0.01, 200);
        ASSERT_TRUE(settled) << n;
        EXPECT_LT((*settled - dense_als(y, 1e3, 0.01, 200)).abs().maxCoeff(), 1e-9) << n;
        // Fewer iterations than it takes to settle still give the dense iteration's answer.
        const auto two = als_baseline(y, 1e3, 0.01, 2);
        EXPECT_LT((*two - dense_als(y, 1e3, 0.01, 2)).abs().maxCoeff(), 1e-9) << n;
        EXPECT_GT((*two - *settled).abs().maxCoeff(), 1e-6) << n;
    }
}

TEST(AlsBaseline, DegenerateParameters) {
    const Array y = Array::LinSpaced(40, 0.0, 3.0).sin();
    EXPECT_TRUE((*als_baseline(y, 1e5, 0.01, 0) == y).all());  // no solve: z = y
    EXPECT_FALSE(als_baseline(y, -1e5, 0.01, 3));              // indefinite system
    EXPECT_FALSE(als_baseline(y, NAN, 0.01, 3));
    EXPECT_FALSE(als_baseline(y.head(5), -1e5, 0.01, 3));
    EXPECT_EQ(als_baseline(Array(), 1e5, 0.01, 15)->size(), 0);
}

}  // namespace
}  // namespace vx::numeric

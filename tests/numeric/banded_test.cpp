/*
 * Checks the banded solver against Eigen's dense LDLT on random symmetric systems, and checks that
 * factorisation reports failure on unusable input. Each system is written twice, as bands and as a
 * full matrix, then factorised before it is solved.
 */
#include "numeric/banded.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <random>

namespace vx::numeric {
namespace {

TEST(SymmetricBanded, AgreesWithDenseSolve) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int p : {0, 1, 2, 4}) {
        for (Eigen::Index n : {1, 2, 3, 7, 8, 9, 40, 201}) {
            SymmetricBanded a(n, p);
            Eigen::MatrixXd dense = Eigen::MatrixXd::Zero(n, n);
            // Entry (i + d, i) is stored as lower(d, i). When p reaches past the matrix, as with n
            // = 1 and p = 4, the inner loop leaves those bands unwritten.
            for (int d = 1; d <= p; ++d)
                for (Eigen::Index i = 0; i + d < n; ++i) {
                    const double v = u(rng);
                    a.lower(d, i) = v;
                    dense(i + d, i) = dense(i, i + d) = v;
                }
            for (Eigen::Index i = 0; i < n; ++i) {  // diagonally dominant: positive definite
                // A row has at most 2p off-diagonal entries of size up to 1: for p = 2 they sum to
                // at most 4, against a diagonal of at least 5.
                a.lower(0, i) = dense(i, i) = 2.0 * p + 1.0 + std::abs(u(rng));
            }
            Array b(n);
            for (double& v : b) v = u(rng);
            ASSERT_TRUE(a.factorize());
            const Eigen::VectorXd ref = dense.ldlt().solve(b.matrix());
            EXPECT_LT((a.solve(b).matrix() - ref).cwiseAbs().maxCoeff(), 1e-13) << p << " " << n;
        }
    }
}

TEST(SymmetricBanded, RejectsIndefiniteMatrix) {
    SymmetricBanded a(3, 1);
    a.lower(0, 0) = 1.0;
    a.lower(0, 1) = 1.0;
    a.lower(0, 2) = 1.0;
    // Eliminating the first column leaves a second pivot of 1 - 2 * 2 = -3.
    a.lower(1, 0) = 2.0;  // [[1,2],[2,1]] block is indefinite
    EXPECT_FALSE(a.factorize());
    SymmetricBanded nan(2, 1);
    // Comparisons with NaN are false, so a check for pivot <= 0 alone would miss this one.
    nan.lower(0, 0) = NAN;
    nan.lower(0, 1) = 1.0;
    EXPECT_FALSE(nan.factorize());
}

}  // namespace
}  // namespace vx::numeric

#pragma once
// Direct solver for symmetric positive-definite banded systems (LDL^T factorisation).
#include <vector>

#include "base/array.h"

namespace vx::numeric {

// An n x n symmetric matrix with `half_bandwidth` diagonals on each side of the main one,
// stored by its lower diagonals. Factorisation and solves cost O(n * half_bandwidth^2), so a
// pentadiagonal system of a million unknowns is solved in milliseconds.
class SymmetricBanded {
  public:
    SymmetricBanded(Eigen::Index n, int half_bandwidth);

    Eigen::Index size() const { return n_; }
    int half_bandwidth() const { return p_; }

    // Element (i + d, i) of the lower triangle, 0 <= d <= half_bandwidth; (i, i) for d = 0.
    double& lower(int d, Eigen::Index i) { return a_[static_cast<std::size_t>(d)][i]; }
    double lower(int d, Eigen::Index i) const { return a_[static_cast<std::size_t>(d)][i]; }
    Array& diagonal(int d) { return a_[static_cast<std::size_t>(d)]; }

    // Factorises in place of a private copy; false when a pivot is not positive and finite
    // (the matrix is not positive definite to working precision).
    bool factorize();

    // Solves A z = b with the last factorisation. Precondition: factorize() returned true.
    Array solve(const Array& b) const;
    // The same, overwriting b with the solution (no allocation).
    void solve_in_place(Array& b) const;

  private:
    bool factorize_penta();
    void solve_penta(Array& z) const;

    // One end of the two-ended pentadiagonal factorisation: its rows in elimination order
    // (forwards from the top, backwards from the bottom).
    struct Chain {
        Eigen::Index rows = 0;       // rows eliminated from this end
        std::vector<double> l1, l2;  // L(i + 1, i), L(i + 2, i) in the chain's own order
        std::vector<double> dinv;    // 1 / D(i)
    };

    Eigen::Index n_;
    int p_;
    std::vector<Array> a_;  // a_[d][i] = A(i + d, i)
    std::vector<Array> l_;  // unit lower factor, l_[d][i] = L(i + d, i), d >= 1
    Array dinv_;            // 1 / D(i, i)
    Chain top_, bottom_;    // pentadiagonal case: the two ends meet at rows k, k + 1
    Eigen::Index k_ = 0;
    double s11_ = 0, s21_ = 0, s22_ = 0;  // the 2 x 2 Schur complement of the meeting rows
};

}  // namespace vx::numeric

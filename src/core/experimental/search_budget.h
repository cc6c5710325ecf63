#pragma once
// The budget of the model searches ("Automático (Melhor Ajuste)" and "Ajuste Inteligente (IA)").
//
// Every candidate is first fitted with a cap on its work: a number of evaluations that shrinks as
// the series grows (the whole cap of a single fit up to 500 samples, so short series are
// searched as before). A candidate that converges within it is final. One that does not is
// continued, from where it stopped and up to the cap of a single fit, only while it beats every
// candidate that did converge; the others cannot win at the point they reached and are dropped.
// The thermal-lens candidates of the smart search, whose robust multi-start fit is far dearer
// than one fit, are tried first on a thinned copy of a long series and fitted on every point
// only while that copy's R² is within kThinnedMargin of the best converged candidate.
// The choice depends on the candidates' results alone, never on timing or threads.
#include <vector>

#include "base/array.h"
#include "core/fit_result.h"
#include "core/model.h"

namespace vx::search {

// Cap on a single fit's residual evaluations (exact Jacobians charged n_params each).
constexpr int kMaxEvaluations = 30000;

// Longest series the robust thermal-lens candidates are first tried on, and how far below the best
// converged R² their thinned R² may be and still get the fit on every point.
constexpr Eigen::Index kThinnedSearchPoints = 2048;
constexpr double kThinnedMargin = 0.01;

// A fit that ran to completion, or stopped at its cap (finished false) at the best point found.
struct Trial {
    Array params;
    double r2 = 0;
    bool finished = false;
    int evaluations = 0;             // charged against the cap
    std::vector<BoundHit> at_bound;  // of a bounded (thermal-lens) fit
    int iterations = 0;              // steps taken (of the last round)
};

// The first-round cap for a series of n samples.
int first_round_cap(Eigen::Index n);

// One unbounded Levenberg–Marquardt fit from p0 with at most `cap` evaluations. Throws vx::Error
// when the fit fails; reaching the cap is a failure unless allow_unfinished.
// With sigma the residuals are divided by it (weights 1/σ²); R² stays unweighted.
Trial fit_capped(const Model& func, const Array& x, const Array& y, const std::vector<double>& p0,
                 int cap, bool allow_unfinished, const Array* sigma = nullptr);

// The second round for a candidate that stopped at its first-round cap: on from its parameters
// with the rest of a single fit's cap. Throws vx::Error when it fails or still does not converge.
Trial finish(const Model& func, const Array& x, const Array& y, const Trial& first,
             const Array* sigma = nullptr);

// Every k-th sample and the last one, k the smallest stride that leaves at most about at_most.
void thin(const Array& x, const Array& y, Eigen::Index at_most, Array& xs, Array& ys);

// Whether an unfinished first-round candidate deserves its second round, given the best R² of
// the candidates that converged (NaN or -inf when none did).
bool worth_finishing(const Trial& t, double best_finished_r2);

}  // namespace vx::search

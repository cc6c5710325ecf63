#pragma once
// Asymmetric least squares baseline (Eilers and Boelens, 2005).
#include <optional>

#include "base/array.h"

namespace vx::numeric {

// The baseline z of equally spaced samples y: niter times, solve (W + lam D^T D) z = W y, with
// D the second-difference matrix and W the diagonal of the weights (all 1 at first), then set
// each weight to p where y > z and to 1 - p elsewhere. The z of the last solve is returned
// (y itself when niter < 1); the iterations end early once no weight changes, since every
// further solve would give the same z. Cost linear in the number of samples. Absent when a system
// is not positive definite (for instance lam < 0 or NaN, or p outside [0, 1] in a way that breaks
// it).
std::optional<Array> als_baseline(const Array& y, double lam, double p, int niter);

}  // namespace vx::numeric

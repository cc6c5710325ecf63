#include "numeric/least_squares_internal.h"

namespace vx::numeric::detail {

Summary trust_region_reflective(const Problem&, const Eigen::VectorXd& p0, const Eigen::VectorXd&,
                                const Eigen::VectorXd&, const Options&, int) {
    Summary s;
    s.params = p0;
    s.message = "trust-region reflective is not available yet";
    return s;
}

}  // namespace vx::numeric::detail

// Householder QR with column pivoting, the column norms downdated as the reduction goes (Moré
// 1978, §3; MINPACK's qrfac).
#include "numeric/pivoted_qr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vx::numeric::detail {

namespace {
constexpr double kEps = std::numeric_limits<double>::epsilon();
}  // namespace

// On return the strict upper triangle of a's first n rows holds R's, rdiag its diagonal, ipvt
// the pivot order (column j of R belongs to original column ipvt[j]) and acnorm the norms of the
// original columns; column k from row k down holds the k-th Householder vector v, with
// H_k = I − v vᵀ / v[0]. rdiag holds, until column j is reduced, the norm of its part still to
// be reduced, downdated after each reflection; wa holds that norm as last computed in full, and
// the norm is computed again when the downdate has lost too many digits to cancellation.
void _pivoted_qr(Eigen::MatrixXd& a, Eigen::VectorXi& ipvt, Eigen::VectorXd& rdiag,
                 Eigen::VectorXd& acnorm, Eigen::VectorXd& wa) {
    const Eigen::Index m = a.rows();
    const int n = static_cast<int>(a.cols());
    Eigen::VectorXd& remaining_norm = rdiag;
    Eigen::VectorXd& computed_norm = wa;
    for (int j = 0; j < n; ++j) {
        acnorm[j] = a.col(j).norm();
        remaining_norm[j] = computed_norm[j] = acnorm[j];
        ipvt[j] = j;
    }
    for (int k = 0; k < n; ++k) {
        // The column with the largest remaining norm goes to position k.
        int pivot = k;
        for (int j = k + 1; j < n; ++j)
            if (remaining_norm[j] > remaining_norm[pivot]) pivot = j;
        if (pivot != k) {
            a.col(k).swap(a.col(pivot));
            remaining_norm[pivot] = remaining_norm[k];
            computed_norm[pivot] = computed_norm[k];
            std::swap(ipvt[k], ipvt[pivot]);
        }
        // The reflector that takes column k below the diagonal to zero.
        auto v = a.col(k).tail(m - k);
        double diagonal = v.norm();
        if (diagonal != 0.0) {
            if (v[0] < 0.0) diagonal = -diagonal;
            v /= diagonal;
            v[0] += 1.0;
            for (int j = k + 1; j < n; ++j) {
                auto c = a.col(j).tail(m - k);
                c -= (v.dot(c) / v[0]) * v;
                if (remaining_norm[j] != 0.0) {
                    const double t = a(k, j) / remaining_norm[j];
                    remaining_norm[j] *= std::sqrt(std::max(0.0, 1.0 - t * t));
                    const double ratio = remaining_norm[j] / computed_norm[j];
                    if (0.05 * ratio * ratio <= kEps) {
                        remaining_norm[j] = a.col(j).tail(m - k - 1).norm();
                        computed_norm[j] = remaining_norm[j];
                    }
                }
            }
        }
        rdiag[k] = -diagonal;
    }
}

// b ← Qᵀ b: H_k b = b − (vᵀb / v[0]) v for k = 0 .. n − 1.
void _apply_qt(const Eigen::MatrixXd& a, Eigen::VectorXd& b) {
    const Eigen::Index m = a.rows();
    const int n = static_cast<int>(a.cols());
    for (int k = 0; k < n; ++k) {
        if (a(k, k) == 0.0) continue;
        const auto v = a.col(k).tail(m - k);
        auto t = b.tail(m - k);
        t -= (v.dot(t) / a(k, k)) * v;
    }
}

}  // namespace vx::numeric::detail

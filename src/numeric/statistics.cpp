#include "numeric/statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx::numeric {

double mean(const Array& a) {
    return a.size() ? a.sum() / static_cast<double>(a.size()) : NAN;
}

double median(const Array& a) {
    const auto n = static_cast<std::size_t>(a.size());
    if (n == 0) return NAN;
    std::vector<double> v(a.data(), a.data() + n);
    const std::size_t mid = n / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (n % 2 == 1) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
    return (lower + upper) / 2.0;
}

std::optional<double> pearson(const Array& a, const Array& b) {
    if (a.size() != b.size() || a.size() < 2) return std::nullopt;
    // Two passes about the means keep the sums free of cancellation.
    const Array da = a - mean(a);
    const Array db = b - mean(b);
    const double saa = (da * da).sum();
    const double sbb = (db * db).sum();
    const double sab = (da * db).sum();
    if (!std::isfinite(saa) || !std::isfinite(sbb) || !std::isfinite(sab)) return std::nullopt;
    if (saa == 0.0 || sbb == 0.0) return std::nullopt;
    const double r = sab / std::sqrt(saa * sbb);
    return std::clamp(r, -1.0, 1.0);
}

double r_squared(const Array& y, const Array& yhat) {
    const double ss_res = (y - yhat).square().sum();
    const double ss_tot = (y - mean(y)).square().sum();
    return ss_tot > 0.0 ? 1.0 - ss_res / ss_tot : 1.0;
}

}  // namespace vx::numeric

#include "numeric/statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/vecmath.h"

namespace vx::numeric {

VX_CLONES double sum(const double* a, Eigen::Index n) {
    Pack s0(0.0), s1(0.0), s2(0.0), s3(0.0);
    Eigen::Index i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 += Pack::load(a + i);
        s1 += Pack::load(a + i + 4);
        s2 += Pack::load(a + i + 8);
        s3 += Pack::load(a + i + 12);
    }
    const Pack s = (s0 + s1) + (s2 + s3);
    double total = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < n; ++i) total += a[i];
    return total;
}

bool all_finite(const double* a, Eigen::Index n) {
    // A sum is finite when every term is (barring overflow, which the exact check settles).
    if (std::isfinite(sum(a, n))) return true;
    for (Eigen::Index i = 0; i < n; ++i)
        if (!std::isfinite(a[i])) return false;
    return true;
}

VX_CLONES Extremes extremes(const double* a, Eigen::Index n) {
    Extremes out;
    if (n <= 0) return out;
    const Eigen::Index whole = n / Pack::size * Pack::size;
    Eigen::Index i = 0;
    if (whole > 0) {
        // Lane by lane: the largest value and the first index holding it, the smallest value
        // and the largest magnitude.
        using V = Pack::V;
        V hi = Pack::load(a).v, lo = hi;
        V mag = hi < 0.0 ? -hi : hi;
        V at = {0, 1, 2, 3}, index = at;
        for (i = Pack::size; i < whole; i += Pack::size) {
            const V v = Pack::load(a + i).v;
            index += 4.0;
            const auto up = v > hi;
            hi = up ? v : hi;
            at = up ? index : at;
            lo = v < lo ? v : lo;
            const V av = v < 0.0 ? -v : v;
            mag = av > mag ? av : mag;
        }
        out.max = hi[0];
        double where = at[0];
        out.min = lo[0];
        out.absmax = mag[0];
        for (int k = 1; k < Pack::size; ++k) {
            if (hi[k] > out.max || (hi[k] == out.max && at[k] < where)) {
                out.max = hi[k];
                where = at[k];
            }
            out.min = std::min(out.min, lo[k]);
            out.absmax = std::max(out.absmax, mag[k]);
        }
        out.argmax = static_cast<Eigen::Index>(where);
    } else {
        out.max = out.min = a[0];
        out.absmax = std::fabs(a[0]);
        i = 1;
    }
    for (; i < n; ++i) {
        if (a[i] > out.max) {
            out.max = a[i];
            out.argmax = i;
        }
        out.min = std::min(out.min, a[i]);
        out.absmax = std::max(out.absmax, std::fabs(a[i]));
    }
    return out;
}

double mean(const Array& a) {
    return a.size() ? a.sum() / static_cast<double>(a.size()) : NAN;
}

namespace {

// Reorders v[0, n) so that v[k] is its k-th smallest value, none of v[0, k) above it and none of
// v[k + 1, n) below. A quickselect whose partitions do not branch on the values: each value is
// swapped to its side and the boundary moves by the comparison's result, so noisy data (each
// comparison a coin toss for a branch predictor) cost no mispredictions; three times faster
// than std::nth_element on the thousand-odd first differences of a spectrum.
void _select(double* v, Eigen::Index n, Eigen::Index k) {
    Eigen::Index lo = 0, hi = n;  // [lo, hi) holds rank k
    while (hi - lo > 16) {
        const double a = v[lo], b = v[lo + (hi - lo) / 2], c = v[hi - 1];
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        // The values below the pivot to the front…
        Eigen::Index below = lo;
        for (Eigen::Index i = lo; i < hi; ++i) {
            const double x = v[i];
            const bool less = x < pivot;
            v[i] = v[below];
            v[below] = x;
            below += less;
        }
        if (k < below) {
            hi = below;
            continue;
        }
        // …then those equal to it (at least the pivot itself: the range shrinks every round).
        Eigen::Index equal = below;
        for (Eigen::Index i = below; i < hi; ++i) {
            const double x = v[i];
            const bool same = !(pivot < x);
            v[i] = v[equal];
            v[equal] = x;
            equal += same;
        }
        if (k < equal) return;
        lo = equal;
    }
    for (Eigen::Index i = lo + 1; i < hi; ++i) {
        const double x = v[i];
        Eigen::Index j = i;
        for (; j > lo && v[j - 1] > x; --j) v[j] = v[j - 1];
        v[j] = x;
    }
}

}  // namespace

double median(const Array& a) {
    const auto n = static_cast<std::size_t>(a.size());
    if (n == 0) return NAN;
    // With a NaN among the values no order exists: the answer is NaN, as the values give no
    // median (and the selection's comparisons would be meaningless).
    if (!all_finite(a.data(), a.size()) && a.isNaN().any()) return NAN;
    std::vector<double> v(a.data(), a.data() + n);
    const auto mid = static_cast<Eigen::Index>(n / 2);
    _select(v.data(), static_cast<Eigen::Index>(n), mid);
    const double upper = v[static_cast<std::size_t>(mid)];
    if (n % 2 == 1) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + mid);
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

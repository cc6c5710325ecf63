#include "numeric/peaks.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace vx::numeric {
namespace {

std::vector<Eigen::Index> local_maxima(const Array& y) {
    std::vector<Eigen::Index> peaks;
    const Eigen::Index n = y.size();
    Eigen::Index i = 1;
    while (i < n - 1) {
        if (y[i - 1] < y[i]) {
            Eigen::Index ahead = i + 1;
            while (ahead < n - 1 && y[ahead] == y[i]) ++ahead;
            if (y[ahead] < y[i]) {
                peaks.push_back((i + ahead - 1) / 2);
                i = ahead;
            }
        }
        ++i;
    }
    return peaks;
}

std::vector<Eigen::Index> select_by_distance(const Array& y, const std::vector<Eigen::Index>& peaks,
                                             Eigen::Index distance) {
    const std::size_t n = peaks.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return y[peaks[a]] < y[peaks[b]]; });
    std::vector<char> keep(n, 1);
    for (std::size_t r = n; r-- > 0;) {
        const std::size_t j = order[r];
        if (!keep[j]) continue;
        for (std::size_t k = j; k-- > 0 && peaks[j] - peaks[k] < distance;) keep[k] = 0;
        for (std::size_t k = j + 1; k < n && peaks[k] - peaks[j] < distance; ++k) keep[k] = 0;
    }
    std::vector<Eigen::Index> out;
    for (std::size_t j = 0; j < n; ++j)
        if (keep[j]) out.push_back(peaks[j]);
    return out;
}

// The prominence of the peak at p with the positions of its two bases.
struct Base {
    double prominence;
    Eigen::Index left, right;
};
Base _base(const Array& y, Eigen::Index p) {
    const Eigen::Index n = y.size();
    const double top = y[p];
    Base b{0.0, p, p};
    double left_min = top;
    for (Eigen::Index i = p; i >= 0 && y[i] <= top; --i)
        if (y[i] < left_min) left_min = y[i], b.left = i;
    double right_min = top;
    for (Eigen::Index i = p; i < n && y[i] <= top; ++i)
        if (y[i] < right_min) right_min = y[i], b.right = i;
    b.prominence = top - std::max(left_min, right_min);
    return b;
}

// The bases of many peaks at once, the same as _base gives them, in one pass over y from each
// end: a stack holds the samples not yet followed by a higher one, each with the lowest sample
// between it and the one below it on the stack; a sample pops the samples not higher than it
// and gathers their lowest, which makes the lowest since its nearest higher sample on that side.
// On ties the lowest sample nearest the peak is kept, as the walks do.
std::vector<Base> _bases(const Array& y, const std::vector<Eigen::Index>& peaks) {
    const Eigen::Index n = y.size();
    struct Entry {
        Eigen::Index at, low;  // the sample, and the lowest since the entry below it
    };
    std::vector<Eigen::Index> left(static_cast<std::size_t>(n)), right(left.size());
    std::vector<Entry> stack;
    stack.reserve(64);
    auto scan = [&](Eigen::Index from, Eigen::Index to, Eigen::Index step,
                    std::vector<Eigen::Index>& low) {
        stack.clear();
        for (Eigen::Index i = from; i != to; i += step) {
            Eigen::Index m = i;
            while (!stack.empty() && y[stack.back().at] <= y[i]) {
                if (y[stack.back().low] < y[m]) m = stack.back().low;
                stack.pop_back();
            }
            low[static_cast<std::size_t>(i)] = m;
            stack.push_back({i, m});
        }
    };
    scan(0, n, 1, left);
    scan(n - 1, -1, -1, right);
    std::vector<Base> out;
    out.reserve(peaks.size());
    for (Eigen::Index p : peaks) {
        const Eigen::Index l = left[static_cast<std::size_t>(p)];
        const Eigen::Index r = right[static_cast<std::size_t>(p)];
        out.push_back({y[p] - std::max(y[l], y[r]), l, r});
    }
    return out;
}

// The bases of the peaks: by the walks for a few peaks (each walk may cross much of y), else by
// the two passes; the walks where y is not all finite, whose comparisons the passes do not
// reproduce.
std::vector<Base> _bases_of(const Array& y, const std::vector<Eigen::Index>& peaks) {
    if (peaks.size() > 4 && y.allFinite()) return _bases(y, peaks);
    std::vector<Base> out;
    out.reserve(peaks.size());
    for (Eigen::Index p : peaks) out.push_back(_base(y, p));
    return out;
}

// Whether the peak at p can have a prominence of at least m: not when, on either side, the walk
// to its base ends (at a higher sample or the end) before y has fallen m below the peak. A side
// that falls that far is left there: the rest of its walk can only lower its base further. So
// the many maxima of noise, each soon followed by a higher sample, cost a few samples each, not
// a walk to their bases.
bool _may_reach(const Array& y, Eigen::Index p, double m) {
    const Eigen::Index n = y.size();
    const double top = y[p];
    auto deep = [&](Eigen::Index from, Eigen::Index to, Eigen::Index step) {
        for (Eigen::Index i = from; i != to && y[i] <= top; i += step)
            if (top - y[i] >= m) return true;
        return false;
    };
    return deep(p, -1, -1) && deep(p, n, 1);
}

// Those of the peaks that may reach prominence m (all of them when m <= 0). A peak less than m
// above the lowest sample cannot (its bases lie no lower): most maxima of noise are left out by
// that alone, the others by a look at their neighbourhood.
std::vector<Eigen::Index> _candidates(const Array& y, const std::vector<Eigen::Index>& peaks,
                                      double m) {
    if (m <= 0) return peaks;
    const double lowest = y.allFinite() ? y.minCoeff() : -std::numeric_limits<double>::infinity();
    std::vector<Eigen::Index> out;
    for (Eigen::Index p : peaks)
        if (y[p] - lowest >= m && _may_reach(y, p, m)) out.push_back(p);
    return out;
}

// The peak at p crossing `level` on its sides, searched no further than its bases.
void _crossings(const Array& y, Eigen::Index p, const Base& b, double rel_height, PeakWidths& w) {
    const double level = y[p] - b.prominence * rel_height;
    Eigen::Index i = p;
    while (i > b.left && y[i] > level) --i;
    double left = static_cast<double>(i);
    if (y[i] < level) left += (level - y[i]) / (y[i + 1] - y[i]);
    i = p;
    while (i < b.right && y[i] > level) ++i;
    double right = static_cast<double>(i);
    if (y[i] < level) right -= (level - y[i]) / (y[i - 1] - y[i]);
    w.widths.push_back(right - left);
    w.left.push_back(left);
    w.right.push_back(right);
    w.prominences.push_back(b.prominence);
}

}  // namespace

std::vector<double> peak_prominences(const Array& y, const std::vector<Eigen::Index>& peaks) {
    std::vector<double> prom;
    prom.reserve(peaks.size());
    for (const Base& b : _bases_of(y, peaks)) prom.push_back(b.prominence);
    return prom;
}

PeakWidths peak_widths(const Array& y, const std::vector<Eigen::Index>& peaks, double rel_height) {
    PeakWidths w;
    const std::vector<Base> bases = _bases_of(y, peaks);
    for (std::size_t k = 0; k < peaks.size(); ++k) _crossings(y, peaks[k], bases[k], rel_height, w);
    return w;
}

PeakWidths peak_widths(const Array& y, const std::vector<Eigen::Index>& peaks, double rel_height,
                       double min_prominence, std::vector<Eigen::Index>& kept) {
    PeakWidths w;
    kept.clear();
    const std::vector<Eigen::Index> candidates = _candidates(y, peaks, min_prominence);
    const std::vector<Base> bases = _bases_of(y, candidates);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!(bases[k].prominence >= min_prominence)) continue;
        kept.push_back(candidates[k]);
        _crossings(y, candidates[k], bases[k], rel_height, w);
    }
    return w;
}

Peaks find_peaks(const Array& y, const PeakOptions& options) {
    std::vector<Eigen::Index> peaks = local_maxima(y);
    if (options.height) {
        std::erase_if(peaks, [&](Eigen::Index p) { return !(y[p] >= *options.height); });
    }
    if (options.distance && *options.distance > 1 && peaks.size() > 1) {
        peaks = select_by_distance(y, peaks, *options.distance);
    }
    Peaks result;
    if (options.prominence) {
        const std::vector<Eigen::Index> candidates = _candidates(y, peaks, *options.prominence);
        const std::vector<double> prom = peak_prominences(y, candidates);
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            if (prom[j] >= *options.prominence) {
                result.indices.push_back(candidates[j]);
                result.prominences.push_back(prom[j]);
            }
        }
    } else {
        result.indices = std::move(peaks);
    }
    return result;
}

}  // namespace vx::numeric

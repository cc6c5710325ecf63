#pragma once
// Peak finding in a sampled signal (local maxima filtered by height, distance and prominence).
#include <optional>
#include <vector>

#include "base/array.h"

namespace vx::numeric {

struct PeakOptions {
    std::optional<double> height;      // keep peaks whose value is at least this
    std::optional<int> distance;       // keep no two peaks closer than this many samples
    std::optional<double> prominence;  // keep peaks whose prominence is at least this
};

struct Peaks {
    std::vector<Eigen::Index> indices;  // ascending
    std::vector<double> prominences;    // filled when a prominence bound was given
};

// Local maxima: interior samples higher than both neighbours; a flat top of equal samples with
// lower samples on both sides counts once, at its middle (the left of the two middles for an
// even count). The ends are never peaks. Filters apply in the order height, distance (highest
// peaks take precedence; ties go to the later peak), prominence, as scipy.signal.find_peaks.
Peaks find_peaks(const Array& y, const PeakOptions& options = {});

// Prominence of each peak: its height above the higher of its two bases, each base the lowest
// value between the peak and the nearest strictly higher sample on that side (or the end).
std::vector<double> peak_prominences(const Array& y, const std::vector<Eigen::Index>& peaks);

// Width of each peak at rel_height of its prominence below its top (0.5: the half-prominence
// width, the full width at half maximum of a peak on a flat background): the fractional sample
// positions where y, linearly interpolated, first falls to that level on either side, searched
// no further than the peak's bases (as scipy.signal.peak_widths).
struct PeakWidths {
    std::vector<double> widths;       // right - left, in samples
    std::vector<double> left, right;  // fractional sample positions
    std::vector<double> prominences;
};
PeakWidths peak_widths(const Array& y, const std::vector<Eigen::Index>& peaks,
                       double rel_height = 0.5);
// The same for those of the peaks whose prominence is at least min_prominence (as find_peaks'
// prominence filter keeps them), whose indices `kept` receives; the others cost little more than
// a look at their neighbourhood.
PeakWidths peak_widths(const Array& y, const std::vector<Eigen::Index>& peaks, double rel_height,
                       double min_prominence, std::vector<Eigen::Index>& kept);

}  // namespace vx::numeric

#include "numeric/peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "signal_fixture.h"

namespace vx::numeric {
namespace {

std::vector<Eigen::Index> as_indices(const Array& a) {
    std::vector<Eigen::Index> v;
    for (double d : a) v.push_back(static_cast<Eigen::Index>(d));
    return v;
}

TEST(FindPeaks, MatchesReference) {
    auto f = test::read_signal_fixture("peaks.txt");
    const Array& y = f["y"];
    struct Case {
        const char* tag;
        PeakOptions opt;
    };
    const Case cases[] = {
        {"plain", {}},
        {"height", {0.8, std::nullopt, std::nullopt}},
        {"distance", {std::nullopt, 12, std::nullopt}},
        {"prominence", {std::nullopt, std::nullopt, 0.7}},
        {"all", {0.2, 9, 0.3}},
    };
    for (const Case& c : cases) {
        const Peaks p = find_peaks(y, c.opt);
        EXPECT_EQ(p.indices, as_indices(f[c.tag])) << c.tag;
        if (c.opt.prominence) {
            const Array& prom = f[std::string(c.tag) + "_prom"];
            ASSERT_EQ(p.prominences.size(), static_cast<std::size_t>(prom.size())) << c.tag;
            for (std::size_t j = 0; j < p.prominences.size(); ++j)
                EXPECT_DOUBLE_EQ(p.prominences[j], prom[static_cast<Eigen::Index>(j)]) << c.tag;
        }
    }
}

TEST(FindPeaks, PlateausEndsAndTies) {
    Array y(12);
    //   0  1  2  3  4  5  6  7  8  9 10 11
    y << 5, 1, 3, 3, 3, 3, 0, 2, 2, 2, 1, 9;
    // The ends never count; an even plateau peaks at its left middle, an odd one at its middle.
    EXPECT_EQ(find_peaks(y).indices, (std::vector<Eigen::Index>{3, 8}));
    // A plateau that rises again on its right is no peak.
    Array step(5);
    step << 0, 2, 2, 3, 0;
    EXPECT_EQ(find_peaks(step).indices, (std::vector<Eigen::Index>{3}));
    // Equal heights closer than the distance: the later one is kept.
    Array twin(7);
    twin << 0, 4, 0, 0, 4, 0, 0;
    EXPECT_EQ(find_peaks(twin, {std::nullopt, 4, std::nullopt}).indices,
              (std::vector<Eigen::Index>{4}));
    EXPECT_TRUE(find_peaks(Array()).indices.empty());
    EXPECT_TRUE(find_peaks(Array::Constant(2, 1.0)).indices.empty());
}

TEST(PeakProminences, BasesStopAtHigherSamples) {
    Array y(9);
    y << 0, 6, 1, 3, 2, 4, 0, 8, 0;
    // Peak 3 (value 3): left base 1 (stops at 6), right base 2 (stops at 4) -> 3 - 2.
    // Peak 5 (value 4): left base 1 (stops at 6), right base 0 (stops at 8) -> 4 - 1.
    const std::vector<double> p = peak_prominences(y, {1, 3, 5, 7});
    EXPECT_DOUBLE_EQ(p[0], 6.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    EXPECT_DOUBLE_EQ(p[2], 3.0);
    EXPECT_DOUBLE_EQ(p[3], 8.0);
}

// Many peaks take the bases from one pass over y from each end: the same bases, prominences and
// widths as walking out from each peak, on signals of small integers (ties and flat stretches
// everywhere), with and without a slope, for local maxima and for any other samples asked for.
TEST(PeakProminences, ManyPeaksHaveTheBasesOfTheWalks) {
    struct Walked {
        double prominence;
        Eigen::Index left, right;
    };
    auto walk = [](const Array& y, Eigen::Index p) {
        const double top = y[p];
        Walked b{0.0, p, p};
        double lo = top, ro = top;
        for (Eigen::Index i = p; i >= 0 && y[i] <= top; --i)
            if (y[i] < lo) lo = y[i], b.left = i;
        for (Eigen::Index i = p; i < y.size() && y[i] <= top; ++i)
            if (y[i] < ro) ro = y[i], b.right = i;
        b.prominence = top - std::max(lo, ro);
        return b;
    };
    std::uint64_t state = 99;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>(state >> 60);  // 0…15
    };
    for (const double slope : {0.0, 0.05, -0.05}) {
        SCOPED_TRACE(slope);
        Array y(300);
        for (Eigen::Index i = 0; i < y.size(); ++i)
            y[i] = std::round(next() / 3.0 + slope * static_cast<double>(i));
        std::vector<Eigen::Index> asked = find_peaks(y).indices;
        ASSERT_GT(asked.size(), 20u);
        for (Eigen::Index i : {0, 1, 150, 298, 299}) asked.push_back(i);
        const std::vector<double> prom = peak_prominences(y, asked);
        const PeakWidths w = peak_widths(y, asked, 0.5);
        for (std::size_t k = 0; k < asked.size(); ++k) {
            const Walked b = walk(y, asked[k]);
            EXPECT_EQ(prom[k], b.prominence) << "sample " << asked[k];
            EXPECT_EQ(w.prominences[k], b.prominence) << "sample " << asked[k];
            // The half-prominence crossings, searched no further than the walked bases.
            const Eigen::Index p = asked[k];
            const double level = y[p] - 0.5 * b.prominence;
            Eigen::Index i = p;
            while (i > b.left && y[i] > level) --i;
            const double left = i + (y[i] < level ? (level - y[i]) / (y[i + 1] - y[i]) : 0.0);
            i = p;
            while (i < b.right && y[i] > level) ++i;
            const double right = i - (y[i] < level ? (level - y[i]) / (y[i - 1] - y[i]) : 0.0);
            EXPECT_EQ(w.left[k], left) << "sample " << p;
            EXPECT_EQ(w.right[k], right) << "sample " << p;
        }
    }
}

// Widths asked with a prominence floor are those of the peaks find_peaks' filter keeps, from the
// same bases: on noise with bands of many sizes (flank maxima, maxima between bands), for floors
// that keep all, some, none; a floor of NaN keeps none, as the filter does.
TEST(PeakWidths, AProminenceFloorKeepsWhatTheFilterKeeps) {
    std::uint64_t state = 7;
    auto noise = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    };
    Array y(700);
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        const double t = static_cast<double>(i);
        y[i] = 9.0 / (1.0 + std::pow((t - 120) / 6, 2)) + 3.0 / (1.0 + std::pow((t - 140) / 4, 2)) +
               1.2 * std::exp(-std::pow((t - 400) / 30, 2)) + 0.01 * t + noise();
    }
    const std::vector<Eigen::Index> all = find_peaks(y).indices;
    const PeakWidths every = peak_widths(y, all, 0.5);
    for (const double floor : {-1.0, 0.0, 0.3, 0.9, 2.5, 50.0, std::nan("")}) {
        SCOPED_TRACE(floor);
        std::vector<std::size_t> want;
        for (std::size_t j = 0; j < all.size(); ++j)
            if (every.prominences[j] >= floor) want.push_back(j);
        PeakOptions opt;
        opt.prominence = floor;
        const Peaks filtered = find_peaks(y, opt);
        std::vector<Eigen::Index> kept;
        const PeakWidths got = peak_widths(y, all, 0.5, floor, kept);
        ASSERT_EQ(kept.size(), want.size());
        ASSERT_EQ(filtered.indices, kept);
        ASSERT_EQ(got.prominences.size(), kept.size());
        for (std::size_t k = 0; k < kept.size(); ++k) {
            const std::size_t j = want[k];
            EXPECT_EQ(kept[k], all[j]);
            EXPECT_EQ(filtered.prominences[k], every.prominences[j]);
            EXPECT_EQ(got.prominences[k], every.prominences[j]);
            EXPECT_EQ(got.left[k], every.left[j]);
            EXPECT_EQ(got.right[k], every.right[j]);
        }
        if (floor == 0.9) {  // the bands and a few maxima of noise
            EXPECT_GE(kept.size(), 3u);
            EXPECT_LT(kept.size(), all.size() / 10);
        }
    }
}

}  // namespace
}  // namespace vx::numeric

#include "numeric/peaks.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vx::numeric

// Colour texts, the colour cycle and the colour-map tables.
#include <gtest/gtest.h>

#include "base/error.h"
#include "figure/color.h"
#include "figure/colormap.h"

using namespace vx::fig;

namespace {

// Checks colour texts, the colour cycle and colour maps against known values. parse_color reports
// a text it cannot read as an empty optional, while to_color and the Colormap constructor throw
// vx::Error. Channels are held as fractions from 0 to 1, so the tables in 0 to 255 are compared
// after scaling.
struct ColorCase {
    const char* text;
    int r, g, b;  // 0..255
};

TEST(Color, ParsesNamesAndHexForms) {
    // Short hex digits are doubled, so #0a0 is 00 aa 00 and its green is 170. A plain number is a
    // grey level: 0.8 * 255 = 204. Spaces around a name and its letter case do not matter.
    const ColorCase cases[] = {
        {"red", 255, 0, 0},
        {"crimson", 220, 20, 60},
        {"salmon", 250, 128, 114},
        {"tomato", 255, 99, 71},
        {"maroon", 128, 0, 0},
        {"darkred", 139, 0, 0},
        {"gray", 128, 128, 128},
        {"grey", 128, 128, 128},
        {"lightslategrey", 119, 136, 153},
        {"navy", 0, 0, 128},
        {"rebeccapurple", 102, 51, 153},
        {"#e74c3c", 231, 76, 60},
        {"#E74C3C", 231, 76, 60},
        {"#fff", 255, 255, 255},
        {"#0a0", 0, 170, 0},
        {" Gold ", 255, 215, 0},
        {"0.8", 204, 204, 204},
        {"k", 0, 0, 0},
        {"C1", 255, 127, 14},
        {"tab:blue", 31, 119, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_color(c.text);
        ASSERT_TRUE(got.has_value());
        // Half a step of the 0 to 255 scale, so the value must round to the expected integer.
        EXPECT_NEAR(got->r * 255, c.r, 0.5);
        EXPECT_NEAR(got->g * 255, c.g, 0.5);
        EXPECT_NEAR(got->b * 255, c.b, 0.5);
    }
    EXPECT_EQ(parse_color("#e74c3c")->hex(), "#e74c3c");
    // The fourth hex pair is the alpha: 80 is 128 of 255.
    EXPECT_NEAR(parse_color("#ff000080")->a, 128 / 255.0, 1e-9);
}

TEST(Color, RejectsTextsThatAreNoColour) {
    // Includes hex texts with 2 and 5 digits, a grey level above 1, and C12: cycle_color wraps
    // large indices, but the text form does not accept this one.
    for (const char* bad :
         {"", "redd", "#12", "#12345", "#ggg", "1.5", "tab:nothing", "C12", "#"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_color(bad).has_value());
        EXPECT_FALSE(to_rgb(bad).has_value());
    }
    EXPECT_THROW(to_color("azulado"), vx::Error);
}

TEST(Color, CycleHasTenColoursAndWraps) {
    EXPECT_EQ(cycle_color(0).hex(), "#1f77b4");
    EXPECT_EQ(cycle_color(9).hex(), "#17becf");
    // Index 10 starts the cycle again at the first colour.
    EXPECT_EQ(cycle_color(10), cycle_color(0));
}

TEST(Colormap, TablesMatchTheReferenceEnds) {
    // First and last entries of matplotlib's tables.
    Colormap v("viridis");
    EXPECT_NEAR(v(0.0).r, 0.267004, 1e-6);
    EXPECT_NEAR(v(0.0).b, 0.329415, 1e-6);
    EXPECT_NEAR(v(1.0).r, 0.993248, 1e-6);
    EXPECT_NEAR(v(1.0).g, 0.906157, 1e-6);
    Colormap hot("hot");
    EXPECT_NEAR(hot(1.0).r, 1.0, 1e-6);
    EXPECT_NEAR(hot(1.0).b, 1.0, 1e-6);
    // Clamped outside [0, 1]; reversed with "_r"; NaN transparent.
    EXPECT_EQ(v(-3.0), v(0.0));
    EXPECT_EQ(v(7.0), v(1.0));
    EXPECT_EQ(Colormap("viridis_r")(0.0), v(1.0));
    // Only the alpha is checked, since a transparent colour shows none of its channels.
    EXPECT_EQ(v(std::nan("")).a, 0.0);
    for (const char* name : CMAPS) EXPECT_TRUE(Colormap::exists(name)) << name;
    EXPECT_THROW(Colormap("parula"), vx::Error);
}

}  // namespace

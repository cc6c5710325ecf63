// Legendre polynomials, Bessel functions and spherical harmonics against scipy's values
// (tests/data/parser/special.csv, made by tools/refgen/special_refs.py).
#include <gtest/gtest.h>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/parser_engine.h"

namespace vx {
namespace {

// One line of the reference table: the name of the function, its arguments and the expected real
// and imaginary parts. load_rows fills it by position, and the test picks its branch by name:
// legendre and bessel use a and b, sph_harm uses all four arguments.
struct Row {
    std::string function;
    double a, b, c, d, re, im;
};

std::vector<Row> load_rows() {
    std::ifstream in(std::string(VX_TEST_DATA) + "/parser/special.csv");
    std::vector<Row> rows;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) f.push_back(cell);
        // Rows without exactly seven cells are dropped without a message. A line ending in a comma
        // has no seventh cell, since getline yields nothing after the last separator.
        if (f.size() != 7) continue;
        double v[6];
        for (int i = 0; i < 6; ++i) {
            const std::string& t = f[static_cast<size_t>(i) + 1];
            if (t == "nan")
                v[i] = std::nan("");
            else
                fast_float::from_chars(t.data(), t.data() + t.size(), v[i]);
        }
        rows.push_back({f[0], v[0], v[1], v[2], v[3], v[4], v[5]});
    }
    return rows;
}

// NaN and infinity go first, because a difference between them is NaN and would fail any
// tolerance. The margin is relative above 1 and absolute below: about 5e-9 for 500, about 1e-11
// for 0.
void expect_close(double want, double got, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
        return;
    }
    if (std::isinf(want)) {
        EXPECT_EQ(want, got) << what;
        return;
    }
    EXPECT_NEAR(want, got, 1e-11 * std::max(1.0, std::fabs(want)) + 1e-14) << what;
}

TEST(ParserSpecial, AgreesWithReferenceValues) {
    const ParserEngine engine;
    const std::vector<Row> rows = load_rows();
    // A file that cannot be opened gives no rows, and the loop below would then pass without
    // checking anything.
    ASSERT_GT(rows.size(), 200u);
    // Two equal samples make x an array, and the callers read its second element. The 17 digits in
    // the formulas bring each double back exactly.
    auto eval = [&](const std::string& formula, double x) {
        return engine.safe_evaluate_1d(engine.build_1d_function(formula), Array::Constant(2, x));
    };
    for (const Row& r : rows) {
        if (r.function == "legendre") {
            // The degree once as a single number (the vectorised recurrence), once as an array.
            const std::string what = fmt::format("legendre({}, {})", r.a, r.b);
            expect_close(r.re, eval(fmt::format("legendre({:.17g}, x)", r.a), r.b).re()(1), what);
            expect_close(r.re, eval(fmt::format("legendre(x, {:.17g})", r.b), r.a).re()(1), what);
        } else if (r.function == "bessel") {
            const std::string what = fmt::format("bessel({}, {})", r.a, r.b);
            expect_close(r.re, eval(fmt::format("bessel({:.17g}, x)", r.a), r.b).re()(1), what);
        } else {
            const std::string what = fmt::format("sph_harm({}, {}, {}, {})", r.a, r.b, r.c, r.d);
            // Only the third argument varies as x; the other three are written in as numbers.
            const Value v =
                eval(fmt::format("sph_harm({:.17g}, {:.17g}, x, {:.17g})", r.a, r.b, r.d), r.c);
            ASSERT_TRUE(v.is_complex());
            expect_close(r.re, v.re()(1), what + " re");
            if (!std::isnan(r.re)) expect_close(r.im, v.im()(1), what + " im");
        }
    }
}

}  // namespace
}  // namespace vx

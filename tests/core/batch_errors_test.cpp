// The batch keeps the standard errors of its fits, and the parameter table shows them in a
// "σ" column beside each parameter, with the parameter's display factor: checked against
// scipy's curve_fit errors of the same transient (tests/data/fits/tl_uncertainties.json).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/batch_engine.h"

namespace vx {
namespace {

using V = std::vector<double>;

Array to_array(const V& v) {
    return Eigen::Map<const Array>(v.data(), static_cast<Eigen::Index>(v.size()));
}

TEST(BatchErrors, TableHasAnErrorColumnBesideEachParameter) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/tl_uncertainties.json");
    ASSERT_TRUE(in);
    const nlohmann::json c = nlohmann::json::parse(in)["cases"][0];
    ASSERT_EQ(c["name"].get<std::string>(), "Lente Térmica (Shen)");
    const V popt = c["popt"].get<V>(), perr = c["perr"].get<V>();
    ExperimentalEngine exp;
    BatchEngine batch(exp);
    batch.add_sample("s1", to_array(c["x"].get<V>()), to_array(c["y"].get<V>()));
    batch.add_sample("plana", Array::LinSpaced(2, 0, 1), Array::Zero(2));
    const double w = 5e-5;
    batch.fit_all("Lente Térmica (Shen)", w);
    const SampleResult& s = batch.samples[0];
    ASSERT_TRUE(s.popt) << s.error.value_or("");
    ASSERT_TRUE(s.errors.count("θ") && s.errors.count("tc") && s.errors.count("D"));
    EXPECT_NEAR(s.errors.at("θ") / perr[1], 1.0, 1e-4);
    EXPECT_NEAR(s.errors.at("tc") / perr[2], 1.0, 1e-4);
    const double D = w * w / (4 * popt[2]), D_err = D * perr[2] / popt[2];
    EXPECT_NEAR(s.errors.at("D") / D_err, 1.0, 1e-4);

    const auto t = batch.build_param_table(std::vector<std::string>{"θ", "tc", "D"}, true,
                                           {{"θ", 10.0}, {"D", 1e6}}, 4, true);
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Amostra", "Modelo", "θ ×10", "σ θ ×10", "tc",
                                                   "σ tc", "D ×10⁶", "σ D ×10⁶", "R²"}));
    ASSERT_EQ(t.rows.size(), 2u);
    const auto& r = t.rows[0];
    // scipy: θ = 0.149696 ± 0.000840, tc = 0.0098989 ± 0.000208; D = 6.314e-08 ± 1.33e-09.
    EXPECT_EQ(r[3], "0.0084");
    EXPECT_EQ(r[3], fmt::format("{:.2g}", 10 * perr[1]));
    EXPECT_EQ(r[5], "0.00021");
    EXPECT_EQ(r[7], "0.0013");
    EXPECT_EQ(r[7], fmt::format("{:.2g}", 1e6 * D_err));
    // Values keep at least four digits and reach the error's second digit.
    EXPECT_EQ(r[2], "1.4970");
    EXPECT_EQ(r[6], "0.06314");
    // A sample without a fit: dashes, errors included.
    for (size_t i = 2; i < t.rows[1].size(); ++i) EXPECT_EQ(t.rows[1][i], "—");
    // Without errors asked for the table is as before.
    const auto plain = batch.build_param_table(std::vector<std::string>{"θ", "tc"});
    EXPECT_EQ(plain.headers, (std::vector<std::string>{"Amostra", "Modelo", "θ", "tc", "R²"}));
}

}  // namespace
}  // namespace vx

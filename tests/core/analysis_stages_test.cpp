// The factor a normalisation gives the standard deviations of the samples: each normalisation is
// y' = a·y + b, and σ' = |a|·σ.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/analysis_stages.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

TEST(NormalisationScale, IsTheSlopeOfEachNormalisation) {
    const Array x = Array::LinSpaced(41, 0.0, 4.0);
    // Negative in part and with a negative area, so that a sign slip or a dropped abs shows.
    const Array y = -2.0 - 3.0 * (x - 1.3).square() + 0.4 * (5 * x).sin();
    const double peak = y.abs().maxCoeff();
    const double area = ExperimentalEngine::calculate_integral(x, y);
    const double span = y.maxCoeff() - y.minCoeff();
    const double sd = std::sqrt((y - y.mean()).square().mean());
    ASSERT_LT(area, 0);
    const struct {
        std::string label;
        double slope;
    } cases[] = {
        {"Nenhuma", 1.0},
        {"Pico  (÷ Máximo)", 1 / peak},
        {"Área  (÷ Integral)", 1 / std::abs(area)},
        {"Min-Max  ([0, 1])", 1 / span},
        {"Z-Score  (μ=0, σ=1)", 1 / sd},
    };
    for (const auto& c : cases) {
        const auto k = stages::normalisation_scale(y, stages::normalise(x, y, c.label));
        ASSERT_TRUE(k.has_value()) << c.label;
        EXPECT_NEAR(*k, c.slope, 1e-12 * c.slope) << c.label;
    }
}

TEST(NormalisationScale, AbsentWithoutASpan) {
    EXPECT_FALSE(stages::normalisation_scale(Array::Constant(5, 2.0), Array::Constant(5, 1.0)));
    EXPECT_FALSE(stages::normalisation_scale(Array::Constant(1, 2.0), Array::Constant(1, 1.0)));
    EXPECT_FALSE(stages::normalisation_scale(Array(), Array()));
}

}  // namespace
}  // namespace vx

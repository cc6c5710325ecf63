#include "numeric/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numeric/curve_fit.h"

namespace vx::numeric {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Gaussian {
    template <class T>
    T operator()(double x, const T* p) const {
        using namespace math;
        const T z = (x - p[1]) / p[2];
        return p[0] * exp(-0.5 * z * z) + p[3];
    }
};

// Noisy Gaussian samples with a deterministic pseudo-random noise.
void gaussian_data(int m, vx::Array& x, vx::Array& y, double noise = 0.01) {
    x = vx::Array::LinSpaced(m, -5.0, 5.0);
    y.resize(m);
    unsigned s = 12345;
    for (int i = 0; i < m; ++i) {
        s = s * 1103515245u + 12345u;
        const double u = ((s >> 8) & 0xffff) / 65535.0 - 0.5;
        y[i] = Gaussian{}(x[i], std::array<double, 4>{2.5, 0.7, 1.3, 0.2}.data()) + noise * u;
    }
}

TEST(LeastSquares, LinearExactDataConverges) {
    // y = 2x + 1 on three points: residuals vanish at the solution.
    vx::Array x(3), y(3);
    x << 0, 1, 2;
    y << 1, 3, 5;
    auto line = [](double t, const auto* p) { return p[0] * t + p[1]; };
    for (Method method : {Method::LevenbergMarquardt, Method::TrustRegionReflective}) {
        Options o;
        o.method = method;
        const Summary s =
            least_squares(make_curve_problem(x, y, 2, line), Eigen::Vector2d(1, 1), o);
        ASSERT_EQ(s.status, Status::Converged) << s.message;
        EXPECT_NEAR(s.params[0], 2.0, 1e-10);
        EXPECT_NEAR(s.params[1], 1.0, 1e-10);
        EXPECT_LT(s.cost, 1e-20);
    }
}

}  // namespace
}  // namespace vx::numeric

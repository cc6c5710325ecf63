/*
 * Checks the automatic derivatives of Dual<3> in three ways: single functions against a central
 * difference, two-variable operations against closed-form partials, and singular points where an
 * infinite slope could spread. In each of these an input is seeded in a chosen derivative slot, so
 * that unseeded slots must come out exactly zero. The last test goes through curve_jacobian
 * instead, which fills a whole Jacobian from a templated model.
 */
#include "numeric/dual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "numeric/curve_fit.h"

namespace vx::numeric {
namespace {

using D = Dual<3>;
using namespace math;

// Central difference of a scalar function, the reference for the derivative parts.
template <class F>
double numeric_derivative(const F& f, double x) {
    // The step grows with |x| but not below 1e-6: x = 2.3 gives h = 2.3e-6, while x = 0.4 keeps
    // 1e-6.
    const double h = 1e-6 * std::max(1.0, std::abs(x));
    return (f(x + h) - f(x - h)) / (2 * h);
}

TEST(Dual, ElementaryFunctionsCarryExactDerivatives) {
    struct Case {
        const char* name;
        std::function<double(double)> f;
        std::function<D(D)> fd;
        double at;
    };
// One expression is compiled twice, with a as double and as D, so the reference and the dual
// result cannot drift apart. Commas inside pow(a, 2.5) are protected by its parentheses.
#define VX_CASE(expr, at)                                                     \
    Case {                                                                    \
#expr, [](double a) { return expr; }, [](D a) { return D(expr); }, at \
    }
    const std::vector<Case> cases = {
        VX_CASE(exp(a), 0.7),
        VX_CASE(log(a), 2.3),
        VX_CASE(log10(a), 2.3),
        VX_CASE(log1p(a), 0.4),
        VX_CASE(expm1(a), -0.3),
        VX_CASE(sqrt(a), 3.1),
        VX_CASE(cbrt(a), -2.0),
        VX_CASE(pow(a, 2.5), 1.7),
        VX_CASE(pow(a, -0.5), 1.7),
        VX_CASE(pow(2.0, a), 1.3),
        VX_CASE(pow(a, a), 1.3),
        VX_CASE(sin(a), 0.9),
        VX_CASE(cos(a), 0.9),
        VX_CASE(tan(a), 0.4),
        VX_CASE(asin(a), 0.3),
        VX_CASE(acos(a), 0.3),
        VX_CASE(atan(a), -1.4),
        VX_CASE(sinh(a), 0.8),
        VX_CASE(cosh(a), 0.8),
        VX_CASE(tanh(a), 0.6),
        VX_CASE(erf(a), 0.5),
        VX_CASE(erfc(a), 0.5),
        VX_CASE(abs(a), -1.5),
        VX_CASE(abs(a), 1.5),
        VX_CASE(atan2(a, 0.5), 0.8),
        VX_CASE(atan2(0.5, a), -0.8),
        VX_CASE(hypot(a, 2.0 * a), 1.2),
        VX_CASE(1.0 / (1.0 + a * a), 0.6),
        VX_CASE((a - 3.0) / (2.0 - a) * (4.0 + a), 0.6),
        VX_CASE(-a + 2.0 - a / 4.0, 0.6),
    };
#undef VX_CASE
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding the middle slot leaves a neighbour on both sides to reveal a derivative written
        // to the wrong place.
        const D r = c.fd(D::variable(c.at, 1));
        EXPECT_DOUBLE_EQ(r.v, c.f(c.at));
        // The tolerance is absolute for slopes up to 1 and relative above, since the difference
        // quotient is itself only approximate.
        EXPECT_NEAR(r.d[1], numeric_derivative(c.f, c.at), 1e-7 * std::max(1.0, std::abs(r.d[1])));
        EXPECT_EQ(r.d[0], 0.0);
        EXPECT_EQ(r.d[2], 0.0);
    }
}

TEST(Dual, BinaryOperationsGiveBothPartials) {
    const double a0 = 1.3, b0 = -0.7;
    const D a = D::variable(a0, 0), b = D::variable(b0, 2);
    struct Case {
        const char* name;
        D r;
        double da, db;
    };
    // With a0 = 1.3 above b0 = -0.7, max passes on only the slope of a and min only that of b. The
    // pow row needs a0 > 0 for its logarithm.
    const Case cases[] = {
        {"a*b", a * b, b0, a0},
        {"a/b", a / b, 1 / b0, -a0 / (b0 * b0)},
        {"a-b", a - b, 1, -1},
        {"atan2(a, b)", atan2(a, b), b0 / (a0 * a0 + b0 * b0), -a0 / (a0 * a0 + b0 * b0)},
        {"pow(a, b)", pow(a, b), b0 * std::pow(a0, b0 - 1), std::pow(a0, b0) * std::log(a0)},
        {"max(a, b)", max(a, b), 1, 0},
        {"min(a, b)", min(a, b), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.r.d[0], c.da, 1e-14);
        EXPECT_NEAR(c.r.d[2], c.db, 1e-14);
        EXPECT_EQ(c.r.d[1], 0.0);
    }
    // (a·b + 2)/a − b = 2/a through the compound assignments.
    D t = a;
    // The slope in b runs 1.3, 1.3, 1, 0 over the four steps, so it must cancel at the end.
    t *= b;
    t += 2.0;
    t /= a;
    t -= b;
    EXPECT_NEAR(t.d[0], -2 / (a0 * a0), 1e-14);
    EXPECT_NEAR(t.d[2], 0.0, 1e-14);
    // a == 1.3 holds although a carries a derivative of 1: comparison with a number looks at the
    // value alone.
    EXPECT_TRUE(b < a && a > 0.0 && 2.0 > a && a != b && a == 1.3);
    EXPECT_TRUE(isfinite(a) && !isfinite(a / 0.0) && isnan(sqrt(b)));
}

TEST(Dual, InfiniteSlopesDoNotPoisonUnrelatedPartials) {
    // sqrt and fractional powers at 0 have infinite slope in their own variable only.
    const D x = D::variable(0.0, 0);
    const D y = D::variable(2.0, 1);
    // A chain rule that multiplies an infinite slope by a zero partial yields NaN, so slots 1 and
    // 2 are compared exactly. For pow(x, y) the slope in y is 0² · log 0, which must count as 0.
    for (const D& r : {sqrt(x) + y, pow(x, 0.5) + y, pow(x, y) + y, pow(x, 3.0) + y}) {
        EXPECT_EQ(r.d[1], 1.0);
        EXPECT_FALSE(std::isnan(r.d[0]));
        EXPECT_EQ(r.d[2], 0.0);
    }
    // Negative powers of zero are infinite, not NaN.
    EXPECT_EQ(pow(x, -1.0).v, std::numeric_limits<double>::infinity());
    EXPECT_EQ(pow(x, 3.0).d[0], 0.0);
    // Negative powers of zero are infinite, not NaN.
    EXPECT_EQ(pow(x, -1.0).v, std::numeric_limits<double>::infinity());
    EXPECT_EQ(pow(x, 3.0).d[0], 0.0);
}

TEST(Dual, CurveJacobianMatchesAnalyticRowsForAnyParameterCount) {
    // A polynomial: ∂f/∂p_j = x^j, across the dual widths and the passes beyond 32.
    auto poly = [](double x, const auto* p, int n) {
        // Multiplying by 0.0 gives a zero of the parameter's own type, so the same lambda serves
        // plain doubles and duals.
        auto s = p[n - 1] * 0.0;
        // Horner's scheme from the highest coefficient down: n = 3 gives (p[2]·x + p[1])·x + p[0].
        for (int j = n - 1; j >= 0; --j) s = s * x + p[j];
        return s;
    };
    const double xs[] = {-1.5, 0.25, 0.8, 1.1};
    for (int n : {1, 3, 5, 7, 13, 24, 32, 40, 70}) {
        SCOPED_TRACE(n);
        std::vector<double> p(n);
        for (int j = 0; j < n; ++j) p[j] = 0.1 * (j + 1);
        Eigen::MatrixXd J;
        std::vector<double> values(4);
        curve_jacobian([&](double x, const auto* q) { return poly(x, q, n); }, xs, 4, p.data(), n,
                       values.data(), J);
        ASSERT_EQ(J.rows(), 4);
        ASSERT_EQ(J.cols(), n);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(values[i], poly(xs[i], p.data(), n), 1e-12);
            // Powers of -1.5 reach about 1e12 in size at n = 70, hence the relative tolerance.
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(J(i, j), std::pow(xs[i], j), 1e-12 * std::max(1.0, std::abs(J(i, j))))
                    << i << "," << j;
        }
    }
}

}  // namespace
}  // namespace vx::numeric

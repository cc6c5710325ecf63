#include "numeric/least_squares.h"

#include <gtest/gtest.h>

#include <Eigen/LU>
#include <Eigen/QR>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "numeric/curve_fit.h"
#include "numeric/least_squares_internal.h"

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

// Gaussian samples with a deterministic pseudo-random noise.
void gaussian_data(int m, vx::Array& x, vx::Array& y, double noise = 0.01) {
    const std::array<double, 4> truth{2.5, 0.7, 1.3, 0.2};
    x = vx::Array::LinSpaced(m, -5.0, 5.0);
    y.resize(m);
    unsigned s = 12345;
    for (int i = 0; i < m; ++i) {
        s = s * 1103515245u + 12345u;
        const double u = ((s >> 8) & 0xffff) / 65535.0 - 0.5;
        y[i] = Gaussian{}(x[i], truth.data()) + noise * u;
    }
}

// The same problem without its exact Jacobian, so the solver differentiates numerically.
Problem without_jacobian(Problem p) {
    p.jacobian = nullptr;
    return p;
}

Options with_method(Method m) {
    Options o;
    o.method = m;
    return o;
}

constexpr Method kMethods[] = {Method::LevenbergMarquardt, Method::TrustRegionReflective};

TEST(LeastSquares, LinearExactDataConverges) {
    // y = 2x + 1 on three points: residuals vanish at the solution.
    vx::Array x(3), y(3);
    x << 0, 1, 2;
    y << 1, 3, 5;
    auto line = [](double t, const auto* p) { return p[0] * t + p[1]; };
    for (Method method : kMethods) {
        const Summary s = least_squares(make_curve_problem(x, y, 2, line), Eigen::Vector2d(1, 1),
                                        with_method(method));
        ASSERT_EQ(s.status, Status::Converged) << s.message;
        EXPECT_NEAR(s.params[0], 2.0, 1e-10);
        EXPECT_NEAR(s.params[1], 1.0, 1e-10);
        EXPECT_LT(s.cost, 1e-20);
    }
}

TEST(LeastSquares, NoisyGaussianAgreesAcrossMethodsAndJacobians) {
    vx::Array x, y;
    gaussian_data(400, x, y);
    const Problem exact = make_curve_problem(x, y, 4, Gaussian{});
    const Eigen::Vector4d p0(1.0, 0.0, 2.0, 0.0);
    Options tight;
    tight.ftol = tight.xtol = tight.gtol = 1e-12;
    const Summary ref = least_squares(exact, p0, tight);
    ASSERT_EQ(ref.status, Status::Converged) << ref.message;
    EXPECT_NEAR(ref.params[0], 2.5, 5e-3);
    EXPECT_NEAR(ref.params[1], 0.7, 5e-3);
    EXPECT_NEAR(ref.params[2], 1.3, 5e-3);
    EXPECT_NEAR(ref.params[3], 0.2, 5e-3);
    for (Method method : kMethods) {
        for (int variant = 0; variant < 3; ++variant) {
            // 0: exact Jacobian; 1: forward differences; 2: exact, with fixed parameter scales.
            const bool fd = variant == 1;
            SCOPED_TRACE(testing::Message() << "method " << int(method) << " variant " << variant);
            Options o = tight;
            o.method = method;
            if (variant == 2) o.x_scale = {1.0, 0.5, 0.5, 0.1};
            const Summary s = least_squares(fd ? without_jacobian(exact) : exact, p0, o);
            ASSERT_EQ(s.status, Status::Converged) << s.message;
            EXPECT_LT((s.params - ref.params).norm(), 1e-6 * ref.params.norm());
            EXPECT_NEAR(s.cost, ref.cost, 1e-10 * ref.cost);
            // A numerical Jacobian costs n residual evaluations each time.
            if (fd) {
                EXPECT_GE(s.evaluations, 4 * s.jacobian_evaluations);
            }
        }
    }
}

TEST(LeastSquares, FailuresAreReportedNotHidden) {
    vx::Array x = vx::Array::LinSpaced(20, 0.0, 1.0);
    vx::Array y = 3.0 * x + 1.0;
    auto line = [](double t, const auto* p) { return p[0] * t + p[1]; };
    auto root = [](double t, const auto* p) {
        using namespace math;
        return sqrt(p[0]) * t;
    };
    vx::Array y_nan = y, y_inf = y;
    y_nan[7] = kNaN;
    y_inf[3] = -kInf;
    struct Case {
        const char* name;
        Problem problem;
        Eigen::VectorXd p0;
        Status status;
    };
    const Case cases[] = {
        {"NaN in the data", make_curve_problem(x, y_nan, 2, line), Eigen::Vector2d(1, 1),
         Status::NonFinite},
        {"infinity in the data", make_curve_problem(x, y_inf, 2, line), Eigen::Vector2d(1, 1),
         Status::NonFinite},
        {"NaN from the model at the start", make_curve_problem(x, y, 1, root),
         Eigen::VectorXd::Constant(1, -1.0), Status::NonFinite},
        {"infinite Jacobian at the start", make_curve_problem(x, y, 1, root),
         Eigen::VectorXd::Constant(1, 0.0), Status::NonFinite},
        {"more parameters than residuals",
         make_curve_problem(x.head(3), y.head(3), 4,
                            [](double t, const auto* p) {
                                return p[0] + p[1] * t + p[2] * t * t + p[3] * t * t * t;
                            }),
         Eigen::Vector4d(1, 1, 1, 1), Status::TooFewResiduals},
    };
    for (const Case& c : cases) {
        for (Method method : kMethods) {
            SCOPED_TRACE(testing::Message() << c.name << ", method " << int(method));
            const Summary s = least_squares(c.problem, c.p0, with_method(method));
            EXPECT_EQ(s.status, c.status) << s.message;
            EXPECT_FALSE(s.success());
            EXPECT_LE(s.evaluations, 2);
            EXPECT_FALSE(s.message.empty());
        }
    }
}

TEST(LeastSquares, EvaluationCapStopsTheSearch) {
    // Rosenbrock's valley from the classic start needs far more than 5 evaluations.
    Problem rosen;
    rosen.n_params = 2;
    rosen.n_residuals = 2;
    auto count = std::make_shared<int>(0);
    rosen.residuals = [count](const double* p, double* r) {
        ++*count;
        r[0] = 10.0 * (p[1] - p[0] * p[0]);
        r[1] = 1.0 - p[0];
    };
    for (Method method : kMethods) {
        *count = 0;
        Options o = with_method(method);
        o.max_evaluations = 5;
        const Summary s = least_squares(rosen, Eigen::Vector2d(-1.2, 1.0), o);
        EXPECT_EQ(s.status, Status::MaxEvaluations) << s.message;
        EXPECT_EQ(s.evaluations, *count);
        // One forward-difference Jacobian may overrun the cap by its n evaluations.
        EXPECT_LE(s.evaluations, 5 + 2);
        // Charging each exact Jacobian n evaluations stops a capped run after comparable work.
        Problem exact = rosen;
        exact.jacobian = [count](const double* p, double* r, Eigen::MatrixXd& J) {
            r[0] = 10.0 * (p[1] - p[0] * p[0]);
            r[1] = 1.0 - p[0];
            J << -20.0 * p[0], 10.0, -1.0, 0.0;
        };
        o.max_evaluations = 12;
        const Summary free_jac = least_squares(exact, Eigen::Vector2d(-1.2, 1.0), o);
        o.jacobian_cost = 2;
        const Summary charged = least_squares(exact, Eigen::Vector2d(-1.2, 1.0), o);
        EXPECT_EQ(charged.status, Status::MaxEvaluations);
        EXPECT_LE(charged.evaluations, 12 + 2);
        EXPECT_LT(charged.jacobian_evaluations, free_jac.jacobian_evaluations);
        o.jacobian_cost = 0;
        // With room it converges to (1, 1).
        o.max_evaluations = 0;
        const Summary full = least_squares(rosen, Eigen::Vector2d(-1.2, 1.0), o);
        ASSERT_EQ(full.status, Status::Converged) << full.message;
        EXPECT_NEAR(full.params[0], 1.0, 1e-6);
        EXPECT_NEAR(full.params[1], 1.0, 1e-6);
    }
}

TEST(LeastSquares, InvalidOptionsNameTheBadValue) {
    vx::Array x = vx::Array::LinSpaced(10, 0.0, 1.0);
    const Problem line =
        make_curve_problem(x, 2.0 * x, 2, [](double t, const auto* p) { return p[0] * t + p[1]; });
    const Eigen::Vector2d p0(1, 1);
    struct Case {
        const char* name;
        Method method;
        std::vector<double> lower, upper, x_scale;
        double ftol;
        int max_evaluations;
        const char* needle;
    };
    const Method lm = Method::LevenbergMarquardt, trf = Method::TrustRegionReflective;
    const Case cases[] = {
        {"lower equals upper", trf, {0, 2}, {5, 2}, {}, 1e-8, 0, "parameter 1"},
        {"lower above upper", trf, {0, 3}, {5, 2}, {}, 1e-8, 0, "parameter 1"},
        {"start outside", trf, {2, -kInf}, {5, kInf}, {}, 1e-8, 0, "outside"},
        {"NaN bound", trf, {kNaN, 0}, {5, 5}, {}, 1e-8, 0, "nan"},
        {"wrong bound count", trf, {0, 0, 0}, {}, {}, 1e-8, 0, "lower bounds has 3"},
        {"bounds with LM", lm, {0, 0}, {5, 5}, {}, 1e-8, 0, "bounds"},
        {"negative tolerance", lm, {}, {}, {}, -1.0, 0, "ftol = -1"},
        {"negative cap", trf, {}, {}, {}, 1e-8, -3, "max_evaluations = -3"},
        {"zero scale", lm, {}, {}, {1.0, 0.0}, 1e-8, 0, "x_scale[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.method = c.method;
        o.lower = c.lower;
        o.upper = c.upper;
        o.x_scale = c.x_scale;
        o.ftol = c.ftol;
        o.max_evaluations = c.max_evaluations;
        const Summary s = least_squares(line, p0, o);
        EXPECT_EQ(s.status, Status::InvalidOptions);
        EXPECT_NE(s.message.find(c.needle), std::string::npos) << s.message;
        EXPECT_EQ(s.evaluations, 0);
    }
    // Infinite bounds are no bounds: Levenberg–Marquardt accepts them.
    Options o;
    o.lower = {-kInf, -kInf};
    o.upper = {kInf, kInf};
    EXPECT_EQ(least_squares(line, p0, o).status, Status::Converged);
    EXPECT_EQ(least_squares(line, Eigen::Vector3d(1, 1, 1)).status, Status::InvalidOptions);
}

TEST(LeastSquares, BoundedSolverStaysInsideAndStopsOnTheBound) {
    // y = a·x + b with true slope 2: the upper bound a ≤ 1.5 is active at the optimum, where b
    // is the least-squares intercept for that slope. The residual function records any
    // evaluation outside the box (forward differences included).
    const vx::Array x = vx::Array::LinSpaced(30, 0.0, 3.0);
    const vx::Array y = 2.0 * x + 0.5;
    auto outside = std::make_shared<int>(0);
    const std::vector<double> lo{-1.0, -10.0}, hi{1.5, 10.0};
    Problem p =
        make_curve_problem(x, y, 2, [](double t, const auto* q) { return q[0] * t + q[1]; });
    auto inner = p.residuals;
    p.residuals = [=](const double* q, double* r) {
        if (q[0] < lo[0] || q[0] > hi[0] || q[1] < lo[1] || q[1] > hi[1]) ++*outside;
        inner(q, r);
    };
    const double b_expected = (y - 1.5 * x).mean();
    for (bool fd : {false, true}) {
        for (const Eigen::Vector2d& p0 : {Eigen::Vector2d(0.0, 0.0), Eigen::Vector2d(1.5, 10.0)}) {
            SCOPED_TRACE(testing::Message() << "fd " << fd << " start " << p0.transpose());
            Options o = with_method(Method::TrustRegionReflective);
            o.lower = lo;
            o.upper = hi;
            o.ftol = o.xtol = o.gtol = 1e-12;
            *outside = 0;
            const Summary s = least_squares(fd ? without_jacobian(p) : p, p0, o);
            ASSERT_EQ(s.status, Status::Converged) << s.message;
            EXPECT_EQ(*outside, 0);
            EXPECT_LT(s.params[0], 1.5);
            EXPECT_NEAR(s.params[0], 1.5, 1e-7);
            EXPECT_NEAR(s.params[1], b_expected, 1e-6);
        }
    }
}

TEST(LeastSquares, StepsIntoTheModelsInvalidRegionAreRetried) {
    // y = log(c) + k·x with c = e⁻⁵: the first Gauss–Newton step from c = 1 lands at c < 0,
    // where the residuals are NaN. The solvers must shrink the step, not stop.
    const vx::Array x = vx::Array::LinSpaced(15, 0.0, 1.0);
    const vx::Array y = -5.0 + 0.3 * x;
    const Problem p = make_curve_problem(x, y, 2, [](double t, const auto* q) {
        using namespace math;
        return log(q[0]) + q[1] * t;
    });
    for (Method method : kMethods) {
        SCOPED_TRACE(int(method));
        const Summary s = least_squares(p, Eigen::Vector2d(1.0, 0.0), with_method(method));
        ASSERT_EQ(s.status, Status::Converged) << s.message;
        EXPECT_NEAR(s.params[0], std::exp(-5.0), 1e-8);
        EXPECT_NEAR(s.params[1], 0.3, 1e-7);
    }
}

TEST(LeastSquares, RankDeficientJacobianStillConverges) {
    // b and c enter only through their sum, so JᵀJ is singular everywhere: the solvers must
    // take the least-squares step of the singular system and find a + (b + c)x = 1 + 2x.
    const vx::Array x = vx::Array::LinSpaced(12, -1.0, 2.0);
    const vx::Array y = 1.0 + 2.0 * x;
    const Problem p = make_curve_problem(
        x, y, 3, [](double t, const auto* q) { return q[0] + (q[1] + q[2]) * t; });
    for (Method method : kMethods) {
        SCOPED_TRACE(int(method));
        const Summary s = least_squares(p, Eigen::Vector3d(0.0, 5.0, -1.0), with_method(method));
        ASSERT_EQ(s.status, Status::Converged) << s.message;
        EXPECT_NEAR(s.params[0], 1.0, 1e-8);
        EXPECT_NEAR(s.params[1] + s.params[2], 2.0, 1e-8);
        EXPECT_TRUE(s.params.allFinite());
    }
}

TEST(LeastSquares, CovarianceOfAStraightLine) {
    // For a linear model the covariance is s²(XᵀX)⁻¹ with s² = SS_res / (m − n).
    const vx::Array x = vx::Array::LinSpaced(8, 0.0, 7.0);
    vx::Array y(8);
    y << 1.1, 2.9, 5.2, 6.8, 9.1, 11.2, 12.8, 15.1;
    const Problem p =
        make_curve_problem(x, y, 2, [](double t, const auto* q) { return q[0] * t + q[1]; });
    Options o;
    o.keep_jacobian = true;
    const Summary s = least_squares(p, Eigen::Vector2d(0, 0), o);
    ASSERT_EQ(s.status, Status::Converged);
    Eigen::MatrixXd X(8, 2);
    X.col(0) = x.matrix();
    X.col(1).setOnes();
    const Eigen::MatrixXd expected = (X.transpose() * X).inverse() * (2.0 * s.cost / 6.0);
    const Eigen::MatrixXd cov = covariance(s, 8);
    EXPECT_LT((cov - expected).norm(), 1e-10 * expected.norm());
    // Without a kept Jacobian, or with no degrees of freedom, it is unknown.
    Summary bare = s;
    bare.jacobian.resize(0, 0);
    EXPECT_TRUE(std::isinf(covariance(bare, 8)(0, 0)));

    // Two columns the data cannot tell apart have no finite variance; an independent third keeps
    // s²/||c||², for a short J, a tall one (reduced to its triangle first) and a bare factor.
    for (const int m : {8, 200}) {
        SCOPED_TRACE(m);
        Eigen::MatrixXd J(m, 3);
        J.col(0).setOnes();
        J.col(1).setOnes();
        J.col(2) = Eigen::VectorXd::LinSpaced(m, -1.0, 1.0);  // orthogonal to the ones
        const double ss = 3.7;
        const Eigen::MatrixXd c = covariance(J, ss, false);
        EXPECT_TRUE(std::isinf(c(0, 0)) && std::isinf(c(1, 1)));
        EXPECT_NEAR(c(2, 2), ss / (m - 3) / J.col(2).squaredNorm(), 1e-12 * c(2, 2));
        Summary f;
        f.params = Eigen::Vector3d::Zero();
        f.cost = 0.5 * ss;
        f.jacobian_factor = Eigen::HouseholderQR<Eigen::MatrixXd>(J).matrixQR().topRows(3);
        f.jacobian_factor.triangularView<Eigen::StrictlyLower>().setZero();
        const Eigen::MatrixXd cf = covariance(f, m);
        EXPECT_TRUE(std::isinf(cf(0, 0)) && std::isinf(cf(1, 1)));
        EXPECT_NEAR(cf(2, 2), c(2, 2), 1e-12 * c(2, 2));
    }
}

// The blocked reduction of a tall Jacobian gives the triangular factor of its QR: RᵀR = JᵀJ and
// Rᵀ(Qᵀb) = Jᵀb, for row counts that end inside a block and inside a pack, with scales far apart.
TEST(LeastSquares, TallJacobiansReduceToTheirTriangularFactor) {
    for (const Eigen::Index m : {513, 640, 1000, 4099}) {
        for (const int n : {1, 3, 7, 11}) {
            Eigen::MatrixXd J = Eigen::MatrixXd::Random(m, n);
            for (int j = 0; j < n; ++j) J.col(j) *= std::pow(10.0, 3 * j - 6);
            const Eigen::VectorXd b = Eigen::VectorXd::Random(m);
            Eigen::MatrixXd a = J, r;
            Eigen::VectorXd work = b, qtb;
            detail::_compress_tall(a, work, r, qtb);
            ASSERT_EQ(r.rows(), n);
            ASSERT_EQ(qtb.size(), n);
            EXPECT_TRUE(r.isUpperTriangular()) << m << " x " << n;
            const Eigen::MatrixXd jtj = J.transpose() * J;
            const Eigen::MatrixXd rtr = r.transpose() * r;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    EXPECT_NEAR(rtr(i, j), jtj(i, j), 1e-12 * std::sqrt(jtj(i, i) * jtj(j, j)))
                        << m << " x " << n << " at " << i << ", " << j;
            const Eigen::VectorXd jtb = J.transpose() * b, rtq = r.transpose() * qtb;
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(rtq[j], jtb[j], 1e-12 * std::sqrt(jtj(j, j)) * b.norm());
            // The same |diagonal| as a plain Householder QR.
            const Eigen::HouseholderQR<Eigen::MatrixXd> qr(J);
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(std::abs(r(j, j)), std::abs(qr.matrixQR()(j, j)),
                            1e-12 * std::abs(qr.matrixQR()(j, j)));
        }
    }
}

// Columns that vanish away from a peak (a peak's derivatives) have blocks of rows whose sums
// of squares underflow to subnormals or to zero, with no earlier row to pivot on: the factor
// stays finite and exact, for the column counts of the unrolled and of the general reduction.
TEST(LeastSquares, TallReductionOfColumnsThatVanishFarFromTheirPeak) {
    const Eigen::Index m = 2000;
    for (const int n : {3, 7, 11, 12}) {
        Eigen::MatrixXd J(m, n);
        for (Eigen::Index i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j) {
                // Peaks late in the rows; at the first rows the magnitudes run from about 1e-150
                // down through the subnormals to 0.
                const double centre = 1200.0 + 60.0 * j, width = 40.0 + 3.0 * j;
                const double z = (static_cast<double>(i) - centre) / width;
                J(i, j) = (1.0 + 0.1 * j) * std::exp(-0.5 * z * z) * (j % 2 ? z : 1.0);
            }
        const Eigen::VectorXd b = Eigen::VectorXd::Random(m);
        Eigen::MatrixXd a = J, r;
        Eigen::VectorXd work = b, qtb;
        detail::_compress_tall(a, work, r, qtb);
        ASSERT_TRUE(r.allFinite() && qtb.allFinite()) << n << " columns";
        const Eigen::MatrixXd jtj = J.transpose() * J;
        const Eigen::MatrixXd rtr = r.transpose() * r;
        const Eigen::VectorXd jtb = J.transpose() * b, rtq = r.transpose() * qtb;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                EXPECT_NEAR(rtr(i, j), jtj(i, j), 1e-12 * std::sqrt(jtj(i, i) * jtj(j, j)));
            EXPECT_NEAR(rtq[i], jtb[i], 1e-12 * std::sqrt(jtj(i, i)) * b.norm());
        }
    }
}

// The triangle of a problem given by rows, from its Gram matrix while the columns are well
// apart: RᵀR = JᵀJ, Rᵀ·qtr = Jᵀr and the norm of r, for column counts of every kernel (all sums
// in registers, tiled with an odd or even count, wider than the tiles) and row counts that end
// inside a pack, inside a block and after several runs.
TEST(LeastSquares, FactorFromTheGramMatrixOfRows) {
    for (const int n : {1, 3, 4, 6, 11, 16, 30}) {
        for (const Eigen::Index m : {Eigen::Index(67), Eigen::Index(1203), Eigen::Index(17001)}) {
            if (m <= n || (m > 2000 && n > 11)) continue;  // the runs with fit-sized systems
            SCOPED_TRACE(testing::Message() << m << " x " << n);
            // Columns of distinct scales, far from dependent.
            Eigen::MatrixXd J = Eigen::MatrixXd::Random(m, n);
            for (int j = 0; j < n; ++j) J.col(j) *= std::pow(2.0, j % 7 - 3);
            const Eigen::VectorXd r = Eigen::VectorXd::Random(m);
            Problem pb;
            pb.n_params = n;
            pb.n_residuals = static_cast<int>(m);
            pb.jacobian_rows = [&](const double*, Eigen::Index start, Eigen::Index count,
                                   double* rr, double* jj, Eigen::Index ldj) {
                for (Eigen::Index i = 0; i < count; ++i) {
                    rr[i] = r[start + i];
                    for (int j = 0; j < n; ++j) jj[i + j * ldj] = J(start + i, j);
                }
            };
            const std::vector<double> p(static_cast<size_t>(n), 0.0);
            Eigen::MatrixXd R;
            Eigen::VectorXd qtr;
            bool householder = false;
            const double rnorm = detail::_factor_rows(pb, p.data(), R, qtr, householder);
            EXPECT_FALSE(householder);
            EXPECT_NEAR(rnorm, r.norm(), 1e-13 * r.norm());
            const Eigen::MatrixXd jtj = J.transpose() * J, rtr = R.transpose() * R;
            const Eigen::VectorXd jtr = J.transpose() * r, rtq = R.transpose() * qtr;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j)
                    ASSERT_NEAR(rtr(i, j), jtj(i, j), 1e-12 * std::sqrt(jtj(i, i) * jtj(j, j)))
                        << i << ", " << j;
                ASSERT_NEAR(rtq[i], jtr[i], 1e-12 * std::sqrt(jtj(i, i)) * r.norm()) << i;
            }
        }
    }
}

// A NaN in a column, wherever it stands among zeros or finite values, reaches the factor (a
// Jacobian that is undefined somewhere must not give a finite, made-up triangle).
TEST(LeastSquares, TallReductionSpreadsANaNOfAColumn) {
    const Eigen::Index m = 1000;
    for (const int col : {0, 1})
        for (const Eigen::Index at : {Eigen::Index(0), Eigen::Index(1), Eigen::Index(517)})
            for (const bool zeros : {true, false}) {
                // Among zeros the column's scale used to come out 0, whose exponent is undefined.
                Eigen::MatrixXd J = Eigen::MatrixXd::Random(m, 3);
                if (zeros) J.col(col).setZero();
                J(at, col) = std::numeric_limits<double>::quiet_NaN();
                Eigen::MatrixXd a = J, r;
                Eigen::VectorXd work = Eigen::VectorXd::Random(m), qtb;
                detail::_compress_tall(a, work, r, qtb);
                EXPECT_FALSE(r.allFinite() && qtb.allFinite())
                    << "column " << col << ", NaN at " << at << ", zeros " << zeros;
            }
}

// A tall problem that gives its Jacobian by rows is factorised block by block as it is
// evaluated (from the Gram matrix of [J | r] when the columns are well apart, by Householder
// reflections when they are nearly dependent): the same solution and the same counts as with
// the whole Jacobian, and a Jacobian that turns non-finite is still reported.
template <class F>
Problem by_rows_of(const Problem& whole, const vx::Array& x, const vx::Array& y, int n, F model) {
    Problem by_rows = whole;
    by_rows.jacobian_rows = [=](const double* p, Eigen::Index start, Eigen::Index count, double* r,
                                double* J, Eigen::Index ldj) {
        Eigen::MatrixXd block(count, n);
        std::vector<double> values(static_cast<size_t>(count));
        curve_jacobian(model, x.data() + start, static_cast<int>(count), p, n, values.data(), block,
                       -1.0);
        for (Eigen::Index i = 0; i < count; ++i) {
            r[i] = y[start + i] - values[static_cast<size_t>(i)];
            for (int j = 0; j < n; ++j) J[i + j * ldj] = block(i, j);
        }
    };
    return by_rows;
}

TEST(LeastSquares, JacobianByRowsMatchesTheWholeJacobian) {
    const int m = 20000;  // several runs of blocks, the last one partial
    // A Gaussian peak on an offset: well-separated columns.
    vx::Array x = vx::Array::LinSpaced(m, -4.0, 6.0), y(m);
    for (int i = 0; i < m; ++i)
        y[i] = 2.5 * std::exp(-0.5 * std::pow((x[i] - 1.1) / 0.8, 2)) + 0.3 +
               0.01 * std::sin(37.0 * i);
    auto peak = [](double t, const auto* p) {
        using namespace math;
        const auto z = (t - p[1]) / p[2];
        return p[0] * exp(-0.5 * z * z) + p[3];
    };
    // A cubic far from the origin: its monomials are nearly parallel (cond(J) ~ 1e7), which
    // the Gram matrix cannot resolve.
    vx::Array u = vx::Array::LinSpaced(m, 10.0, 12.0), v(m);
    for (int i = 0; i < m; ++i)
        v[i] = 0.02 * std::pow(u[i], 3) - 0.5 * u[i] * u[i] + 3.0 * u[i] - 1.0 +
               0.01 * std::sin(37.0 * i);
    auto cubic = [](double t, const auto* p) { return ((p[0] * t + p[1]) * t + p[2]) * t + p[3]; };

    struct Case {
        const char* name;
        Problem whole, by_rows;
        Eigen::Vector4d p0;
    };
    const Problem peak_whole = make_curve_problem(x, y, 4, peak);
    const Problem cubic_whole = make_curve_problem(u, v, 4, cubic);
    const Case cases[] = {
        {"peak", peak_whole, by_rows_of(peak_whole, x, y, 4, peak), {2.0, 0.5, 1.2, 0.0}},
        {"cubic", cubic_whole, by_rows_of(cubic_whole, u, v, 4, cubic), {0.0, 0.0, 1.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.keep_jacobian = true;
        const Summary a = least_squares(c.whole, c.p0, o), b = least_squares(c.by_rows, c.p0, o);
        ASSERT_TRUE(a.success()) << a.message;
        ASSERT_TRUE(b.success()) << b.message;
        EXPECT_TRUE(b.params.isApprox(a.params, 1e-9)) << b.params.transpose();
        EXPECT_EQ(b.evaluations, a.evaluations);
        EXPECT_EQ(b.jacobian_evaluations, a.jacobian_evaluations);
        EXPECT_NEAR(b.cost, a.cost, 1e-10 * a.cost);
        EXPECT_EQ(b.jacobian.rows(), m);  // kept on request, in full

        // Trust-region reflective returns the triangle it solved with, whose covariance is
        // that of the whole J (s²(JᵀJ)⁻¹) without forming J; a tall J goes through its own
        // triangle as well.
        Options trf;
        trf.method = Method::TrustRegionReflective;
        Options trf_keep = trf;
        trf_keep.keep_jacobian = true;
        const Summary ta = least_squares(c.whole, c.p0, trf_keep);
        const Summary tb = least_squares(c.by_rows, c.p0, trf);
        ASSERT_TRUE(ta.success() && tb.success()) << ta.message << " / " << tb.message;
        EXPECT_EQ(tb.jacobian.size(), 0);
        // (JᵀJ)⁻¹ = R⁻¹R⁻ᵀ from a plain Householder QR of J.
        const Eigen::HouseholderQR<Eigen::MatrixXd> qr(ta.jacobian);
        const Eigen::MatrixXd Rinv = qr.matrixQR().topRows(4).triangularView<Eigen::Upper>().solve(
            Eigen::MatrixXd::Identity(4, 4));
        const Eigen::MatrixXd expected =
            Rinv * Rinv.transpose() * (2.0 * ta.cost / static_cast<double>(m - 4));
        EXPECT_TRUE(covariance(ta, m).isApprox(expected, 1e-9)) << covariance(ta, m);
        EXPECT_TRUE(covariance(tb, m).isApprox(expected, 1e-9)) << covariance(tb, m);

        // A derivative that is NaN in one row of a later block ends the fit as non-finite.
        Problem broken = c.by_rows;
        broken.jacobian_rows = [&](const double* p, Eigen::Index start, Eigen::Index count,
                                   double* r, double* J, Eigen::Index ldj) {
            c.by_rows.jacobian_rows(p, start, count, r, J, ldj);
            if (start <= 15000 && 15000 < start + count) J[15000 - start + ldj] = std::nan("");
        };
        EXPECT_EQ(least_squares(broken, c.p0, o).status, Status::NonFinite);
    }
}

}  // namespace
}  // namespace vx::numeric

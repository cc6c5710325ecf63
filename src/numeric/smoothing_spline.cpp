#include "numeric/smoothing_spline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace vx::numeric {
namespace {

constexpr double kTolerance = 0.001;  // relative tolerance on the residual target s
constexpr int kMaxIterations = 20;    // iterations of the smoothing-parameter search

// Values of the k + 1 B-splines of degree k that do not vanish on the knot interval
// t[l] <= x < t[l + 1] (0-based l), by the recurrence of de Boor and Cox.
void bsplines(const std::vector<double>& t, int k, double x, int l, double* h) {
    double hh[6];
    h[0] = 1.0;
    for (int j = 1; j <= k; ++j) {
        for (int i = 0; i < j; ++i) hh[i] = h[i];
        h[0] = 0.0;
        for (int i = 0; i < j; ++i) {
            const double tr = t[static_cast<std::size_t>(l + i + 1)];
            const double tl = t[static_cast<std::size_t>(l + i + 1 - j)];
            if (tr == tl) {
                h[i + 1] = 0.0;
                continue;
            }
            const double f = hh[i] / (tr - tl);
            h[i] += f * (tr - x);
            h[i + 1] = f * (x - tl);
        }
    }
}

// Givens rotation that annihilates piv against the diagonal element ww (which becomes the
// norm of the pair).
inline void givens(double piv, double& ww, double& cos, double& sin) {
    const double store = std::abs(ww);
    double dd;
    if (store >= std::abs(piv))
        dd = store * std::sqrt(1.0 + (piv / ww) * (piv / ww));
    else
        dd = std::abs(piv) * std::sqrt(1.0 + (ww / piv) * (ww / piv));
    cos = ww / dd;
    sin = piv / dd;
    ww = dd;
}

// Applies the rotation to the pair (a: incoming row, b: triangle).
inline void rotate(double cos, double sin, double& a, double& b) {
    const double sa = a, sb = b;
    b = cos * sb + sin * sa;
    a = cos * sa - sin * sb;
}

// Upper-triangular banded matrix of `width` columns per row: row i holds A(i, i .. i+width-1).
struct Band {
    int width = 0;
    std::vector<double> v;
    void reset(int rows, int w) {
        width = w;
        v.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(w), 0.0);
    }
    double& operator()(int i, int j) {
        return v[static_cast<std::size_t>(i) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(j)];
    }
};

// Solves the triangular banded system A c = z for rows 0 .. n-1 (c may alias z).
void back_substitute(Band& a, const std::vector<double>& z, int n, std::vector<double>& c) {
    c[static_cast<std::size_t>(n - 1)] = z[static_cast<std::size_t>(n - 1)] / a(n - 1, 0);
    for (int i = n - 2; i >= 0; --i) {
        double store = z[static_cast<std::size_t>(i)];
        const int cols = std::min(a.width - 1, n - 1 - i);
        for (int l = 1; l <= cols; ++l) store -= c[static_cast<std::size_t>(i + l)] * a(i, l);
        c[static_cast<std::size_t>(i)] = store / a(i, 0);
    }
}

// Jumps of the k-th derivative of the B-splines at the interior knots, scaled by the mean
// interval length; row r (interior knot r) holds k + 2 values.
Band derivative_jumps(const std::vector<double>& t, int n, int k) {
    const int k1 = k + 1, k2 = k + 2;
    const int nk1 = n - k1;
    const int n_interior = nk1 - k1;
    Band b;
    b.reset(std::max(n_interior, 1), k2);
    const double fac = static_cast<double>(nk1 - k) /
                       (t[static_cast<std::size_t>(nk1)] - t[static_cast<std::size_t>(k)]);
    auto T = [&](int i1) { return t[static_cast<std::size_t>(i1 - 1)]; };  // 1-based knots
    double h[12];
    for (int l = k2; l <= nk1; ++l) {  // 1-based index of the interior knot
        const int lmk = l - k1;
        for (int j = 1; j <= k1; ++j) {
            h[j - 1] = T(l) - T(l + j - k2);
            h[j + k1 - 1] = T(l) - T(l + j);
        }
        int lp = lmk;
        for (int j = 1; j <= k2; ++j) {
            double prod = h[j - 1];
            for (int i = 1; i <= k; ++i) prod = prod * h[j + i - 1] * fac;
            b(lmk - 1, j - 1) = (T(lp + k1) - T(lp)) / prod;
            ++lp;
        }
    }
    return b;
}

// Rational interpolation through (p1,f1), (p2,f2), (p3,f3) for the root of f(p) = 0, p3 < 0
// standing for infinity; then moves the bracket so that f1 > 0 > f3.
double rational_root(double& p1, double& f1, double p2, double f2, double& p3, double& f3) {
    double p;
    if (p3 > 0.0) {
        const double h1 = f1 * (f2 - f3);
        const double h2 = f2 * (f3 - f1);
        const double h3 = f3 * (f1 - f2);
        p = -(p1 * p2 * h3 + p2 * p3 * h1 + p3 * p1 * h2) / (p1 * h1 + p2 * h2 + p3 * h3);
    } else {
        p = (p1 * (f1 - f3) * f2 - p2 * (f2 - f3) * f1) / ((f1 - f2) * f3);
    }
    if (f2 < 0.0) {
        p3 = p2;
        f3 = f2;
    } else {
        p1 = p2;
        f1 = f2;
    }
    return p;
}

class Fitter {
  public:
    Fitter(const Array& x, const Array& y, double s, int k)
        : x_(x), y_(y), s_(s), k_(k), m_(static_cast<int>(x.size())) {}

    SmoothingSpline run();

  private:
    // Least-squares spline on the current knots: triangular system in a_, z_, coefficients
    // in c_, B-spline values per sample in q_; returns the residual.
    double least_squares();
    // Residual of the coefficients c_ and, when per_interval, its share per knot interval.
    double residual(bool per_interval);
    void build_knots();
    void interpolation_knots();
    void add_knot();

    const Array& x_;
    const Array& y_;
    double s_;
    int k_;
    int m_;
    int n_ = 0;                     // number of knots
    std::vector<double> interior_;  // interior knots, ascending
    std::vector<double> t_;         // full knot vector
    std::vector<double> fpint_;     // residual per knot interval
    std::vector<int> nrdata_;       // samples strictly inside each knot interval
    Band a_;
    std::vector<double> z_, c_, q_;
};

void Fitter::build_knots() {
    n_ = static_cast<int>(interior_.size()) + 2 * (k_ + 1);
    t_.assign(static_cast<std::size_t>(n_), 0.0);
    for (int j = 0; j <= k_; ++j) {
        t_[static_cast<std::size_t>(j)] = x_[0];
        t_[static_cast<std::size_t>(n_ - 1 - j)] = x_[m_ - 1];
    }
    std::copy(interior_.begin(), interior_.end(), t_.begin() + k_ + 1);
}

void Fitter::interpolation_knots() {
    // m + k + 1 knots: interior knots at data points (odd k) or between them (even k).
    interior_.clear();
    const int count = m_ - k_ - 1;
    const int first = k_ / 2 + 1;
    for (int l = 0; l < count; ++l) {
        const int j = first + l;
        interior_.push_back(k_ % 2 == 1 ? x_[j] : (x_[j] + x_[j - 1]) * 0.5);
    }
    build_knots();
}

double Fitter::least_squares() {
    const int k1 = k_ + 1;
    const int nk1 = n_ - k1;
    a_.reset(nk1, k1);
    z_.assign(static_cast<std::size_t>(nk1), 0.0);
    q_.assign(static_cast<std::size_t>(m_) * static_cast<std::size_t>(k1), 0.0);
    double fp = 0.0;
    double h[6];
    int l = k_;  // 0-based knot interval t[l] <= x < t[l+1]
    for (int it = 0; it < m_; ++it) {
        const double xi = x_[it];
        double yi = y_[it];
        while (!(xi < t_[static_cast<std::size_t>(l + 1)] || l == nk1 - 1)) ++l;
        bsplines(t_, k_, xi, l, h);
        std::copy(h, h + k1, q_.begin() + static_cast<std::ptrdiff_t>(it) * k1);
        // Rotate the new observation row into the triangle.
        int j = l - k1;
        for (int i = 0; i < k1; ++i) {
            ++j;
            const double piv = h[i];
            if (piv == 0.0) continue;
            double cs, sn;
            givens(piv, a_(j, 0), cs, sn);
            rotate(cs, sn, yi, z_[static_cast<std::size_t>(j)]);
            if (i == k1 - 1) break;
            for (int i1 = i + 1; i1 < k1; ++i1) rotate(cs, sn, h[i1], a_(j, i1 - i));
        }
        fp += yi * yi;
    }
    c_.assign(static_cast<std::size_t>(nk1), 0.0);
    back_substitute(a_, z_, nk1, c_);
    return fp;
}

double Fitter::residual(bool per_interval) {
    const int k1 = k_ + 1, k2 = k_ + 2;
    const int nk1 = n_ - k1;
    double fp = 0.0, fpart = 0.0;
    int interval = 0;
    int l = k2;  // 1-based index of the knot that closes the current interval
    for (int it = 0; it < m_; ++it) {
        bool at_knot = false;
        if (!(x_[it] < t_[static_cast<std::size_t>(l - 1)] || l > nk1)) {
            at_knot = true;
            ++l;
        }
        double term = 0.0;
        const int l0 = l - k2;
        const double* q = q_.data() + static_cast<std::ptrdiff_t>(it) * k1;
        for (int j = 0; j < k1; ++j) term += c_[static_cast<std::size_t>(l0 + j)] * q[j];
        term = (term - y_[it]) * (term - y_[it]);
        fp += term;
        if (!per_interval) continue;
        fpart += term;
        if (at_knot) {
            // A sample on a knot shares its residual between the two intervals.
            const double store = term * 0.5;
            fpint_[static_cast<std::size_t>(interval)] = fpart - store;
            ++interval;
            fpart = store;
        }
    }
    if (per_interval) fpint_[fpint_.size() - 1] = fpart;
    return fp;
}

void Fitter::add_knot() {
    // The interval of largest residual that still holds samples is split at its middle sample.
    const int nrint = static_cast<int>(fpint_.size());
    double fpmax = 0.0;
    int number = -1, maxpt = 0, maxbeg = 0;
    int jbegin = 0;
    for (int j = 0; j < nrint; ++j) {
        const int jpoint = nrdata_[static_cast<std::size_t>(j)];
        if (fpmax < fpint_[static_cast<std::size_t>(j)] && jpoint != 0) {
            fpmax = fpint_[static_cast<std::size_t>(j)];
            number = j;
            maxpt = jpoint;
            maxbeg = jbegin;
        }
        jbegin += jpoint + 1;
    }
    if (number < 0) {
        // No residual left in any interval with samples: split the most populated one.
        jbegin = 0;
        for (int j = 0; j < nrint; ++j) {
            const int jpoint = nrdata_[static_cast<std::size_t>(j)];
            if (jpoint > maxpt) {
                number = j;
                maxpt = jpoint;
                maxbeg = jbegin;
            }
            jbegin += jpoint + 1;
        }
        if (number < 0) return;
    }
    const int ihalf = maxpt / 2 + 1;
    const double knot = x_[maxbeg + ihalf];
    const auto pos = static_cast<std::ptrdiff_t>(number);
    const int left = ihalf - 1, right = maxpt - ihalf;
    nrdata_[static_cast<std::size_t>(number)] = left;
    nrdata_.insert(nrdata_.begin() + pos + 1, right);
    fpint_[static_cast<std::size_t>(number)] = fpmax * left / maxpt;
    fpint_.insert(fpint_.begin() + pos + 1, fpmax * right / maxpt);
    interior_.insert(interior_.begin() + pos, knot);
    ++n_;
}

SmoothingSpline Fitter::run() {
    const int k1 = k_ + 1;
    const int nmin = 2 * k1;
    const int nmax = m_ + k1;
    const double acc = kTolerance * s_;
    int status = 0;
    double fp = 0.0, fp0 = 0.0, fpold = 0.0, fpms = 0.0;
    int nplus = 0;
    int nest = std::max(m_ / 2, nmin);

    auto finish = [&](double res) {
        SmoothingSpline sp;
        sp.degree = k_;
        sp.knots = Eigen::Map<const Eigen::VectorXd>(t_.data(), n_);
        sp.coeffs = Eigen::Map<const Eigen::VectorXd>(c_.data(), n_ - k1);
        sp.residual = res;
        sp.status = status;
        return sp;
    };

    if (s_ == 0.0) {
        interpolation_knots();
        status = -1;
        return finish(least_squares());
    }

    // Stage 1: add knots until the least-squares spline meets s.
    interior_.clear();
    build_knots();
    nrdata_.assign(1, m_ - 2);
    fpint_.assign(1, 0.0);
    bool restart = true;
    bool enough = false;
    while (restart) {
        restart = false;
        for (int iter = 0; iter < m_; ++iter) {
            if (n_ == nmin) status = -2;
            fp = least_squares();
            if (status == -2) fp0 = fp;
            fpms = fp - s_;
            if (std::abs(fpms) < acc) return finish(fp);
            if (fpms < 0.0) {
                enough = true;
                break;
            }
            if (n_ == nmax) {
                status = -1;
                return finish(fp);
            }
            if (n_ == nest) {
                // The first pass caps the knots at half the samples (as the reference library
                // does) and then resumes from these knots with the full bound, starting the
                // count of knots to add again from one.
                nest = nmax;
                status = 1;
                iter = -1;
                continue;
            }
            // How many knots to add: one at first, then as many as the last gain per knot
            // suggests, at most doubling and at least halving.
            if (status != 0) {
                nplus = 1;
                status = 0;
            } else {
                int npl1 = nplus * 2;
                if (fpold - fp > acc)
                    npl1 = static_cast<int>(static_cast<double>(nplus) * fpms / (fpold - fp));
                nplus = std::min(nplus * 2, std::max({npl1, nplus / 2, 1}));
            }
            fpold = fp;
            fpint_.assign(static_cast<std::size_t>(n_ - nmin + 1), 0.0);
            residual(true);
            for (int add = 0; add < nplus; ++add) {
                add_knot();
                if (n_ == nmax) {
                    interpolation_knots();
                    restart = true;
                    break;
                }
                if (n_ == nest) break;
            }
            if (restart) break;
            build_knots();
        }
        if (!restart) enough = true;
    }
    if (!enough || status == -2) return finish(fp);

    // Stage 2: between the knots found, the smoothing spline minimising the jumps of the k-th
    // derivative subject to residual = s; its parameter p is found by rational interpolation.
    const int k2 = k_ + 2;
    const int nk1 = n_ - k1;
    const int n8 = n_ - nmin;
    Band b = derivative_jumps(t_, n_, k_);
    double p1 = 0.0, f1 = fp0 - s_, p3 = -1.0, f3 = fpms;
    double p = 0.0;
    for (int i = 0; i < nk1; ++i) p += a_(i, 0);
    p = static_cast<double>(nk1) / p;
    bool ich1 = false, ich3 = false;
    Band g;
    std::vector<double> c(static_cast<std::size_t>(nk1));
    for (int iter = 1; iter <= kMaxIterations; ++iter) {
        const double pinv = 1.0 / p;
        g.reset(nk1, k2);
        for (int i = 0; i < nk1; ++i) {
            c[static_cast<std::size_t>(i)] = z_[static_cast<std::size_t>(i)];
            for (int j = 0; j < k1; ++j) g(i, j) = a_(i, j);
        }
        double h[8];
        for (int it = 0; it < n8; ++it) {
            for (int i = 0; i < k2; ++i) h[i] = b(it, i) * pinv;
            double yi = 0.0;
            for (int j = it; j < nk1; ++j) {
                double cs, sn;
                givens(h[0], g(j, 0), cs, sn);
                rotate(cs, sn, yi, c[static_cast<std::size_t>(j)]);
                if (j == nk1 - 1) break;
                const int i2 = (j + 1 > n8) ? nk1 - (j + 1) : k1;
                for (int i = 0; i < i2; ++i) {
                    rotate(cs, sn, h[i + 1], g(j, i + 1));
                    h[i] = h[i + 1];
                }
                h[i2] = 0.0;
            }
        }
        back_substitute(g, c, nk1, c);
        c_ = c;
        fp = residual(false);
        fpms = fp - s_;
        if (std::abs(fpms) < acc) return finish(fp);
        if (iter == kMaxIterations) {
            status = 3;
            return finish(fp);
        }
        const double p2 = p, f2 = fpms;
        if (!ich3) {
            if (f2 - f3 <= acc) {  // p too large
                p3 = p2;
                f3 = f2;
                p *= 0.04;
                if (p <= p1) p = p1 * 0.9 + p2 * 0.1;
                continue;
            }
            if (f2 < 0.0) ich3 = true;
        }
        if (!ich1) {
            if (f1 - f2 <= acc) {  // p too small
                p1 = p2;
                f1 = f2;
                p /= 0.04;
                if (p3 < 0.0) continue;
                if (p >= p3) p = p2 * 0.1 + p3 * 0.9;
                continue;
            }
            if (f2 > 0.0) ich1 = true;
        }
        if (f2 >= f1 || f2 <= f3) {
            status = 2;
            return finish(fp);
        }
        p = rational_root(p1, f1, p2, f2, p3, f3);
    }
    return finish(fp);
}

}  // namespace

Array SmoothingSpline::operator()(const Array& x) const {
    const int n = static_cast<int>(knots.size());
    const int k1 = degree + 1;
    std::vector<double> t(knots.data(), knots.data() + n);
    Array out(x.size());
    double h[6];
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        // Interval t[l] <= x < t[l+1], clamped to the end pieces.
        const auto it = std::upper_bound(t.begin() + k1, t.begin() + (n - k1), xi);
        const int l = static_cast<int>(it - t.begin()) - 1;
        bsplines(t, degree, xi, l, h);
        double v = 0.0;
        for (int j = 0; j < k1; ++j) v += coeffs[l - degree + j] * h[j];
        out[i] = v;
    }
    return out;
}

SmoothingSpline smoothing_spline(const Array& x, const Array& y, double s, int k) {
    if (k < 1 || k > 5) throw std::invalid_argument("smoothing_spline: degree must be 1 to 5");
    if (x.size() != y.size()) throw std::invalid_argument("smoothing_spline: lengths differ");
    if (x.size() <= k) throw std::invalid_argument("smoothing_spline: too few samples");
    if (!(s >= 0.0)) throw std::invalid_argument("smoothing_spline: s must be >= 0");
    for (Eigen::Index i = 1; i < x.size(); ++i)
        if (!(x[i] >= x[i - 1])) throw std::invalid_argument("smoothing_spline: x not ascending");
    if (!x.isFinite().all() || !y.isFinite().all())
        throw std::invalid_argument("smoothing_spline: non-finite data");
    Fitter fitter(x, y, s, k);
    return fitter.run();
}

}  // namespace vx::numeric

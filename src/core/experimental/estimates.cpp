// Closed-form starting values for the library fits, computed from the series alone so that the
// fitter starts on the right side of each model's shape.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "numeric/statistics.h"

namespace vx {

namespace {

struct SeriesStats {
    double A, mu, s, xbar, ybar, S, C, tau, omega, h, Ip, r, theta0, t0;
};

SeriesStats series_stats(const Array& x, const Array& y) {
    const Eigen::Index n = x.size();
    SeriesStats st{};
    Eigen::Index imax = 0;
    double A = std::fabs(y[0]), C = y[0];
    st.ybar = y.mean();
    if (std::isfinite(st.ybar)) {
        // Finite values (a finite sum has no infinite or NaN term, barring an overflow the
        // loop below settles alike): the same extremes, the first of equal maxima, in one pass.
        const numeric::Extremes e = numeric::extremes(y.data(), n);
        imax = e.argmax;
        A = e.absmax;
        C = e.min;
    } else {
        for (Eigen::Index i = 1; i < n; ++i) {
            // NaN propagates as a reduction over the data would propagate it.
            if (!(y[i] <= y[imax]) && !std::isnan(y[imax])) imax = i;
            const double a = std::fabs(y[i]);
            if (!(a <= A) && !std::isnan(A)) A = a;
            if (!(y[i] >= C) && !std::isnan(C)) C = y[i];
        }
    }
    st.A = A;
    st.C = C;
    st.mu = x[imax];
    st.xbar = x.mean();
    const double var = (x - st.xbar).square().mean();
    st.s = var == 0.0 ? 1.0 : std::sqrt(var);
    const double x_first = x[0], x_last = x[n - 1];
    st.S = x_last == x_first ? 1.0 : x_last - x_first;
    st.tau = std::fabs(st.S) / 3.0;
    st.omega = 2.0 * std::numbers::pi / st.S;
    st.h = n > 1 ? x[n / 2] : st.xbar;
    const double y_first = y[0], y_last = y[n - 1];
    st.Ip = y_first == 0.0 ? A : y_first;
    st.r = y_first == 0.0 ? 0.5 : y_last / y_first;
    st.theta0 = 1.0 - std::sqrt(std::max(st.r, 1e-6));
    st.t0 = st.h == x_first ? st.tau : std::fabs(st.h - x_first);
    return st;
}

}  // namespace

std::vector<double> ExperimentalEngine::_p0_for(const std::string& name, const Array& x,
                                                const Array& y) {
    if (x.size() == 0 || y.size() == 0)
        throw Error("Série vazia: não há dados para estimar os parâmetros iniciais.");
    if (x.size() != y.size())
        throw Error("As colunas X e Y têm tamanhos diferentes (" + std::to_string(x.size()) +
                    " e " + std::to_string(y.size()) + ").");
    const SeriesStats st = series_stats(x, y);
    const double A = st.A, mu = st.mu, s = st.s, C = st.C, tau = st.tau, S = st.S;

    if (name == "Linear") return {1.0, st.ybar};
    if (name == "Quadrático") return {0.0, 1.0, st.ybar};
    if (name == "Cúbico") return {0.0, 0.0, 1.0, st.ybar};
    if (name == "Quártico") return {0.0, 0.0, 0.0, 1.0, st.ybar};
    if (name == "Exp. Decaimento" || name == "Exp. Crescimento") return {A, tau, C};
    if (name == "Duplo Exponencial") return {0.6 * A, 0.5 * tau, 0.4 * A, 2.0 * tau};
    if (name == "Exp. Esticada (KWW)") return {A, tau, 1.0};
    if (name == "Gaussiano" || name == "Lorentziano") return {A, mu, s};
    if (name == "Duplo Gaussiano") return {0.6 * A, mu - s, 0.7 * s, 0.4 * A, mu + s, 0.7 * s};
    if (name == "Log-Normal") return {A, std::log(std::max(std::fabs(mu), 1e-10)), s};
    if (name == "Duplo Lorentziano") return {0.6 * A, mu - s, 0.5 * s, 0.4 * A, mu + s, 0.5 * s};
    if (name == "Pseudo-Voigt") return {A, mu, s, s, 0.5};
    if (name == "Senoidal") return {A / 2.0, st.omega, 0.0, st.ybar};
    if (name == "Oscilação Amortecida") return {A, tau, st.omega, 0.0, C};
    if (name == "Lei de Potência") return {A, 1.0, C};
    if (name == "Sigmoide") return {A, 1.0 / S, st.xbar};
    if (name == "Tangente Hiperbólica" || name == "Função Erro (Erf)")
        return {A / 2.0, 1.0 / S, st.xbar, st.ybar};
    if (name == "Fano") return {A, mu, s, 1.0};
    if (name == "Hill (Cooperatividade)") return {A, std::max(st.h, 1e-10), 1.5};
    if (name == "Hipérbole (Michaelis)") {
        // A·x/(B + x) has its pole at x = −B: a B whose pole falls among the data (X around 0)
        // is moved beyond the lowest X by half the span, so the start is finite everywhere.
        double B = std::max(st.h, 1e-10);
        const double lo = x.minCoeff(), hi = x.maxCoeff(), pad = 0.05 * std::fabs(S);
        if (-B >= lo - pad && -B <= hi + pad) B = std::max(-lo, 0.0) + 0.5 * std::fabs(S);
        return {A, B};
    }
    if (name == model_names::kShen) return {st.Ip, st.theta0, st.t0};
    if (name == model_names::kShenOffset) return {st.Ip, st.theta0, st.t0, 0.0};
    return {1.0, 1.0};
}

}  // namespace vx

// Signal operations of ExperimentalEngine: area, derivative, smoothing and automatic baselines.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "numeric/als.h"
#include "numeric/gradient.h"
#include "numeric/polyfit.h"
#include "numeric/running_min.h"
#include "numeric/savgol.h"
#include "numeric/simpson.h"
#include "numeric/smoothing_spline.h"
#include "numeric/statistics.h"

namespace vx {
namespace {

void _require_same_length(const Array& x, const Array& y) {
    if (x.size() != y.size())
        throw Error(fmt::format("As séries X e Y têm tamanhos diferentes ({} e {} pontos).",
                                x.size(), y.size()));
}

// Straight line through the first and the last sample. A series without X extent (one sample,
// or every X equal) gets the flat line at the first Y instead of an undefined slope.
Array _line_baseline(const Array& x, const Array& y) {
    const Eigen::Index n = y.size();
    const double dx = x[n - 1] - x[0];
    const double slope = dx != 0.0 ? (y[n - 1] - y[0]) / dx : 0.0;
    return y[0] + slope * (x - x[0]);
}

// Least-squares cubic through the first and the last n_edge samples taken together.
Array _edge_cubic_baseline(const Array& x, const Array& y) {
    const Eigen::Index n = y.size();
    const Eigen::Index n_edge = std::min<Eigen::Index>(std::max<Eigen::Index>(5, n / 10), n);
    Array xf(2 * n_edge), yf(2 * n_edge);
    xf << x.head(n_edge), x.tail(n_edge);
    yf << y.head(n_edge), y.tail(n_edge);
    const auto coeffs = numeric::polyfit(xf, yf, 3);
    if (!coeffs) throw Error("Não foi possível ajustar o polinômio do baseline.");
    return numeric::polyval(*coeffs, x);
}

// Noise of a series in its own units: the median absolute deviation of its first differences,
// scaled to a standard deviation (1.4826·MAD/√2). Slow trends and peaks barely move it.
double _noise_sigma(const Array& y) {
    const Eigen::Index n = y.size();
    if (n < 3) return 0.0;
    Array d = y.tail(n - 1) - y.head(n - 1);
    const double med = numeric::median(d);
    d = (d - med).abs();
    return 1.4826 * numeric::median(d) / std::sqrt(2.0);
}

// Running minimum smoothed by a cubic spline in x whose sum of squared residuals may reach
// N·σ², σ the noise of y (above): the spline strays from the running minimum by about the noise
// per sample, whatever the unit of Y, so the corrected series scales with Y. The running minimum
// itself when the spline cannot be built.
Array _minimum_baseline(const Array& x, const Array& y) {
    const Eigen::Index n = y.size();
    const int window = static_cast<int>(std::max<Eigen::Index>(5, n / 20));
    const Array rmin = numeric::running_min(y, window);
    const double sigma = _noise_sigma(y);
    try {
        const numeric::SmoothingSpline spline =
            numeric::smoothing_spline(x, rmin, static_cast<double>(n) * sigma * sigma, 3);
        Array base = spline(x);
        if (base.isFinite().all()) return base;
    } catch (const std::invalid_argument&) {
    }
    return rmin;
}

}  // namespace

double ExperimentalEngine::calculate_integral(const Array& x, const Array& y) {
    _require_same_length(x, y);
    if (y.size() == 0) throw Error("Série vazia: não há pontos para calcular a área.");
    return numeric::simpson(x, y);
}

std::pair<Array, Array> ExperimentalEngine::calculate_derivative(const Array& x, const Array& y) {
    _require_same_length(x, y);
    if (y.size() < 2) throw Error("São necessários ao menos 2 pontos para calcular a derivada.");
    return {x, numeric::gradient(x, y)};
}

Array ExperimentalEngine::smooth_data(const Array& y, double window) {
    if (!std::isfinite(window)) throw Error("Janela de suavização inválida.");
    // Integer part of the request, clamped far outside any series length first.
    long w = static_cast<long>(std::trunc(std::clamp(window, -1e9, 1e9)));
    if (w % 2 == 0) w += 1;
    w = std::max(5L, w);
    const long len = static_cast<long>(y.size());
    w = std::min(w, len % 2 == 1 ? len : len - 1);
    if (len <= w) return y;
    if (w <= 3)
        throw Error(fmt::format(
            "Série curta demais para suavizar ({} pontos): a janela de {} pontos não supera o "
            "grau 3 do polinômio.",
            len, w));
    return numeric::savgol_filter(y, static_cast<int>(w), 3);
}

Array ExperimentalEngine::correct_baseline(const Array& x, const Array& y,
                                           const std::string& method, double lam) {
    enum class Kind { None, Line, EdgeCubic, Als, Minimum };
    Kind kind = Kind::None;
    if (method.find("Linear") != std::string::npos)
        kind = Kind::Line;
    else if (method.find("Polinomial") != std::string::npos)
        kind = Kind::EdgeCubic;
    else if (method.find("ALS") != std::string::npos)
        kind = Kind::Als;
    else if (method.find("Mínimo") != std::string::npos)
        kind = Kind::Minimum;
    if (kind == Kind::None) return y;

    _require_same_length(x, y);
    if (y.size() == 0) throw Error("Série vazia: não há pontos para corrigir o baseline.");
    switch (kind) {
        case Kind::Line:
            return y - _line_baseline(x, y);
        case Kind::EdgeCubic:
            return y - _edge_cubic_baseline(x, y);
        case Kind::Als:
            return _als_baseline(x, y, lam, 0.01, 15);
        case Kind::Minimum:
            return y - _minimum_baseline(x, y);
        case Kind::None:
            break;
    }
    return y;
}

Array ExperimentalEngine::_als_baseline(const Array& x, const Array& y, double lam, double p,
                                        int niter) {
    (void)x;  // samples count as equally spaced
    const std::optional<Array> z = numeric::als_baseline(y, lam, p, niter);
    if (!z)
        throw Error(fmt::format("Não foi possível calcular o baseline ALS com λ = {:g} e p = {:g}.",
                                lam, p));
    return y - *z;
}

}  // namespace vx

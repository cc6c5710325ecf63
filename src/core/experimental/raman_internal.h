#pragma once
// What the pieces of Raman deconvolution share: the peak shapes and their constants, the
// starting bands, and the texts of the result.
#include <fmt/format.h>

#include <Eigen/QR>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <type_traits>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "numeric/least_squares.h"
#include "numeric/peaks.h"
#include "numeric/savgol.h"
#include "numeric/statistics.h"
#include "numeric/vecmath.h"

namespace vx::raman_detail {

using Eigen::VectorXd;

enum class Shape { Lorentzian, Gaussian, PseudoVoigt };

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kMaxPeaks = 8;  // a deconvolution fits 1…8 peaks
// FWHM = kGaussFwhm·σ for a Gaussian.
const double kGaussFwhm = 2.0 * std::sqrt(2.0 * std::log(2.0));
const double kSqrt2Pi = std::sqrt(2.0 * M_PI);
// γ/σ of a Gaussian and a Lorentzian of one FWHM: √(2 ln 2).
const double kPvSigma = std::sqrt(2.0 * std::log(2.0));

// The library model of one peak of the shape: its packed kernels evaluate the peaks. Looked up
// in the library once (a model is a name and its kernels: copies are cheap, building the
// library for each spectrum is not).
inline Model peak_model(Shape shape) {
    static const std::array<std::optional<Model>, 3> kModels = {
        ExperimentalEngine::_model_for("Lorentziano"), ExperimentalEngine::_model_for("Gaussiano"),
        ExperimentalEngine::_model_for("Pseudo-Voigt")};
    const std::optional<Model>& m = kModels[shape == Shape::Gaussian      ? 1
                                            : shape == Shape::PseudoVoigt ? 2
                                                                          : 0];
    if (!m) throw Error("Deconvolução falhou: modelo de pico indefinido.");
    return *m;
}

// Noise of a spectrum from its first differences: robust to the bands, which occupy few of them.
double noise_sigma(const Array& y);

// Light smoothing: a cubic Savitzky–Golay filter over 7 samples (5 on short series), which takes
// the noise off the maxima without widening bands of a few samples noticeably.
Array light_smooth(const Array& y);

// Legendre polynomials P0…P_order of X mapped onto [-1, 1]: a well-conditioned basis for the
// background, whatever the units and offset of X.
Eigen::MatrixXd legendre_basis(const Array& x, int order);

// The lower envelope of y in the basis B: least squares, then every sample above the curve is
// lowered onto it and the fit repeated, until the curve stops moving: by less than `resolution`
// (and a millionth of y's span) anywhere in a pass, or after 100 passes. The bands are cut off
// and the background stays. Each fit is c = R⁻¹Qᵀw from one thin QR of B. B has one to four
// columns (a background of order 0…3).
VectorXd lower_envelope(const Eigen::MatrixXd& B, const Array& y, double resolution = 0.0);

// The resolution of the envelope on a spectrum of noise sigma: a tenth of it. Once the bands are
// cut off, every further pass only lowers the curve into the noise, ever more slowly (it sinks
// towards the lowest noise samples, moving about as 1/pass): on three bands over a sloped line,
// a hundred passes leave it up to 1.8σ from the true background, the ten this resolution takes
// 0.6σ.
inline double envelope_resolution(double sigma) {
    return 0.1 * sigma;
}

// Maxima of s by prominence, with their half-prominence widths: (centre, height, FWHM) in X,
// the most prominent first, those below `min_prominence` left out.
std::vector<ExperimentalEngine::RamanSeed> prominent_bands(const Array& x, const Array& s,
                                                           double min_prominence);

std::string status_text(const numeric::Summary& s);

// FWHM and area of one peak of the shape from its parameters.
std::pair<double, double> fwhm_area(Shape shape, const double* q);

// A fit parameter (index in the fit's order) that ended on a bound, set to it; value: where
// the fit left it.
struct SnappedBound {
    int index;
    double value;
    bool upper;
};

// The peaks' fit parameters of p (n peaks of kf) that ended within a millionth of their bounds'
// distance from one of them, each set to that bound.
std::vector<SnappedBound> snap_to_bounds(VectorXd& p, int n, int kf,
                                         const DeconvolutionResult::Problem& fit);

// The snapped parameters in the result (at_bound, a "⚠ Pico 2 η no limite (1)" line each in
// warnings), by peak in the order of X (by_x); row_marks receives each peak's mark for its row
// of the band table ("⚠ η no limite (1)", empty where none).
void mark_bounds(Shape shape, const std::vector<SnappedBound>& snapped, const VectorXd& p,
                 const std::vector<int>& by_x, int kf, DeconvolutionResult& res,
                 std::vector<std::string>& row_marks);

// A value with its standard error, both to the error's second significant digit.
std::string with_error(double v, double se);

// Rows of cells as lines of right-aligned columns two blanks apart.
std::string aligned(const std::vector<std::vector<std::string>>& rows);

}  // namespace vx::raman_detail

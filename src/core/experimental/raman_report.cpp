// The texts and the band table of a Raman deconvolution result.
#include "core/experimental/raman_internal.h"

namespace vx {

using namespace raman_detail;

namespace raman_detail {

std::string status_text(const numeric::Summary& s) {
    switch (s.status) {
        case numeric::Status::NonFinite:
            return "valores não finitos nos resíduos do ajuste.";
        case numeric::Status::TooFewResiduals:
            return "há mais parâmetros do que pontos no espectro.";
        default:
            return s.message;
    }
}

// FWHM and area of one peak of the shape from its parameters.
std::pair<double, double> fwhm_area(Shape shape, const double* q) {
    const double A = q[0];
    switch (shape) {
        case Shape::Lorentzian: {
            const double g = std::max(std::abs(q[2]), 1e-15);
            return {2.0 * g, A * M_PI * g};
        }
        case Shape::Gaussian: {
            const double s = std::max(std::abs(q[2]), 1e-15);
            return {kGaussFwhm * s, A * kSqrt2Pi * s};
        }
        case Shape::PseudoVoigt:
            break;
    }
    const double s = std::max(std::abs(q[2]), 1e-15), g = std::max(std::abs(q[3]), 1e-15);
    const double eta = std::clamp(q[4], 0.0, 1.0);
    // The profile falls monotonically from 1 at the centre; both parts are at 1/2 or below
    // beyond the wider half width, and at 1/2 or above inside the narrower one.
    auto h = [&](double d) {
        return eta * g * g / (d * d + g * g) + (1.0 - eta) * std::exp(-0.5 * d * d / (s * s));
    };
    const double hg = 0.5 * kGaussFwhm * s;
    double lo = std::min(g, hg), hi = std::max(g, hg);
    for (int it = 0; it < 200 && hi - lo > 1e-14 * hi; ++it) {
        const double mid = 0.5 * (lo + hi);
        (h(mid) > 0.5 ? lo : hi) = mid;
    }
    return {lo + hi, A * (eta * M_PI * g + (1.0 - eta) * kSqrt2Pi * s)};
}

// The fitted parameters of p that ended on a bound of the fit (within a millionth of their
// bounds' distance: the reflective solver stops just inside an active bound, 1e-10 to 1e-40 of
// the range away, while a millionth of the range lies far below the standard error of any free
// parameter), each set to its bound: the bound is what the fit says, the remainder rounding.
std::vector<SnappedBound> snap_to_bounds(VectorXd& p, int n, int kf,
                                         const DeconvolutionResult::Problem& fit) {
    std::vector<SnappedBound> out;
    for (int i = 0; i < n * kf && i < fit.lower.size() && i < fit.upper.size(); ++i) {
        const double lo = fit.lower[i], hi = fit.upper[i], v = p[i];
        if (!std::isfinite(lo) || !std::isfinite(hi)) continue;
        const double tol = 1e-6 * (hi - lo);
        if (v - lo <= tol || hi - v <= tol) {
            const bool upper = hi - v < v - lo;
            p[i] = upper ? hi : lo;
            out.push_back({i, v, upper});
        }
    }
    return out;
}

// The snapped parameters as reported, by peak in the order of X (by_x), and the marks of the
// result: a line each for the box, and for each peak's row of the band table its own.
void mark_bounds(Shape shape, const std::vector<SnappedBound>& snapped, const VectorXd& p,
                 const std::vector<int>& by_x, int kf, DeconvolutionResult& res,
                 std::vector<std::string>& row_marks) {
    static const char* const kNames[3][4] = {
        {"A", "x₀", "γ", ""}, {"A", "μ", "σ", ""}, {"A", "x₀", "γ", "η"}};  // γ: the shared w
    const auto& names = kNames[static_cast<int>(shape)];
    row_marks.assign(by_x.size(), "");
    for (std::size_t j = 0; j < by_x.size(); ++j) {
        for (const SnappedBound& b : snapped) {
            if (b.index / kf != by_x[j]) continue;
            const int c = b.index % kf;
            const RamanBoundHit hit{static_cast<int>(j), names[c], b.value, p[b.index], b.upper};
            res.at_bound.push_back(hit);
            // As every fit of the system marks a parameter it left on a bound.
            const std::string label = fmt::format("Pico {} {}", j + 1, hit.parameter);
            res.warnings.push_back(ExperimentalEngine::format_at_bound({label}, {{0, hit.bound}}));
            std::string& mark = row_marks[j];
            mark += fmt::format("{}{} no limite ({:g})", mark.empty() ? "⚠ " : ", ", hit.parameter,
                                hit.bound);
        }
    }
}

// A value with its standard error, both to the error's second significant digit.
std::string with_error(double v, double se) {
    if (!std::isfinite(se)) return fmt::format("{:.4g}±∞", v);
    const double mag = std::max(std::abs(v), se);
    if (se <= 0.0 || mag >= 1e6 || mag < 1e-3) return fmt::format("{:.4g}±{:.2g}", v, se);
    // To the error's second significant digit, and at most eight significant digits.
    const int digits = static_cast<int>(std::floor(std::log10(mag))) + 1;
    const int decimals =
        std::clamp(1 - static_cast<int>(std::floor(std::log10(se))), 0, std::max(0, 8 - digits));
    return fmt::format("{:.{}f}±{:.{}f}", v, decimals, se, decimals);
}

// Characters (code points) of a UTF-8 text, as a monospace font lays them out.
std::size_t text_width(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Rows of cells as lines of right-aligned columns two blanks apart.
std::string aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], text_width(row[c]));
        }
    std::string out;
    for (const auto& row : rows) {
        if (!out.empty()) out += '\n';
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += "  ";
            out.append(width[c] - text_width(row[c]), ' ');
            out += row[c];
        }
    }
    return out;
}

}  // namespace raman_detail

}  // namespace vx

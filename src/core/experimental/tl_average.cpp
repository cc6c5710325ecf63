// Thermal-lens averaging: several recordings point by point, the chopper cycles inside one
// recording (period by autocorrelation), and the mean falling edge of those cycles.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "core/error.h"
#include "core/experimental_engine.h"
#include "numeric/autocorr.h"
#include "numeric/interp.h"
#include "numeric/order.h"
#include "numeric/peaks.h"
#include "numeric/statistics.h"

namespace vx {

namespace {

constexpr int kGridPoints = 200;

// Mean and standard deviation across rows of `rows` (each of the same length) with the given
// divisor for the variance.
void mean_and_std(const std::vector<Array>& rows, double divisor, Array& mean, Array& sd) {
    const Eigen::Index len = rows.front().size();
    mean = Array::Zero(len);
    for (const auto& r : rows) mean += r;
    mean /= static_cast<double>(rows.size());
    Array var = Array::Zero(len);
    for (const auto& r : rows) var += (r - mean).square();
    sd = (var / divisor).sqrt();
}

}  // namespace

MultiFileAverage ExperimentalEngine::average_tl_files(const std::vector<std::string>& file_list,
                                                      int col_x_idx, int col_y_idx) {
    MultiFileAverage out;
    struct Curve {
        const std::string* path;
        Array x, y;
    };
    std::vector<Curve> curves;
    for (const auto& path : file_list) {
        DataTable table;
        try {
            table = read_data_file(path);
        } catch (const std::exception&) {
            out.skipped.push_back(path);
            continue;
        }
        const int n = table.n_columns();
        auto resolve = [n](int idx) { return idx < 0 ? idx + n : idx; };
        const int ix = resolve(col_x_idx), iy = resolve(col_y_idx);
        if (ix < 0 || iy < 0 || ix >= n || iy >= n || table.n_rows() == 0) {
            out.skipped.push_back(path);
            continue;
        }
        auto [x, y] = numeric::sorted_by_x(table.column(ix), table.column(iy));
        curves.push_back({&path, std::move(x), std::move(y)});
    }
    if (curves.empty()) throw Error("Nenhum arquivo TL válido foi carregado.");

    // The grid is that of the file spanning the widest time range (the first of equals), so
    // that a short replicate listed first does not cut the others.
    auto span_of = [](const Curve& c) { return c.x[c.x.size() - 1] - c.x[0]; };
    const Curve* ref = &curves.front();
    for (const Curve& c : curves)
        if (span_of(c) > span_of(*ref)) ref = &c;
    out.x_ref = ref->x;
    const Eigen::Index len = out.x_ref.size();
    const double lo = out.x_ref[0], hi = out.x_ref[len - 1];
    // Times written to text by different programs may differ in their last digits.
    const double eps = 1e-9 * std::max(std::fabs(hi - lo), std::max(std::fabs(lo), std::fabs(hi)));

    // Each file enters the grid points inside its own range only; outside it nothing is
    // invented (a straight line through two noisy end samples is no measurement).
    std::vector<Array> values;   // per file, NaN where the file does not reach
    for (const Curve& c : curves) {
        const double c0 = c.x[0], c1 = c.x[c.x.size() - 1];
        Array v = Array::Constant(len, std::nan(""));
        bool any = false;
        if (&c == ref) {
            v = c.y;
            any = true;
        } else {
            for (Eigen::Index i = 0; i < len; ++i) {
                const double t = out.x_ref[i];
                if (t < c0 - eps || t > c1 + eps) continue;
                v[i] = numeric::interp(t, c.x, c.y);
                any = true;
            }
        }
        if (!any) {
            out.skipped.push_back(*c.path);
            continue;
        }
        if (c0 > lo + eps || c1 < hi - eps) out.short_files.push_back({*c.path, c0, c1});
        values.push_back(std::move(v));
    }
    out.n_files = static_cast<int>(values.size());

    // Mean and population spread at each point over the files that reach it.
    out.count = Eigen::ArrayXi::Zero(len);
    out.mean = Array::Zero(len);
    out.std = Array::Zero(len);
    for (const Array& v : values)
        for (Eigen::Index i = 0; i < len; ++i)
            if (!std::isnan(v[i])) {
                out.count[i] += 1;
                out.mean[i] += v[i];
            }
    out.mean /= out.count.cast<double>();
    for (const Array& v : values)
        for (Eigen::Index i = 0; i < len; ++i)
            if (!std::isnan(v[i])) out.std[i] += (v[i] - out.mean[i]) * (v[i] - out.mean[i]);
    out.std = (out.std / out.count.cast<double>()).sqrt();
    return out;
}

std::vector<MultiFileAverage::Span> MultiFileAverage::spans() const {
    std::vector<Span> out;
    for (Eigen::Index i = 0; i < count.size() && i < x_ref.size(); ++i) {
        if (out.empty() || out.back().n != count[i])
            out.push_back({x_ref[i], x_ref[i], count[i]});
        else
            out.back().x1 = x_ref[i];
    }
    return out;
}

CycleAverage ExperimentalEngine::average_tl_intra(const Array& x, const Array& y,
                                                  std::optional<int> n_cycles, bool normalize) {
    const char* no_period =
        "Não foi possível detectar períodos no sinal.\n"
        "Verifique se o sinal possui ciclos repetitivos.";
    const Eigen::Index N = x.size();
    if (N == 0 || y.size() != N) throw Error(no_period);

    const Array d = y - y.mean();
    const Array a = numeric::autocorrelation(d);
    const Eigen::Index L = std::max<Eigen::Index>(5, N / 20);
    if (L >= N) throw Error(no_period);
    numeric::PeakOptions opt;
    opt.height = 0.0;
    const auto peaks = numeric::find_peaks(a.segment(L, N - L), opt);
    if (peaks.indices.empty()) throw Error(no_period);
    const Eigen::Index p = L + peaks.indices.front();
    const double T = x[p] - x[0];
    if (!(T > 0) || !std::isfinite(T)) throw Error(no_period);

    const double n_max_d = std::floor((x[N - 1] - x[0]) / T);
    const long long n_max = static_cast<long long>(n_max_d);
    long long n = n_max;
    if (n_cycles && *n_cycles != 0) n = std::min<long long>(*n_cycles, n_max);
    if (n < 1) throw Error(fmt::format("Período detectado ({:.4g}) maior que o sinal total.", T));

    CycleAverage out;
    out.period = T;
    out.t.resize(kGridPoints);
    for (int j = 0; j < kGridPoints; ++j) out.t[j] = j * T / kGridPoints;

    std::vector<Array> cycles;
    const double* xb = x.data();
    const double* xe = x.data() + N;
    for (long long k = 0; k < n; ++k) {
        const double t0 = x[0] + static_cast<double>(k) * T;
        const double t1 = x[0] + static_cast<double>(k + 1) * T;
        const Eigen::Index a0 = std::lower_bound(xb, xe, t0) - xb;
        const Eigen::Index a1 = std::lower_bound(xb, xe, t1) - xb;
        const Eigen::Index len = a1 - a0;
        if (len < 4) continue;
        Array tc = x.segment(a0, len) - x[a0];
        Array yc = y.segment(a0, len);
        if (normalize) {
            const double lo = yc.minCoeff(), hi = yc.maxCoeff();
            if (hi > lo) yc = (yc - lo) / (hi - lo);
        }
        cycles.push_back(numeric::interp_extrapolate(out.t, tc, yc));
    }
    if (cycles.empty()) throw Error("Nenhum ciclo completo encontrado no sinal.");
    out.n_cycles = static_cast<int>(cycles.size());
    mean_and_std(cycles, cycles.size() >= 2 ? static_cast<double>(cycles.size() - 1) : 1.0,
                 out.mean, out.std);
    return out;
}

CycleAverage ExperimentalEngine::average_tl_decay(const Array& x, const Array& y,
                                                  std::optional<int> n_cycles) {
    const CycleAverage cyc = average_tl_intra(x, y, n_cycles, false);
    const Eigen::Index len = cyc.mean.size();
    Eigen::Index imax = 0;
    for (Eigen::Index i = 1; i < len; ++i)
        if (cyc.mean[i] > cyc.mean[imax]) imax = i;
    Array mean(len), sd(len);
    for (Eigen::Index i = 0; i < len; ++i) {
        mean[i] = cyc.mean[(i + imax) % len];
        sd[i] = cyc.std[(i + imax) % len];
    }
    Eigen::Index imin = 0;
    for (Eigen::Index i = 1; i < len; ++i)
        if (mean[i] < mean[imin]) imin = i;
    if (imin < 3) imin = len / 2;

    const Eigen::Index seg = imin + 1;
    const Array steps = cyc.t.segment(1, len - 1) - cyc.t.segment(0, len - 1);
    const double dt = numeric::median(steps);
    double y0 = mean[0];
    if (std::fabs(y0) <= 1e-30) y0 = 1.0;

    CycleAverage out;
    out.t.resize(seg);
    for (Eigen::Index i = 0; i < seg; ++i) out.t[i] = static_cast<double>(i) * dt;
    out.mean = mean.head(seg) / y0;
    out.std = sd.head(seg) / std::fabs(y0);
    out.n_cycles = cyc.n_cycles;
    out.period = cyc.period;
    return out;
}

}  // namespace vx

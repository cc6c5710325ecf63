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
    std::vector<Array> contributions;
    for (const auto& path : file_list) {
        DataTable table;
        try {
            table = read_data_file(path);
        } catch (const std::exception&) {
            continue;
        }
        const int n = table.n_columns();
        auto resolve = [n](int idx) { return idx < 0 ? idx + n : idx; };
        const int ix = resolve(col_x_idx), iy = resolve(col_y_idx);
        if (ix < 0 || iy < 0 || ix >= n || iy >= n || table.n_rows() == 0) continue;
        Array x = table.column(ix), y = table.column(iy);
        std::tie(x, y) = numeric::sorted_by_x(x, y);
        if (contributions.empty()) {
            out.x_ref = x;
            contributions.push_back(y);
            continue;
        }
        Array yi = numeric::interp_extrapolate(out.x_ref, x, y);
        if (yi.size() != out.x_ref.size()) continue;
        contributions.push_back(std::move(yi));
    }
    if (contributions.empty()) throw Error("Nenhum arquivo TL válido foi carregado.");
    out.n_files = static_cast<int>(contributions.size());
    mean_and_std(contributions, static_cast<double>(out.n_files), out.mean, out.std);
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

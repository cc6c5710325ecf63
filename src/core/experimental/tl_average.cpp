// Thermal-lens averaging of several recordings point by point (the multi-file mean).
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <vector>

#include <Eigen/Dense>

#include "base/error.h"
#include "core/experimental/tl_average_internal.h"
#include "core/experimental_engine.h"
#include "numeric/autocorr.h"
#include "numeric/interp.h"
#include "numeric/least_squares.h"
#include "numeric/order.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"

namespace vx {

using namespace tl_avg;

MultiFileAverage ExperimentalEngine::average_tl_files(const std::vector<std::string>& file_list,
                                                      int col_x_idx, int col_y_idx,
                                                      Progress* progress) {
    MultiFileAverage out;
    struct Curve {
        const std::string* path;
        Array x, y;
    };
    std::vector<Curve> curves;
    const auto n_listed = static_cast<long long>(file_list.size());
    long long n_read = 0;
    for (const auto& path : file_list) {
        check_cancel(progress);
        report(progress, n_read++, n_listed, "arquivos");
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
    std::vector<Array> values;  // per file, NaN where the file does not reach
    for (const Curve& c : curves) {
        check_cancel(progress);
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

}  // namespace vx

// Batch samples: creation, reading from files, value lookup by key.
#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "base/error.h"
#include "core/batch/convert.h"
#include "core/batch_engine.h"
#include "numeric/order.h"

namespace vx {

namespace batch_detail {

// Blanks are stripped by moving two pointers inward, so the error can still quote the text as
// typed. Everything between them must parse: " 2.5 " gives 2.5, while "2.5 mM" throws because
// parsing stops before the end.
double to_double(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (first < last && blank(*first)) ++first;
    while (last > first && blank(last[-1])) --last;
    // By default from_chars takes no leading plus, so "+3" would be refused without this step.
    if (first < last && *first == '+') ++first;
    double v = 0;
    const auto res = fast_float::from_chars(first, last, v);
    if (first == last || res.ec != std::errc() || res.ptr != last)
        throw Error(fmt::format("Não foi possível converter o texto em número: '{}'", text));
    return v;
}

}  // namespace batch_detail

// The working series are filled from the members x_raw and y_raw, not from the parameters, which
// are already moved from by then. Members initialise in declaration order, so the raw pair has to
// be declared before x and y.
SampleResult::SampleResult(std::string label_, Array x_, Array y_,
                           std::optional<std::string> color_)
    : label(std::move(label_)),
      x_raw(std::move(x_)),
      y_raw(std::move(y_)),
      x(x_raw),
      y(y_raw),
      color(std::move(color_)) {}

// Fitted parameters are searched before the derived values, so a parameter wins over a derived
// entry with the same key. Without fitted parameters the result is absent, whatever derived holds.
std::optional<DerivedValue> SampleResult::value_of(const std::string& key) const {
    if (!popt) return std::nullopt;
    if (plabels) {
        const auto n = std::min<size_t>(plabels->size(), static_cast<size_t>(popt->size()));
        for (size_t i = 0; i < n; ++i)
            if ((*plabels)[i] == key) return DerivedValue{(*popt)[static_cast<Eigen::Index>(i)]};
    }
    const auto it = derived.find(key);
    if (it != derived.end()) return it->second;
    return std::nullopt;
}

SampleResult& BatchEngine::add_sample(const std::string& label, const Array& x, const Array& y,
                                      const std::optional<std::string>& color) {
    if (x.size() != y.size())
        throw Error(fmt::format("X e Y com tamanhos diferentes ({} e {}).", x.size(), y.size()));
    // Sorting happens before the sample is built, so even its raw series is ordered by X rather
    // than by input order.
    auto [xs, ys] = numeric::sorted_by_x(x, y);
    samples.emplace_back(label, std::move(xs), std::move(ys), color);
    // The samples live in a deque, so this reference survives later additions at the end.
    return samples.back();
}

SampleResult& BatchEngine::add_from_file(const std::string& path, const std::string& label,
                                         int col_x, int col_y,
                                         const std::optional<std::string>& color) {
    const DataTable table = ExperimentalEngine::read_data_file(path);
    const int n = table.n_columns();
    // An index at or past the last column falls back (X to the first, Y to the last column);
    // a negative one counts back from the end.
    auto resolve = [&](int idx, int fallback) {
        // With three columns, index 5 takes the fallback, -1 gives column 2, and -4 throws.
        if (idx >= n) return fallback;
        if (idx < 0) {
            if (idx + n < 0)
                throw Error(fmt::format(
                    "Falha na Extração de Dados: coluna {} fora do intervalo ({} coluna(s)).", idx,
                    n));
            return idx + n;
        }
        return idx;
    };
    const int ix = resolve(col_x, 0);
    const int iy = resolve(col_y, n - 1);
    std::string name = label;
    if (name.empty()) name = std::filesystem::path(path).stem().string();
    return add_sample(name, table.column(ix), table.column(iy), color);
}

}  // namespace vx

// The data table and the file reader of ExperimentalEngine.
#include <algorithm>
#include <new>
#include <numeric>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "core/io/buffer.h"
#include "core/io/sheet_reader.h"
#include "core/io/text_reader.h"
#include "numeric/order.h"

namespace vx {
namespace {

const char* const _EXTRACTION_FAILED = "Falha na Extração de Dados: ";

// Compares the tail of the path without regard to ASCII case, so "RUN.XLSX" matches ".xlsx". Only
// the path is folded, so the suffix must be given in lowercase.
bool _has_suffix(const std::string& path, std::string_view suffix) {
    // Sizes are unsigned: without this guard the subtraction below would wrap for a path shorter
    // than the suffix.
    if (path.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = path[path.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

// The extension alone picks the parser, and any name without a spreadsheet suffix is read as text.
DataTable ExperimentalEngine::read_data_file(const std::string& filepath, Progress* progress) {
    try {
        if (_has_suffix(filepath, ".xlsx")) return io::read_xlsx(filepath);
        if (_has_suffix(filepath, ".xls")) return io::read_xls(filepath);
        return io::read_text(filepath, progress);
    } catch (const Cancelled&) {
        // A cancellation leaves unchanged, without the extraction prefix, so callers can tell it
        // from a failed read.
        throw;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise show the library's
        // own text.
        throw Error(std::string(_EXTRACTION_FAILED) + "memória insuficiente para ler o arquivo.");
    } catch (const std::exception& e) {
        throw Error(_EXTRACTION_FAILED + std::string(e.what()));
    }
}

std::vector<std::string> ExperimentalEngine::load_file(const std::string& filepath,
                                                       Progress* progress) {
    DataTable table =
        read_data_file(filepath, progress);  // throws before the current table is touched
    df_ = std::move(table);
    // Names come from df_ because table has been moved from.
    return df_->names;
}

std::pair<Array, Array> ExperimentalEngine::get_data_xy(const std::string& col_x,
                                                        const std::string& col_y) const {
    // With no table loaded the index is -1, so that case and an unknown column end in the same
    // error.
    int ix = df_ ? df_->index_of(col_x) : -1;
    int iy = df_ ? df_->index_of(col_y) : -1;
    if (ix < 0 || iy < 0) throw Error("Colunas inválidas ou arquivo não carregado.");
    const Array& x = df_->column(ix);
    const Array& y = df_->column(iy);
    // Stable, so rows of equal X keep their file order; NaN sorts last.
    return numeric::sorted_by_x(x, y);
}

// The result refers into the caller's table and must not outlive it.
const Array& ExperimentalEngine::column_at(const DataTable& table, int position) {
    if (position < 0 || position >= table.n_columns())
        throw Error("Colunas inválidas ou arquivo não carregado.");
    return table.column(position);
}

}  // namespace vx

#pragma once
// The .xlsx package: the zip container, its XML parts read as streams, and the relationships
// that lead from the package to the first worksheet. Shared by the workbook reader
// (xlsx_reader.cpp); not a public interface.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/io/xml_stream.h"
#include "core/io/zip_library.h"

namespace vx::io::xlsx {

// What a workbook may hold, capped at what a full worksheet can hold.
constexpr uint32_t MAX_ROWS = 1048576;  // the last row of a worksheet
constexpr uint32_t MAX_COLS = 16384;    // its last column, XFD
// A full-height sheet of 16 columns; about 400 MB as cells, 128 MB as the table.
constexpr size_t MAX_CELLS = size_t{1} << 24;
constexpr size_t MAX_STRINGS = MAX_CELLS;
constexpr zip_uint64_t MAX_PART_BYTES = zip_uint64_t{1} << 30;
// The package's small parts (relationships, workbook, styles) stay far below this.
constexpr zip_uint64_t MAX_SMALL_PART_BYTES = zip_uint64_t{64} << 20;
constexpr size_t MAX_LIST = 1 << 20;  // relationships, sheets, number formats, cell styles
// Longest cell text looked at; a longer one is text (a number never is that long).
constexpr size_t MAX_CELL_TEXT = 64 * 1024;
// Sheets this large (inflated) are counted before their cells are stored. A smaller one holds
// at most COUNT_FIRST_BYTES / MIN_CELL_BYTES cells (9 million, 215 MB as cells), so even a
// forged one stays bounded when read in one pass.
constexpr zip_uint64_t COUNT_FIRST_BYTES = zip_uint64_t{128} << 20;
// The fewest bytes of XML a filled cell takes: <c><v>1</v></c>.
constexpr zip_uint64_t MIN_CELL_BYTES = 15;

// "Arquivo não é uma pasta de trabalho .xlsx válida (why)."
[[noreturn]] void _reject(const std::string& why);
// "Planilha grande demais para ser lida: why."
[[noreturn]] void _too_large(const std::string& why);
// Thousands separated by points, as the window writes numbers: 1.048.576.
std::string _count(size_t n);

// The names the reader looks for; every other element is Other.
enum class El : uint8_t {
    Other,
    Relationships,
    Relationship,
    Workbook,
    Sheets,
    Sheet,
    Sst,
    Si,
    T,
    R,
    RPh,
    StyleSheet,
    NumFmts,
    NumFmt,
    CellXfs,
    Xf,
    Worksheet,
    SheetData,
    Row,
    C,
    V,
    Is
};

El _element(std::string_view n);

// The elements open at the current position of a stream, innermost last.
class Path {
  public:
    void on(XmlStream::Event e, const XmlStream& xs) {
        if (e == XmlStream::Event::Start) {
            els_.resize(static_cast<size_t>(xs.depth() - 1));
            els_.push_back(_element(xs.name()));
        } else if (e == XmlStream::Event::End) {
            els_.resize(static_cast<size_t>(xs.depth()));
        }
    }
    // True when the open elements are exactly `path`, from the root.
    bool is(std::initializer_list<El> path) const {
        return els_.size() == path.size() && std::equal(path.begin(), path.end(), els_.begin());
    }
    size_t depth() const { return els_.size(); }
    El at(size_t i) const { return els_[i]; }  // 0 is the root
    El top() const { return els_.empty() ? El::Other : els_.back(); }
    El parent() const { return els_.size() < 2 ? El::Other : els_[els_.size() - 2]; }

  private:
    std::vector<El> els_;
};

class Package {
  public:
    explicit Package(std::string_view bytes) : z_(zip_library()) {
        zip_error_t err;
        z_.error_init(&err);
        zip_source_t* src = z_.source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (src) {
            zip_ = z_.open_from_source(src, ZIP_RDONLY, &err);
            if (!zip_) z_.source_free(src);
        }
        if (!zip_) {
            std::string why = z_.error_strerror(&err);
            z_.error_fini(&err);
            _reject(why);
        }
        z_.error_fini(&err);
    }
    ~Package() { z_.discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The inflated size the zip's directory gives for a part (which a forged file may understate).
    std::optional<zip_uint64_t> declared_size(const std::string& name) const {
        zip_int64_t idx = z_.name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        zip_stat_t st;
        if (idx < 0 || z_.stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_SIZE))
            return std::nullopt;
        return st.size;
    }

    // Streams a part, calling on(event, stream, path) for every event; false when it is absent.
    template <class On>
    bool scan(const std::string& name, zip_uint64_t cap, On&& on) {
        zip_int64_t idx = z_.name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (idx < 0) return false;
        struct File {
            const ZipLibrary& z;
            zip_file_t* f;
            ~File() {
                if (f) z.fclose(f);
            }
        } file{z_, z_.fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0)};
        if (!file.f) _reject(fmt::format("{}: {}", name, z_.strerror(zip_)));
        zip_uint64_t total = 0;
        XmlStream xs([&](char* buffer, size_t n) -> size_t {
            zip_int64_t got = z_.fread(file.f, buffer, n);
            if (got < 0) _reject(fmt::format("{}: {}", name, z_.file_strerror(file.f)));
            total += static_cast<zip_uint64_t>(got);
            if (total > cap)
                _too_large(fmt::format("a parte {} passa de {} MB descompactada", name,
                                       _count(static_cast<size_t>(cap >> 20))));
            return static_cast<size_t>(got);
        });
        Path path;
        try {
            for (auto e = xs.next(); e != XmlStream::Event::Done; e = xs.next()) {
                path.on(e, xs);
                on(e, xs, path);
            }
        } catch (const XmlError& e) {
            _reject(fmt::format("{}: {}", name, e.what()));
        }
        return true;
    }

  private:
    const ZipLibrary& z_;
    zip_t* zip_ = nullptr;
};

bool _ends_with(std::string_view s, std::string_view suffix);
std::string _dir_of(const std::string& part);
// Resolves a relationship target against the folder of its source part.
std::string _resolve(const std::string& base_dir, std::string target);

struct Rel {
    std::string id, type, target;
};

// Relationships of `part` ("" for the package itself), in document order.
std::vector<Rel> _rels_of(Package& pkg, const std::string& part);
std::optional<std::string> _rel_target(const std::vector<Rel>& rels, std::string_view type_suffix);

}  // namespace vx::io::xlsx

// .xlsx: a zip of XML parts. The first worksheet is found through the package relationships
// (_rels/.rels -> workbook -> its .rels), whose targets may be absolute ("/xl/...", as openpyxl
// and pandas write them) or relative to the workbook ("worksheets/sheet1.xml").
//
// Threat: a few megabytes of zip can inflate to gigabytes of XML (deflate packs repeated cells
// about a thousand to one). Every part is therefore read as a stream (XmlStream) and never held
// whole, nothing but the cells' numbers is kept, and what a workbook may hold is capped at what
// a full worksheet can hold: 1,048,576 rows, 16,384 columns, MAX_CELLS filled cells, as many
// shared strings, and 1 GiB of XML per part. Memory is then about 24 bytes per filled cell
// (the SheetCell list) plus 13 per shared string, whatever the XML around them, and at most
// 64 MB of the texts of cells stored as text that the table reads (see needs_text); a sheet whose
// size says it may hold more cells than a first guess is counted before its cells are stored,
// so a workbook past the caps fails before it costs memory.
#include <zip.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "base/error.h"
#include "core/io/buffer.h"
#include "core/io/sheet_reader.h"
#include "core/io/sheet_table.h"
#include "core/io/xlsx_package.h"
#include "core/io/xml_stream.h"

namespace vx::io {
namespace {
using namespace xlsx;

bool _nonblank(std::string_view s) {
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) return true;
    return false;
}

// "AB12" -> column 28, row 12 (1-based); false when it is no cell reference.
bool _cell_ref(std::string_view s, uint32_t& row, uint32_t& col) {
    uint64_t c = 0, r = 0;
    size_t i = 0;
    auto letter = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
    auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    while (i < s.size() && letter(s[i])) {
        c = c * 26 + static_cast<uint64_t>((s[i] | 0x20) - 'a' + 1);
        if (c > 0xFFFFFF) return false;
        ++i;
    }
    if (i == 0 || i == s.size() || !digit(s[i])) return false;
    while (i < s.size() && digit(s[i])) {
        r = r * 10 + static_cast<uint64_t>(s[i] - '0');
        if (r > 0xFFFFFFF) return false;
        ++i;
    }
    if (i != s.size() || r == 0) return false;
    row = static_cast<uint32_t>(r);
    col = static_cast<uint32_t>(c);
    return true;
}

bool _parse_index(std::string_view v, size_t& out) {
    while (!v.empty() && (v.front() == ' ')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ')) v.remove_suffix(1);
    if (v.empty() || v.size() > 12) return false;
    out = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

// Built-in number formats that show dates or times.
bool _builtin_date(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
}

// A custom format shows a date or time when, outside quoted text, escapes and [colour]
// brackets, it uses d, m, y, h or s (elapsed times such as [h]:mm count too).
bool _custom_date(std::string_view code) {
    bool in_quote = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (in_quote) {
            in_quote = c != '"';
            continue;
        }
        if (c == '"') {
            in_quote = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            size_t close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            std::string_view inner = code.substr(i + 1, close - i - 1);
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' ||
                                   inner[0] == 'M' || inner[0] == 's' || inner[0] == 'S'))
                return true;
            i = close;
        } else {
            char l = static_cast<char>(c | 0x20);
            if (l == 'd' || l == 'm' || l == 'y' || l == 'h' || l == 's') return true;
        }
    }
    return false;
}

std::vector<bool> _date_styles(Package& pkg, const std::optional<std::string>& part) {
    std::vector<bool> out;
    if (!part) return out;
    std::map<long long, bool> custom;
    using E = XmlStream::Event;
    pkg.scan(*part, MAX_SMALL_PART_BYTES, [&](E e, const XmlStream& xs, const Path& p) {
        if (e != E::Start) return;
        if (p.is({El::StyleSheet, El::NumFmts, El::NumFmt})) {
            if (custom.size() >= MAX_LIST) _reject(fmt::format("{}: formatos demais", *part));
            size_t id;
            if (_parse_index(xs.attribute("numFmtId"), id))
                custom[static_cast<long long>(id)] = _custom_date(xs.attribute("formatCode"));
        } else if (p.is({El::StyleSheet, El::CellXfs, El::Xf})) {
            if (out.size() >= MAX_LIST) _reject(fmt::format("{}: estilos demais", *part));
            size_t id = 0;
            bool ok = _parse_index(xs.attribute("numFmtId"), id);
            auto it = ok ? custom.find(static_cast<long long>(id)) : custom.end();
            out.push_back(it != custom.end()
                              ? it->second
                              : ok && id < 1000 && _builtin_date(static_cast<int>(id)));
        }
    });
    return out;
}

// What a shared string gives a cell that points at it.
struct Strings {
    std::vector<double> value;    // NaN when the string is no number
    std::vector<uint8_t> filled;  // 1 when it holds more than blanks
    std::vector<uint32_t> text;   // its kept text (SheetCell::text), 0 when none
    size_t size() const { return value.size(); }
};

// Appends character data to a cell's text, up to the longest text worth looking at.
void _collect(std::string& text, bool& overflow, std::string_view piece) {
    if (text.size() + piece.size() > MAX_CELL_TEXT) {
        overflow = true;
        return;
    }
    text.append(piece);
}

void _decide(const std::string& text, bool overflow, bool& present, bool& numeric, double& value) {
    present = overflow || _nonblank(text);
    numeric = present && !overflow && parse_cell_text(text, value);
}

Strings _shared_strings(Package& pkg, const std::string& part, std::string& pool) {
    Strings s;
    std::string text;
    bool in_item = false, overflow = false;
    using E = XmlStream::Event;
    pkg.scan(part, MAX_PART_BYTES, [&](E e, const XmlStream& xs, const Path& p) {
        // An item's text is its <t>, or the <t> of each rich-text run (phonetic runs excluded).
        const bool in_text = p.depth() >= 3 && p.at(0) == El::Sst && p.at(1) == El::Si &&
                             p.top() == El::T &&
                             (p.depth() == 3 || (p.depth() == 4 && p.at(2) == El::R));
        if (e == E::Start && p.is({El::Sst})) {
            size_t hint;
            if (_parse_index(xs.attribute("uniqueCount"), hint)) {
                s.value.reserve(std::min(hint, MAX_STRINGS));
                s.filled.reserve(std::min(hint, MAX_STRINGS));
            }
        } else if (e == E::Start && p.is({El::Sst, El::Si})) {
            if (s.size() >= MAX_STRINGS)
                _too_large(fmt::format("mais de {} textos compartilhados", _count(MAX_STRINGS)));
            in_item = true;
            overflow = false;
            text.clear();
        } else if (e == E::Text && in_item && in_text) {
            _collect(text, overflow, xs.text());
        } else if (e == E::End && in_item && p.is({El::Sst})) {
            in_item = false;
            bool present, numeric;
            double v = 0;
            _decide(text, overflow, present, numeric, v);
            s.value.push_back(numeric ? v : std::numeric_limits<double>::quiet_NaN());
            s.filled.push_back(present ? 1 : 0);
            s.text.push_back(
                present && !overflow && needs_text(numeric, text) ? keep_text(text, pool) : 0);
        }
    });
    return s;
}

// The worksheet's filled cells. With `cells` null it only counts them (and checks the caps).
class SheetReader {
  public:
    // `counted`: the room reserved in `cells` comes from a count of this very sheet. Without
    // it, cells that outgrow their room (a zip that understates the sheet's size) throw
    // Outgrown, and the sheet is counted first.
    SheetReader(const Strings& strings, const std::vector<bool>& date_style,
                std::vector<SheetCell>* cells, std::string* pool = nullptr, bool counted = false)
        : strings_(strings),
          date_style_(date_style),
          cells_(cells),
          pool_(pool),
          counted_(counted) {}
    size_t count() const { return count_; }

    void operator()(XmlStream::Event e, const XmlStream& xs, const Path& p) {
        using E = XmlStream::Event;
        if (p.depth() < 3 || p.at(0) != El::Worksheet || p.at(1) != El::SheetData) return;
        if (e == E::Text) {
            if (collecting_) _collect(text_, overflow_, xs.text());
            return;
        }
        const size_t d = p.depth();
        if (e == E::Start) {
            if (d == 3 && p.top() == El::Row) {
                start_row(xs);
            } else if (d == 4 && p.top() == El::C && p.parent() == El::Row) {
                start_cell(xs);
            } else if (in_cell_) {
                if (d == 5 && p.top() == El::V && p.parent() == El::C && !has_v_) {
                    has_v_ = collecting_ = true;
                } else if (d == 5 && p.top() == El::Is) {
                    in_inline_ = true;
                } else if (in_inline_ && p.top() == El::T &&
                           (d == 6 || (d == 7 && p.parent() == El::R))) {
                    collecting_ = true;
                }
            }
            return;
        }
        // End: the closed element is no longer in p; it stood at depth d + 1.
        if (!in_cell_) return;
        if (d == 3) {
            finish_cell();
            return;
        }
        collecting_ = false;
        if (d == 4) in_inline_ = false;
    }

  private:
    void start_row(const XmlStream& xs) {
        size_t rn;
        row_ = _parse_index(xs.attribute("r"), rn) && rn > 0 && rn <= 0xFFFFFFF
                   ? static_cast<uint32_t>(rn)
                   : row_ + 1;
        if (row_ > MAX_ROWS)
            _too_large(
                fmt::format("mais de {} linhas, o limite de uma planilha", _count(MAX_ROWS)));
        col_ = 0;
    }

    void start_cell(const XmlStream& xs) {
        uint32_t cr, cc;
        if (_cell_ref(xs.attribute("r"), cr, cc)) {
            col_ = cc;
            cell_row_ = cr;
        } else {
            cell_row_ = row_;
            ++col_;
        }
        if (cell_row_ > MAX_ROWS)
            _too_large(
                fmt::format("mais de {} linhas, o limite de uma planilha", _count(MAX_ROWS)));
        if (col_ > MAX_COLS)
            _too_large(
                fmt::format("mais de {} colunas, o limite de uma planilha", _count(MAX_COLS)));
        type_.assign(xs.attribute("t"));
        size_t s;
        is_date_ = _parse_index(xs.attribute("s"), s) && s < date_style_.size() && date_style_[s];
        in_cell_ = true;
        has_v_ = in_inline_ = collecting_ = overflow_ = false;
        text_.clear();
    }

    // Whether the cell holds anything: a number, a text, a boolean, an error.
    bool filled() const {
        if (type_ == "inlineStr") return overflow_ || _nonblank(text_);
        if (!has_v_) return false;  // a styled but empty cell
        if (type_ == "s") return shared_filled();
        if (type_ == "b" || type_ == "e" || type_ == "d") return true;
        return overflow_ || _nonblank(text_);
    }

    void finish_cell() {
        in_cell_ = collecting_ = in_inline_ = false;
        if (!filled()) return;
        if (++count_ > MAX_CELLS)
            _too_large(fmt::format("mais de {} células preenchidas", _count(MAX_CELLS)));
        if (!cells_) return;  // counting only
        bool numeric = false;
        double value = 0;
        uint32_t text = 0;  // a cell stored as text: its text, when the table may need it
        if (type_ == "s") {
            size_t idx;
            if (!overflow_ && _parse_index(text_, idx) && idx < strings_.size()) {
                value = strings_.value[idx];
                numeric = value == value;
                text = strings_.text[idx];
            }
        } else if (type_ == "b" || type_ == "e" || type_ == "d") {
            numeric = false;  // booleans, errors and ISO dates are no numbers
        } else {
            const bool stored_as_text = type_ == "inlineStr" || type_ == "str";
            numeric = !overflow_ && parse_cell_text(text_, value) && (stored_as_text || !is_date_);
            if (stored_as_text && pool_ && !overflow_ && needs_text(numeric, text_))
                text = keep_text(text_, *pool_);
        }
        if (cells_->size() == cells_->capacity() && !counted_) throw Outgrown{};
        cells_->push_back({cell_row_, col_, numeric, text, value});
    }

    // A shared-string cell is filled unless it points at a blank string (an index that is
    // no index is filled, and no number).
    bool shared_filled() const {
        size_t idx;
        if (overflow_ || !_parse_index(text_, idx) || idx >= strings_.size()) return true;
        return strings_.filled[idx] != 0;
    }

  public:
    struct Outgrown {};

  private:
    const Strings& strings_;
    const std::vector<bool>& date_style_;
    std::vector<SheetCell>* cells_;
    std::string* pool_;
    bool counted_;
    size_t count_ = 0;
    uint32_t row_ = 0, col_ = 0, cell_row_ = 0;
    std::string type_, text_;
    bool in_cell_ = false, has_v_ = false, in_inline_ = false, collecting_ = false,
         overflow_ = false, is_date_ = false;
};

}  // namespace

DataTable parse_xlsx(std::string_view bytes) {
    Package pkg(bytes);

    auto root_rels = _rels_of(pkg, "");
    std::string workbook = _rel_target(root_rels, "/officeDocument").value_or("xl/workbook.xml");
    // The sheets' relationship ids in workbook order.
    std::vector<std::string> sheet_ids;
    using E = XmlStream::Event;
    bool has_workbook =
        pkg.scan(workbook, MAX_SMALL_PART_BYTES, [&](E e, const XmlStream& xs, const Path& p) {
            if (e != E::Start || !p.is({El::Workbook, El::Sheets, El::Sheet})) return;
            if (sheet_ids.size() >= MAX_LIST) _reject("planilhas demais");
            sheet_ids.emplace_back(xs.attribute("id"));  // r:id, by its local name
        });
    if (!has_workbook) _reject("sem workbook.xml");
    auto wb_rels = _rels_of(pkg, workbook);

    // The first worksheet in workbook order (a chart sheet in front of it is no worksheet).
    std::optional<std::string> sheet;
    for (const auto& rid : sheet_ids) {
        for (auto& rel : wb_rels)
            if (rel.id == rid && _ends_with(rel.type, "/worksheet")) sheet = rel.target;
        if (sheet) break;
    }
    if (!sheet && wb_rels.empty()) sheet = "xl/worksheets/sheet1.xml";
    if (!sheet) _reject("sem planilha");
    if (!pkg.declared_size(*sheet)) _reject(fmt::format("{} ausente", *sheet));

    Strings strings;
    std::string pool;  // texts of the cells stored as text that the table reads
    auto sst_part = _rel_target(wb_rels, "/sharedStrings");
    if (!sst_part && wb_rels.empty()) sst_part = "xl/sharedStrings.xml";
    if (sst_part) strings = _shared_strings(pkg, *sst_part, pool);
    const size_t shared_pool = pool.size();
    const std::vector<bool> date_style = _date_styles(pkg, _rel_target(wb_rels, "/styles"));

    // Room for the cells the sheet's size allows, taken from the heap only as cells arrive; a
    // large sheet is counted first, so that its cells are stored once, in exactly their room.
    std::vector<SheetCell> cells;
    const zip_uint64_t declared = pkg.declared_size(*sheet).value_or(0);
    bool count_first = declared > COUNT_FIRST_BYTES;
    if (!count_first) {
        cells.reserve(static_cast<size_t>(declared / MIN_CELL_BYTES) + 16);
        SheetReader fill(strings, date_style, &cells, &pool);
        try {
            pkg.scan(*sheet, MAX_PART_BYTES, fill);
        } catch (const SheetReader::Outgrown&) {
            count_first = true;  // the zip understated the sheet's size
        }
    }
    if (count_first) {
        SheetReader counter(strings, date_style, nullptr);
        pkg.scan(*sheet, MAX_PART_BYTES, counter);
        cells.clear();
        cells.shrink_to_fit();
        cells.reserve(counter.count());
        pool.resize(shared_pool);  // the inline texts of the abandoned first pass
        SheetReader fill(strings, date_style, &cells, &pool, true);
        pkg.scan(*sheet, MAX_PART_BYTES, fill);
    }
    strings = {};
    return table_from_cells(std::move(cells), pool);
}

DataTable read_xlsx(const std::string& path) {
    Buffer b = read_file(path);
    return parse_xlsx(b.view());
}

bool parse_cell_text(std::string_view text, double& value) {
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (text.empty()) return false;
    // Commas become points; most cells have none and are parsed where they stand.
    std::string copy;
    if (text.find(',') != std::string_view::npos) {
        copy.assign(text);
        for (char& c : copy)
            if (c == ',') c = '.';
        text = copy;
    }
    auto r = fast_float::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && value == value;
}

}  // namespace vx::io

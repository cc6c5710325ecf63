// .xlsx: a zip of XML parts. The first worksheet is found through the package relationships
// (_rels/.rels -> workbook -> its .rels), whose targets may be absolute ("/xl/...", as openpyxl
// and pandas write them) or relative to the workbook ("worksheets/sheet1.xml").
#include <zip.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/error.h"
#include "core/io/buffer.h"
#include "core/io/sheet_reader.h"
#include "core/io/sheet_table.h"

namespace vx::io {
namespace {

// No real worksheet part comes near this; it stops a zip bomb before memory runs out.
constexpr zip_uint64_t MAX_PART_BYTES = zip_uint64_t{1} << 30;

[[noreturn]] void _reject(const std::string& why) {
    throw Error(fmt::format("Arquivo não é uma pasta de trabalho .xlsx válida ({}).", why));
}

class Package {
  public:
    explicit Package(std::string_view bytes) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (src) {
            zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
            if (!zip_) zip_source_free(src);
        }
        if (!zip_) {
            std::string why = zip_error_strerror(&err);
            zip_error_fini(&err);
            _reject(why);
        }
        zip_error_fini(&err);
    }
    ~Package() { zip_discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    std::optional<std::string> read(const std::string& name) {
        zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (idx < 0) return std::nullopt;
        zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0);
        if (!f) _reject(fmt::format("{}: {}", name, zip_strerror(zip_)));
        std::string out;
        char chunk[65536];
        while (true) {
            zip_int64_t n = zip_fread(f, chunk, sizeof chunk);
            if (n < 0) {
                std::string why = zip_file_strerror(f);
                zip_fclose(f);
                _reject(fmt::format("{}: {}", name, why));
            }
            if (n == 0) break;
            if (out.size() + static_cast<size_t>(n) > MAX_PART_BYTES) {
                zip_fclose(f);
                _reject(fmt::format("{}: parte grande demais", name));
            }
            out.append(chunk, static_cast<size_t>(n));
        }
        zip_fclose(f);
        return out;
    }

  private:
    zip_t* zip_ = nullptr;
};

// Element names compared without their namespace prefix ("x:sheet" is "sheet").
bool _is(const pugi::xml_node& n, const char* local) {
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

pugi::xml_node _child(const pugi::xml_node& n, const char* local) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && _is(c, local)) return c;
    return {};
}

bool _ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void _parse_xml(pugi::xml_document& doc, const std::string& text, const std::string& part) {
    auto r = doc.load_buffer(text.data(), text.size(), pugi::parse_default);
    if (!r) _reject(fmt::format("{}: {}", part, r.description()));
}

std::string _dir_of(const std::string& part) {
    auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the folder of its source part.
std::string _resolve(const std::string& base_dir, std::string target) {
    // %XX escapes of part names
    std::string decoded;
    for (size_t i = 0; i < target.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 &&
            hex(target[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    std::string path = !decoded.empty() && decoded[0] == '/' ? decoded : base_dir + decoded;
    std::vector<std::string> segs;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!segs.empty()) segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (auto& s : segs) out += (out.empty() ? "" : "/") + s;
    return out;
}

struct Rel {
    std::string type, target;
};

// Relationships of `part` ("" for the package itself), by id, in document order.
std::vector<std::pair<std::string, Rel>> _rels_of(Package& pkg, const std::string& part) {
    std::string dir = _dir_of(part);
    std::string name = part.substr(dir.size());
    auto text = pkg.read(dir + "_rels/" + name + ".rels");
    std::vector<std::pair<std::string, Rel>> out;
    if (!text) return out;
    pugi::xml_document doc;
    _parse_xml(doc, *text, dir + "_rels/" + name + ".rels");
    pugi::xml_node root = _child(doc, "Relationships");
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
        if (!_is(r, "Relationship")) continue;
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0) continue;
        out.push_back(
            {r.attribute("Id").value(),
             {r.attribute("Type").value(), _resolve(dir, r.attribute("Target").value())}});
    }
    return out;
}

std::optional<std::string> _rel_target(const std::vector<std::pair<std::string, Rel>>& rels,
                                       std::string_view type_suffix) {
    for (auto& [id, rel] : rels)
        if (_ends_with(rel.type, type_suffix)) return rel.target;
    return std::nullopt;
}

// Text of a string item: its <t>, or the <t> of each rich-text run (phonetic runs excluded).
std::string _item_text(const pugi::xml_node& si) {
    std::string out;
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (_is(c, "t")) {
            out += c.text().get();
        } else if (_is(c, "r")) {
            out += _child(c, "t").text().get();
        }
    }
    return out;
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
    auto text = pkg.read(*part);
    if (!text) return out;
    pugi::xml_document doc;
    _parse_xml(doc, *text, *part);
    pugi::xml_node ss = _child(doc, "styleSheet");
    std::map<long, bool> custom;
    for (pugi::xml_node f = _child(ss, "numFmts").first_child(); f; f = f.next_sibling())
        if (_is(f, "numFmt"))
            custom[f.attribute("numFmtId").as_llong()] =
                _custom_date(f.attribute("formatCode").value());
    for (pugi::xml_node xf = _child(ss, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (!_is(xf, "xf")) continue;
        long id = xf.attribute("numFmtId").as_llong();
        auto it = custom.find(id);
        out.push_back(it != custom.end() ? it->second : _builtin_date(static_cast<int>(id)));
    }
    return out;
}

// "AB12" -> column 28, row 12 (1-based); false when it is no cell reference.
bool _cell_ref(const char* s, uint32_t& row, uint32_t& col) {
    uint64_t c = 0, r = 0;
    const char* p = s;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + static_cast<uint64_t>((*p | 0x20) - 'a' + 1);
        if (c > 0xFFFFFF) return false;
        ++p;
    }
    if (p == s || !(*p >= '0' && *p <= '9')) return false;
    while (*p >= '0' && *p <= '9') {
        r = r * 10 + static_cast<uint64_t>(*p - '0');
        if (r > 0xFFFFFFF) return false;
        ++p;
    }
    if (*p != '\0' || r == 0) return false;
    row = static_cast<uint32_t>(r);
    col = static_cast<uint32_t>(c);
    return true;
}

bool _parse_index(const char* s, size_t& out) {
    std::string_view v(s);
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

}  // namespace

DataTable parse_xlsx(std::string_view bytes) {
    Package pkg(bytes);

    auto root_rels = _rels_of(pkg, "");
    std::string workbook = _rel_target(root_rels, "/officeDocument").value_or("xl/workbook.xml");
    auto wb_text = pkg.read(workbook);
    if (!wb_text) _reject("sem workbook.xml");
    pugi::xml_document wb;
    _parse_xml(wb, *wb_text, workbook);
    auto wb_rels = _rels_of(pkg, workbook);

    // The first worksheet in workbook order (a chart sheet in front of it is no worksheet).
    std::optional<std::string> sheet;
    pugi::xml_node sheets = _child(_child(wb, "workbook"), "sheets");
    for (pugi::xml_node s = sheets.first_child(); s && !sheet; s = s.next_sibling()) {
        if (!_is(s, "sheet")) continue;
        std::string rid;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
            const char* colon = std::strchr(a.name(), ':');
            if (colon && std::strcmp(colon + 1, "id") == 0) rid = a.value();
        }
        for (auto& [id, rel] : wb_rels)
            if (id == rid && _ends_with(rel.type, "/worksheet")) sheet = rel.target;
    }
    if (!sheet && wb_rels.empty()) sheet = "xl/worksheets/sheet1.xml";
    if (!sheet) _reject("sem planilha");
    auto sheet_text = pkg.read(*sheet);
    if (!sheet_text) _reject(fmt::format("{} ausente", *sheet));

    std::vector<std::string> strings;
    auto sst_part = _rel_target(wb_rels, "/sharedStrings");
    if (!sst_part && wb_rels.empty()) sst_part = "xl/sharedStrings.xml";
    if (sst_part) {
        if (auto text = pkg.read(*sst_part)) {
            pugi::xml_document doc;
            _parse_xml(doc, *text, *sst_part);
            for (pugi::xml_node si = _child(doc, "sst").first_child(); si; si = si.next_sibling())
                if (_is(si, "si")) strings.push_back(_item_text(si));
        }
    }
    std::vector<bool> date_style = _date_styles(pkg, _rel_target(wb_rels, "/styles"));

    pugi::xml_document doc;
    _parse_xml(doc, *sheet_text, *sheet);
    sheet_text.reset();

    std::vector<SheetCell> cells;
    std::string pool;  // texts of the cells stored as text that the table may need
    uint32_t row = 0;
    pugi::xml_node data = _child(_child(doc, "worksheet"), "sheetData");
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
        if (!_is(r, "row")) continue;
        size_t rn;
        row = _parse_index(r.attribute("r").value(), rn) && rn > 0 && rn <= 0xFFFFFFF
                  ? static_cast<uint32_t>(rn)
                  : row + 1;
        uint32_t col = 0;
        for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
            if (!_is(c, "c")) continue;
            uint32_t cr, cc;
            if (_cell_ref(c.attribute("r").value(), cr, cc)) {
                col = cc;
            } else {
                cr = row;
                ++col;
            }
            std::string_view type = c.attribute("t").value();
            pugi::xml_node v = _child(c, "v");
            std::string text;
            std::string_view stored;  // a cell stored as text
            bool present = false, numeric = false;
            double value = 0;
            if (type == "inlineStr") {
                pugi::xml_node is = _child(c, "is");
                text = _item_text(is);
                present = !text.empty();
                numeric = present && parse_cell_text(text, value);
                stored = text;
            } else if (!v) {
                continue;  // a styled but empty cell
            } else if (type == "s") {
                size_t idx;
                present = true;
                if (_parse_index(v.text().get(), idx) && idx < strings.size()) {
                    present = !strings[idx].empty();
                    numeric = parse_cell_text(strings[idx], value);
                    stored = strings[idx];
                }
            } else if (type == "str") {
                text = v.text().get();
                present = !text.empty();
                numeric = present && parse_cell_text(text, value);
                stored = text;
            } else if (type == "b" || type == "e" || type == "d") {
                present = true;  // booleans, errors and ISO dates are no numbers
            } else {
                text = v.text().get();
                present = !text.empty();
                size_t s;
                bool is_date = _parse_index(c.attribute("s").value(), s) && s < date_style.size() &&
                               date_style[s];
                numeric = present && !is_date && parse_cell_text(text, value);
            }
            if (present) {
                SheetCell cell{cr, col, numeric, value};
                if (!stored.empty()) keep_cell_text(cell, stored, pool);
                cells.push_back(cell);
            }
        }
    }
    return table_from_cells(std::move(cells), pool);
}

DataTable read_xlsx(const std::string& path) {
    Buffer b = read_file(path);
    return parse_xlsx(b.view());
}

bool parse_cell_text(std::string_view text, double& value) {
    std::string s(text);
    for (char& c : s)
        if (c == ',') c = '.';
    size_t a = 0, b = s.size();
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    if (a < b && s[a] == '+' && a + 1 < b && s[a + 1] != '-' && s[a + 1] != '+') ++a;
    if (a == b) return false;
    auto r = fast_float::from_chars(s.data() + a, s.data() + b, value);
    return r.ec == std::errc() && r.ptr == s.data() + b && value == value;
}

}  // namespace vx::io

// The .xlsx package: zip parts as XML streams and the relationships between them.
#include "core/io/xlsx_package.h"

#include "base/error.h"

namespace vx::io::xlsx {

[[noreturn]] void _reject(const std::string& why) {
    throw Error(fmt::format("Arquivo não é uma pasta de trabalho .xlsx válida ({}).", why));
}

[[noreturn]] void _too_large(const std::string& why) {
    throw Error(fmt::format("Planilha grande demais para ser lida: {}.", why));
}

// Thousands separated by points, as the window writes numbers: 1.048.576.
std::string _count(size_t n) {
    // The point goes before digit i when the digits from i to the end make whole groups of three:
    // 1048576 has 7 digits, so points come before i = 1 and i = 4. The i > 0 test keeps 123456
    // from starting with one.
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// Switching on the length first leaves at most four names to compare. A new El needs its name
// under the case of its own length, or it comes out as Other. The match is case-sensitive.
El _element(std::string_view n) {
    switch (n.size()) {
        case 1:
            return n == "t"   ? El::T
                   : n == "r" ? El::R
                   : n == "c" ? El::C
                   : n == "v" ? El::V
                              : El::Other;
        case 2:
            return n == "si" ? El::Si : n == "xf" ? El::Xf : n == "is" ? El::Is : El::Other;
        case 3:
            return n == "sst" ? El::Sst : n == "rPh" ? El::RPh : n == "row" ? El::Row : El::Other;
        case 5:
            return n == "sheet" ? El::Sheet : El::Other;
        case 6:
            return n == "sheets" ? El::Sheets : n == "numFmt" ? El::NumFmt : El::Other;
        case 7:
            return n == "numFmts" ? El::NumFmts : n == "cellXfs" ? El::CellXfs : El::Other;
        case 8:
            return n == "workbook" ? El::Workbook : El::Other;
        case 9:
            return n == "worksheet" ? El::Worksheet : n == "sheetData" ? El::SheetData : El::Other;
        case 10:
            return n == "styleSheet" ? El::StyleSheet : El::Other;
        case 12:
            return n == "Relationship" ? El::Relationship : El::Other;
        case 13:
            return n == "Relationships" ? El::Relationships : El::Other;
        default:
            return El::Other;
    }
}

bool _ends_with(std::string_view s, std::string_view suffix) {
    // The size test must come first: without it the subtraction would wrap around for a suffix
    // longer than s.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string _dir_of(const std::string& part) {
    auto slash = part.rfind('/');
    // The slash stays on, so a relative target can be appended directly: "xl/workbook.xml" gives
    // "xl/", and a part at the root gives "".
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
        // "%20" becomes 2 * 16 + 0 = 32, a blank. A '%' without two hex digits after it is kept as
        // it stands.
        if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 &&
            hex(target[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    // A target with a leading slash counts from the package root, so the source part's folder is
    // left out.
    std::string path = !decoded.empty() && decoded[0] == '/' ? decoded : base_dir + decoded;
    std::vector<std::string> segs;
    size_t start = 0;
    // With no slash left, start ends up one past the size and the loop stops; an empty path gives
    // one empty segment, which is dropped.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            // A ".." at the root is ignored, so the result cannot climb above the package.
            if (!segs.empty()) segs.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segs.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    // Joined without a leading slash: "xl/worksheets/" with "../styles.xml" gives "xl/styles.xml".
    for (auto& s : segs) out += (out.empty() ? "" : "/") + s;
    return out;
}

// Relationships of `part` ("" for the package itself), in document order.
std::vector<Rel> _rels_of(Package& pkg, const std::string& part) {
    std::string dir = _dir_of(part);
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels"; the empty part
    // gives "_rels/.rels".
    std::string name = dir + "_rels/" + part.substr(dir.size()) + ".rels";
    std::vector<Rel> out;
    using E = XmlStream::Event;
    // The result of scan is ignored on purpose of the return value: an absent relationships part
    // gives an empty list, not an error.
    pkg.scan(name, MAX_SMALL_PART_BYTES, [&](E e, const XmlStream& xs, const Path& p) {
        if (e != E::Start || !p.is({El::Relationships, El::Relationship})) return;
        // External targets lie outside the package, so they are skipped before being resolved as
        // part names.
        if (xs.attribute("TargetMode") == "External") return;
        if (out.size() >= MAX_LIST) _reject(fmt::format("{}: relações demais", name));
        out.push_back({std::string(xs.attribute("Id")), std::string(xs.attribute("Type")),
                       _resolve(dir, std::string(xs.attribute("Target")))});
    });
    return out;
}

std::optional<std::string> _rel_target(const std::vector<Rel>& rels, std::string_view type_suffix) {
    // The first match in document order wins; only the end of the type is compared, so the URI
    // before it may differ.
    for (auto& rel : rels)
        if (_ends_with(rel.type, type_suffix)) return rel.target;
    return std::nullopt;
}

}  // namespace vx::io::xlsx

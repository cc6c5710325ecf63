// libFuzzer target: the spreadsheet reader.
//  - inputs that start like an OLE compound file go to the .xls reader (FreeXL reads from a
//    path, so through a temporary file);
//  - inputs that start like a zip go to the .xlsx reader as they are;
//  - anything else is split at "\n--\n" into worksheet, shared strings, styles and workbook
//    relationships, packed into a fresh zip and read as .xlsx, so the mutations reach the XML
//    handling instead of dying on the zip checksums.
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/io/sheet_reader.h"

namespace {

void check(const vx::DataTable& t) {
    if (t.n_columns() < 1 || t.names.size() != t.columns.size()) std::abort();
    for (const auto& c : t.columns)
        if (c.size() != t.n_rows() || c.size() == 0) std::abort();
}

const std::string& temp_path() {
    static const std::string path = [] {
        char name[] = "/tmp/vx_fuzz_xls_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

const char* ROOT_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char* WORKBOOK =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* WB_RELS =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships/sharedStrings" Target="/xl/sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships/styles" Target="styles.xml"/></Relationships>)";

std::string pack(std::string_view input) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() < 3) {
        size_t sep = input.find("\n--\n", start);
        if (sep == std::string_view::npos) break;
        parts.emplace_back(input.substr(start, sep - start));
        start = sep + 4;
    }
    parts.emplace_back(input.substr(start));
    const char* names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                           "xl/_rels/workbook.xml.rels"};

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    std::vector<std::string> alive;  // libzip reads the bytes only when the archive is closed
    alive.reserve(8);
    auto add = [&](const char* name, std::string data) {
        alive.push_back(std::move(data));
        zip_source_t* s =
            zip_source_buffer_create(alive.back().data(), alive.back().size(), 0, &err);
        zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    };
    std::vector<std::string> keep(parts.begin(), parts.end());
    keep.resize(4);
    if (parts.size() < 4) keep[3] = WB_RELS;
    add("_rels/.rels", ROOT_RELS);
    add("xl/workbook.xml", WORKBOOK);
    for (size_t i = 0; i < 4; ++i)
        if (i == 3 || i < parts.size()) add(names[i], keep[i]);
    zip_close(z);  // sources are consumed when the archive is written

    std::string out;
    if (zip_source_open(src) == 0) {
        char buf[65536];
        zip_int64_t n;
        while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
        zip_source_close(src);
    }
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned char OLE[] = {0xD0, 0xCF, 0x11, 0xE0};
    std::string_view in(reinterpret_cast<const char*>(data), size);
    try {
        if (size >= 4 && std::memcmp(data, OLE, 4) == 0) {
            FILE* f = std::fopen(temp_path().c_str(), "wb");
            if (!f) std::abort();
            std::fwrite(data, 1, size, f);
            std::fclose(f);
            check(vx::io::read_xls(temp_path()));
        } else if (size >= 2 && in.substr(0, 2) == "PK") {
            check(vx::io::parse_xlsx(in));
        } else {
            std::string zip = pack(in);
            check(vx::io::parse_xlsx(zip));
        }
    } catch (const vx::Error&) {
    }
    return 0;
}

// The .xlsx reader reads its parts as streams: every form of XML a workbook writer uses gives
// the same table, malformed XML is refused, and a workbook past what a worksheet can hold fails
// with its reason before it costs memory (the zip bombs: a few megabytes inflating to 1 GiB).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/io/sheet_reader.h"

namespace {

using Rows = std::vector<std::vector<double>>;

const char* NS = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
// Common stem of the relationship types; workbook() appends "/officeDocument", "/worksheet" or
// "/sharedStrings" to it.
const std::string RNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A part's bytes, given whole or made on demand (a generator of `size` bytes).
struct Part {
    // Used when make is empty; otherwise the content comes from make and bytes is ignored.
    std::string name, bytes;
    std::function<size_t(char*, size_t, size_t)> make;  // (buffer, n, offset) -> bytes written
    // Read only for generated parts. It is announced to libzip and bounds the reading, so it must
    // equal the length make is written to produce.
    size_t size = 0;
};

// Feeds a generated part to libzip piece by piece, so a gigabyte part never exists whole.
zip_int64_t _generated(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    // The state pairs the part with the offset of the next byte to hand out.
    auto* p = static_cast<std::pair<const Part*, size_t>*>(state);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Each opening rewinds, so a source that is opened again is read from its first byte.
            p->second = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // Clamped to what is left of the part; once all is read n becomes 0, which libzip
            // takes as the end of the data.
            size_t n = std::min<size_t>(len, p->first->size - p->second);
            n = p->first->make(static_cast<char*>(data), n, p->second);
            p->second += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = p->first->size;
            // Only fields flagged in valid count, so the size has to be flagged as well as set.
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            // Frees the pair that workbook() allocated. The Part it points to belongs to
            // workbook()'s vector and is left alone.
            delete p;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list of commands is variadic and ends at -1.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

// A workbook of one worksheet (and shared strings, when given), as the bytes of its zip.
std::string workbook(std::vector<Part> extra) {
    // The chain a reader follows: the package relationships lead to the workbook, whose sheet's
    // r:id "rId1" leads through the workbook's relationships to sheet1.xml. The shared strings are
    // declared here even for callers that pass no such part.
    std::vector<Part> parts = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             RNS +
             "/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + NS + " xmlns:r=\"" + RNS +
                                "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             RNS +
             "/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             RNS + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
    };
    // All parts must be in the vector before the loop below takes pointers to them; a later
    // push_back could reallocate it and leave those pointers dangling.
    for (auto& p : extra) parts.push_back(std::move(p));
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    const std::string path = testing::TempDir() + "vx_xlsx_" + std::to_string(::getpid()) + ".zip";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const Part& p : parts) {
        // Neither kind of source copies the content: the last argument 0 tells libzip not to free
        // the buffer, and the generated source keeps a pointer to the part. Both therefore need
        // parts to live until zip_close.
        zip_source_t* src =
            p.make ? zip_source_function(z, _generated, new std::pair<const Part*, size_t>(&p, 0))
                   : zip_source_buffer(z, p.bytes.data(), p.bytes.size(), 0);
        zip_int64_t i = zip_file_add(z, p.name.c_str(), src, ZIP_FL_OVERWRITE);
        EXPECT_GE(i, 0);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
    }
    // libzip reads the sources and compresses them here, not in zip_file_add, so the file is
    // complete only after this call.
    EXPECT_EQ(zip_close(z), 0);
    std::ifstream f(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(f), {}};
    std::remove(path.c_str());
    return bytes;
}

// The data goes in unescaped, which lets the tests pass broken tags as well as good ones.
std::string sheet(const std::string& data) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet ") +
           NS + "><sheetData>" + data + "</sheetData></worksheet>";
}

// Turns the table's columns into rows so that it compares directly with a literal. An extra column
// would lengthen every row and fail the comparison.
Rows rows_of(const vx::DataTable& t) {
    Rows out(size_t(t.n_rows()));
    for (int r = 0; r < t.n_rows(); ++r)
        for (int c = 0; c < t.n_columns(); ++c) out[size_t(r)].push_back(t.columns[size_t(c)][r]);
    return out;
}

// Only vx::Error is caught; another exception type escapes and fails the test. The fallback text
// matches no expected message, so a workbook that is accepted by mistake shows up as a mismatch.
std::string error_of(const std::string& bytes) {
    try {
        vx::io::parse_xlsx(bytes);
    } catch (const vx::Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(XlsxStream, EveryFormOfTheXmlGivesTheSameTable) {
    // By index: 0 is "2,5", read as 2.5; 1 joins its runs "1" and "7" into 17, where the phonetic
    // 99 would have made it 1799; 2 is only blanks.
    const std::string sst =
        std::string("<sst ") + NS +
        " count=\"3\"><si><t>2,5</t></si>"
        "<si><r><t>1</t></r><r><rPr><b/></rPr><t>7</t></r><rPh><t>99</t></rPh></si>"
        "<si><t xml:space=\"preserve\">  </t></si></sst>";
    struct Case {
        const char* what;
        std::string cells;
    } cases[] = {
        {"plain",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2.5</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>17</v></c><c r=\"B2\"><v>-3e2</v></c></row>"},
        {"prefixes, comments, a declaration and attributes in single quotes",
         "<!-- made by hand --><row r='1'><x:c r='A1' xmlns:x='urn:x'><x:v>1</x:v></x:c>"
         "<c r=\"B1\"><!-- note --><v>2.5</v></c></row><?pi data?>"
         "<row r=\"2\"><c r=\"A2\"><v>17</v></c><c r=\"B2\"><v>-3e2</v></c></row>"},
        {"references, CDATA and a '>' inside a value",
         "<row r=\"1\" spans=\"1:2\" x14ac:dyDescent=\"a>b\"><c r=\"A1\"><v>&#49;</v></c>"
         "<c r=\"B1\"><v><![CDATA[2.5]]></v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>1&#x37;</v></c><c r=\"B2\"><v>-3e&#50;</v></c></row>"},
        {"shared strings: a decimal comma and rich text (the phonetic run is left out)",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>-300</v></c></row>"},
        {"inline strings, formula results, empty styled cells, a blank shared string",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>1</t></is></c>"
         "<c r=\"B1\"><f>A1*2.5</f><v>2.5</v></c><c r=\"C1\" s=\"3\"/></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>1</t></r><r><t>7</t></r></is></c>"
         "<c r=\"B2\"><v>-300</v></c><c r=\"C2\" t=\"s\"><v>2</v></c></row>"},
        {"no references: cells and rows counted",
         "<row><c><v>1</v></c><c><v>2.5</v></c></row>"
         "<row><c><v>17</v></c><c><v>-300</v></c></row>"},
    };
    // Every case spells these four numbers: -3e2 is -300, &#49; is "1", and 1&#x37; is "17". The
    // case with a third column holds only an empty cell and a blank string there, so that column
    // must not appear.
    const Rows expected = {{1, 2.5}, {17, -300}};
    for (const Case& c : cases)
        EXPECT_EQ(rows_of(vx::io::parse_xlsx(workbook({{"xl/worksheets/sheet1.xml", sheet(c.cells)},
                                                       {"xl/sharedStrings.xml", sst}}))),
                  expected)
            << c.what;
}

TEST(XlsxStream, MalformedXmlAndWorkbooksPastASheetAreRefusedWithTheirReason) {
    const std::string invalid = "Arquivo não é uma pasta de trabalho .xlsx válida (";
    const std::string too_large = "Planilha grande demais para ser lida: ";
    // The inputs sit just past a limit or break one rule each. The cut at 120 characters falls
    // inside the worksheet's start tag. Row 1048577 is one past 1,048,576, and XFE is column
    // 24·676 + 6·26 + 5 = 16385, one past 16,384. Messages are compared whole, so a change of
    // wording fails here too.
    struct Case {
        std::string sheet_xml, expected;
    } cases[] = {
        {sheet("<row><c><v>1</v></c></rox>"),
         invalid + "xl/worksheets/sheet1.xml: marca de fim sem a marca de início correspondente)."},
        {sheet("<row><c><v>1</v></c></row>").substr(0, 120),
         invalid + "xl/worksheets/sheet1.xml: XML incompleto)."},
        {sheet("<row><c <v>1</v></c></row>"),
         invalid + "xl/worksheets/sheet1.xml: marca XML malformada)."},
        {sheet(std::string("<row>") + std::string(5000, ' ') + "<c a=\"" +
               std::string(3 << 20, 'a') + "\"/></row>"),
         invalid + "xl/worksheets/sheet1.xml: marcação XML longa demais)."},
        {sheet([] {
             std::string deep;
             // Opened and never closed: the nesting limit has to be reported before the missing
             // end tags are.
             for (int i = 0; i < 300; ++i) deep += "<d>";
             return deep;
         }()),
         invalid + "xl/worksheets/sheet1.xml: XML aninhado demais)."},
        {sheet("<row r=\"1048577\"><c><v>1</v></c><c><v>2</v></c></row>"),
         too_large + "mais de 1.048.576 linhas, o limite de uma planilha."},
        {sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"),
         too_large + "mais de 16.384 colunas, o limite de uma planilha."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of(workbook({{"xl/worksheets/sheet1.xml", c.sheet_xml}})), c.expected);
}

// Peak resident memory of this process in KiB, from Linux's VmHWM line. stol skips the blanks
// after the label and stops before the unit. Gives 0 if the line is not found.
long peak_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The bombs: 1 GiB of cells, or of shared strings, in a zip of a few megabytes. Each fails
// with its reason, and the reader's peak stays under 300 MB above where it started. (Under the
// sanitizers memory means nothing and the run is slow: skipped there.)
TEST(XlsxStream, AWorkbookInflatingToAGibibyteFailsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "memory is not measurable under AddressSanitizer";
#else
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "memory is not measurable under AddressSanitizer";
#endif
#endif
    const size_t GIB = size_t(1) << 30;
    // Makes a generator of head, then piece over and over, then tail, size bytes in all. Each byte
    // depends only on its offset, so libzip may ask for chunks of any length and start over. The
    // strings are captured by value because the generator outlives this call.
    auto repeat = [](std::string head, std::string piece, std::string tail, size_t size) {
        return [=](char* out, size_t n, size_t offset) {
            const size_t body_end = size - tail.size();
            for (size_t k = 0; k < n;) {
                const size_t at = offset + k;
                // Head and tail are copied byte by byte, being short; the body goes in runs below.
                if (at < head.size() || at >= body_end) {
                    out[k++] = at < head.size() ? head[at] : tail[at - body_end];
                    continue;
                }
                const size_t j = (at - head.size()) % piece.size();
                // A run ends at the end of the piece, of the buffer or of the body, whichever
                // comes first. With a 17-byte piece and j = 15, at most 2 bytes are copied before
                // the piece starts again.
                const size_t m = std::min({piece.size() - j, n - k, body_end - at});
                std::memcpy(out + k, piece.data() + j, m);
                k += m;
            }
            return n;
        };
    };
    std::string row = "<row>";
    // Twenty cells a row make the cell limit come first: 16,777,216 cells are reached after about
    // 838,861 rows, below the 1,048,576 rows allowed. With few cells a row the row limit would
    // answer instead. A row is 311 bytes, so 1 GiB holds some 69 million cells.
    for (int i = 0; i < 20; ++i) row += "<c><v>1</v></c>";
    row += "</row>";
    const std::string sheet_head = std::string("<worksheet ") + NS + "><sheetData>";
    const std::string sheet_tail = "</sheetData></worksheet>";
    const std::string sst_head = std::string("<sst ") + NS + ">";
    // Whole rows and items, so that the XML would be well formed if it were read to its end.
    const size_t sheet_size = sheet_head.size() + GIB / row.size() * row.size() + sheet_tail.size();
    const std::string item = "<si><t>1</t></si>";
    // The 6 is the length of "</sst>", the tail given to repeat below; the two must change
    // together. At 17 bytes an item this makes about 63 million strings.
    const size_t sst_size = sst_head.size() + GIB / item.size() * item.size() + 6;

    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::string expected;
    } cases[] = {
        {"cells",
         {{"xl/worksheets/sheet1.xml", "", repeat(sheet_head, row, sheet_tail, sheet_size),
           sheet_size}},
         "Planilha grande demais para ser lida: mais de 16.777.216 células preenchidas."},
        {"shared strings",
         {{"xl/worksheets/sheet1.xml", sheet("<row><c t=\"s\"><v>0</v></c></row>")},
          {"xl/sharedStrings.xml", "", repeat(sst_head, item, "</sst>", sst_size), sst_size}},
         "Planilha grande demais para ser lida: mais de 16.777.216 textos compartilhados."},
    };
    for (Case& c : cases) {
        // Built before the peak is restarted, so the memory spent on making the zip is not charged
        // to the reader.
        const std::string bytes = workbook(std::move(c.parts));
        EXPECT_LT(bytes.size(), size_t(16) << 20) << c.what;  // deflate at its fastest level
        // The temporary stream closes at the end of this statement, which flushes the write before
        // the starting value is read.
        std::ofstream("/proc/self/clear_refs") << "5";        // restart the peak from here
        const long start = peak_kib();
        EXPECT_EQ(error_of(bytes), c.expected) << c.what;
        // Both values are in KiB, so 300 * 1024 is 300 MiB. The peak is read after error_of has
        // returned, which still counts memory the reader has already freed.
        EXPECT_LT(peak_kib() - start, 300 * 1024) << c.what;
    }
#endif
}

}  // namespace

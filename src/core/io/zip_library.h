#pragma once
// libzip, opened the first time a workbook is read instead of when the program starts. It brings
// libcrypto with it, and loading the two cost every process a few milliseconds of its start
// (a command-line run over a folder, one process per file, paid that for every file), although
// only .xlsx files need them. The declarations stay libzip's own, so every call is checked
// against its header.
#include <zip.h>

namespace vx::io::xlsx {

// The functions the workbook reader calls, each named without its "zip_" prefix.
#define VX_ZIP_FUNCTIONS(X) \
    X(discard)              \
    X(error_fini)           \
    X(error_init)           \
    X(error_strerror)       \
    X(fclose)               \
    X(file_strerror)        \
    X(fopen_index)          \
    X(fread)                \
    X(name_locate)          \
    X(open_from_source)     \
    X(source_buffer_create) \
    X(source_free)          \
    X(stat_index)           \
    X(strerror)

struct ZipLibrary {
#define VX_ZIP_MEMBER(name) decltype(&::zip_##name) name;
    VX_ZIP_FUNCTIONS(VX_ZIP_MEMBER)
#undef VX_ZIP_MEMBER
};

// The library, opened once for the process (from any thread); throws vx::Error, with the
// loader's reason, when it cannot be opened or lacks a function.
const ZipLibrary& zip_library();

}  // namespace vx::io::xlsx

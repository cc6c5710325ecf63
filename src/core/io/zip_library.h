#pragma once
// libzip, opened the first time a workbook is read instead of when the program starts. It brings
// libcrypto with it, and loading the two cost every process a few milliseconds of its start
// (a command-line run over a folder, one process per file, paid that for every file), although
// only .xlsx files need them. The declarations stay libzip's own, so every call is checked
// against its header.
#include <zip.h>

namespace vx::io::xlsx {

struct ZipLibrary {
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_strerror) file_strerror;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_name_locate) name_locate;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_source_buffer_create) source_buffer_create;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_strerror) strerror;
};

// The library, opened once for the process (from any thread); throws vx::Error, with the
// loader's reason, when it cannot be opened or lacks a function.
const ZipLibrary& zip_library();

}  // namespace vx::io::xlsx

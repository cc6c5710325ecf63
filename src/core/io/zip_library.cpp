#include "core/io/zip_library.h"

#include <dlfcn.h>

#include <optional>
#include <string>

#include "base/error.h"

namespace vx::io::xlsx {

namespace {

// The names the library is installed under: the soname of libzip 1.x first, then the
// development link.
constexpr const char* kNames[] = {"libzip.so.4", "libzip.so.5", "libzip.so"};

struct Loaded {
    std::optional<ZipLibrary> lib;
    std::string why;
};

template <class F>
bool _find(void* handle, const char* name, F& f, std::string& why) {
    void* p = ::dlsym(handle, name);
    if (!p) {
        why = std::string("falta a função ") + name;
        return false;
    }
    f = reinterpret_cast<F>(p);
    return true;
}

Loaded _load() {
    Loaded out;
    void* handle = nullptr;
    for (const char* name : kNames) {
        handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
    }
    if (!handle) {
        const char* e = ::dlerror();
        out.why = e ? e : "libzip não encontrada";
        return out;
    }
    ZipLibrary z{};
    const bool ok = _find(handle, "zip_discard", z.discard, out.why) &&
                    _find(handle, "zip_error_fini", z.error_fini, out.why) &&
                    _find(handle, "zip_error_init", z.error_init, out.why) &&
                    _find(handle, "zip_error_strerror", z.error_strerror, out.why) &&
                    _find(handle, "zip_fclose", z.fclose, out.why) &&
                    _find(handle, "zip_file_strerror", z.file_strerror, out.why) &&
                    _find(handle, "zip_fopen_index", z.fopen_index, out.why) &&
                    _find(handle, "zip_fread", z.fread, out.why) &&
                    _find(handle, "zip_name_locate", z.name_locate, out.why) &&
                    _find(handle, "zip_open_from_source", z.open_from_source, out.why) &&
                    _find(handle, "zip_source_buffer_create", z.source_buffer_create, out.why) &&
                    _find(handle, "zip_source_free", z.source_free, out.why) &&
                    _find(handle, "zip_stat_index", z.stat_index, out.why) &&
                    _find(handle, "zip_strerror", z.strerror, out.why);
    // The library stays open for the rest of the process, as a linked one would.
    if (ok) out.lib = z;
    return out;
}

}  // namespace

const ZipLibrary& zip_library() {
    static const Loaded loaded = _load();
    if (!loaded.lib)
        throw Error(
            "Não foi possível ler a pasta de trabalho .xlsx: a biblioteca libzip não "
            "pôde ser carregada (" +
            loaded.why + ").");
    return *loaded.lib;
}

}  // namespace vx::io::xlsx

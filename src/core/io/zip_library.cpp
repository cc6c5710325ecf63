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
    bool ok = true;
#define VX_ZIP_FIND(name) ok = ok && _find(handle, "zip_" #name, z.name, out.why);
    VX_ZIP_FUNCTIONS(VX_ZIP_FIND)
#undef VX_ZIP_FIND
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

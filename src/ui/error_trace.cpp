// The technical trace of an error (error_trace.h).
#include "ui/error_trace.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include "base/error.h"

namespace vx {

QString error_trace(const std::exception& e, const QString& where) {
    QString kind = "Erro";
    // Error and its subclasses keep the label "Erro"; other exceptions show their runtime class,
    // in raw form if demangling fails.
    if (!dynamic_cast<const Error*>(&e)) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        kind = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
        // __cxa_demangle allocates with malloc, so free releases it; a null result is fine.
        std::free(name);
    }
    return QString("Onde: %1\nTipo: %2\nMensagem: %3")
        .arg(where, kind, QString::fromUtf8(e.what()));
}

}  // namespace vx

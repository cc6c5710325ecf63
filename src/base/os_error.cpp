/*
 * Turns an errno value into a short Portuguese reason and throws it, joined to the path, as
 * vx::Error. fail_os takes its wording from os_cause, so a text changed in the switch changes
 * both. No state is kept and errno itself is not read here: the functions work on the code they
 * are handed.
 */
#include "base/os_error.h"

#include <cerrno>

#include <fmt/format.h>

#include "base/error.h"

namespace vx::io {

// Codes outside the switch, 0 included, fall to the default and keep their number. Do not add
// EWOULDBLOCK beside EAGAIN: on Linux the two are equal, and a duplicate case label does not
// compile.
std::string os_cause(int err) {
    switch (err) {
        case ENOENT:
            return "Arquivo não encontrado";
        case EACCES:
        case EPERM:
            return "Permissão negada";
        case ENOSPC:
            return "Sem espaço no dispositivo";
        case EDQUOT:
            return "Cota de disco excedida";
        case EROFS:
            return "Sistema de arquivos somente para leitura";
        case EISDIR:
            return "É uma pasta, não um arquivo";
        case ENOTDIR:
            return "Parte do caminho não é uma pasta";
        case ENAMETOOLONG:
            return "Nome de arquivo longo demais";
        case ELOOP:
            return "Links simbólicos demais no caminho";
        case EMFILE:
        case ENFILE:
            return "Arquivos abertos demais";
        case ENOMEM:
            return "Memória insuficiente";
        case EIO:
            return "Erro de leitura ou gravação no dispositivo";
        case EFBIG:
            return "Arquivo grande demais";
        case ENXIO:
            return "Dispositivo ausente ou sem processo do outro lado";
        case ENODEV:
            return "Dispositivo inexistente";
        case EBUSY:
            return "Dispositivo ou recurso ocupado";
        case ETXTBSY:
            return "Arquivo em uso";
        case EAGAIN:
            return "Recurso temporariamente indisponível";
        case EEXIST:
            return "O arquivo já existe";
        case EINVAL:
            return "Operação inválida para este arquivo";
        case EPIPE:
            return "O processo do outro lado fechou a conexão";
        case ESTALE:
            return "Arquivo remoto não está mais disponível";
        case EXDEV:
            return "Os caminhos estão em sistemas de arquivos diferentes";
        case EINTR:
            return "Operação interrompida";
        default:
            return fmt::format("Erro do sistema operacional (código {})", err);
    }
}

// The caller must copy errno before any clean-up call, since close or unlink can overwrite it
// before it is passed here.
void fail_os(int err, const std::string& path) {
    throw Error(fmt::format("{}: '{}'", os_cause(err), path));
}

}  // namespace vx::io

// The statement keywords and the line search of the OBJ reader's chunks.
#include "model/obj_pedacos.h"

namespace objleitura {

// The keyword of the line [b, e) (without its '\n'); e loses a final '\r'. The keywords exclude
// each other, so the first character picks the one to test.
Comando comandoDe(const char *b, const char *&e)
{
    if (b == e)
        return Comando::nada;
    if (e[-1] == '\r')
        --e;
    if (b == e || *b == '#' || *b == ' ')
        return Comando::nada;
    const size_t n = e - b;
    switch (*b) {
    case 'o':
        return n >= 2 && b[1] == ' ' ? Comando::objeto : Comando::nada;
    case 'm':
        return n >= 6 && std::memcmp(b, "mtllib", 6) == 0 ? Comando::mtllib : Comando::nada;
    case 'u':
        if (n >= 6 && std::memcmp(b, "usemtl", 6) == 0)
            return Comando::usemtl;
        if (n >= 6 && std::memcmp(b, "usemat", 6) == 0)
            return Comando::usemat;
        return Comando::nada;
    case 'v':
        if (n >= 2 && b[1] == ' ')
            return Comando::vertice;
        if (n >= 3 && b[2] == ' ' && b[1] == 'n')
            return Comando::normal;
        if (n >= 3 && b[2] == ' ' && b[1] == 't')
            return Comando::coordenada;
        return Comando::nada;
    case 'f':
        return n >= 2 && b[1] == ' ' ? Comando::face : Comando::nada;
    default:
        return Comando::nada;
    }
}

// The position just after the first '\n' at or after from; the end when there is none.
size_t inicioDeLinha(const Fonte &fonte, size_t from)
{
    if (fonte.dados) {
        const void *nl = std::memchr(fonte.dados + from, '\n', fonte.tamanho - from);
        return nl ? static_cast<const char *>(nl) - fonte.dados + 1 : fonte.tamanho;
    }
    char block[1 << 14];
    while (from < fonte.tamanho) {
        ssize_t got = pread(fonte.fd, block, sizeof block, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the chunk's own reading reports it
        const void *nl = std::memchr(block, '\n', got);
        if (nl)
            return from + (static_cast<const char *>(nl) - block) + 1;
        from += got;
    }
    return fonte.tamanho;
}

} // namespace objleitura

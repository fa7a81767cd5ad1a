// The statement keywords and the line search of the OBJ reader's chunks.
#include "model/obj_chunks.h"

namespace objreading {

// The keyword of the line [b, e) (without its '\n'); e loses a final '\r'. The keywords exclude
// each other, so the first character picks the one to test.
Statement statementOf(const char *b, const char *&e, bool tabs)
{
    if (b == e)
        return Statement::none;
    if (e[-1] == '\r')
        --e;
    if (b == e || *b == '#' || *b == ' ')
        return Statement::none;
    const size_t n = e - b;
    auto blankAt = [&](size_t k) { return n > k && (b[k] == ' ' || (tabs && b[k] == '\t')); };
    switch (*b) {
    case 'o':
        return blankAt(1) ? Statement::object : Statement::none;
    case 'm':
        return n >= 6 && std::memcmp(b, "mtllib", 6) == 0 ? Statement::mtllib : Statement::none;
    case 'u':
        if (n >= 6 && std::memcmp(b, "usemtl", 6) == 0)
            return Statement::usemtl;
        if (n >= 6 && std::memcmp(b, "usemat", 6) == 0)
            return Statement::usemat;
        return Statement::none;
    case 'v':
        if (blankAt(1))
            return Statement::vertex;
        if (blankAt(2) && b[1] == 'n')
            return Statement::normal;
        if (blankAt(2) && b[1] == 't')
            return Statement::texcoord;
        return Statement::none;
    case 'f':
        return blankAt(1) ? Statement::face : Statement::none;
    default:
        return Statement::none;
    }
}

// The position just after the first '\n' at or after from; the end when there is none.
size_t nextLineStart(const Source &source, size_t from)
{
    if (source.data) {
        const void *nl = std::memchr(source.data + from, '\n', source.size - from);
        return nl ? static_cast<const char *>(nl) - source.data + 1 : source.size;
    }
    char block[1 << 14];
    while (from < source.size) {
        ssize_t got = pread(source.fd, block, sizeof block, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break; // the chunk's own reading reports it
        const void *nl = std::memchr(block, '\n', got);
        if (nl)
            return from + (static_cast<const char *>(nl) - block) + 1;
        from += got;
    }
    return source.size;
}

size_t statementStart(const Source &source, size_t at)
{
    if (at == 0 || at >= source.size)
        return at;
    // The last two bytes of the line being looked at, before its '\n'.
    char last[2] = {0, 0};
    auto continues = [&] { return last[1] == '\\' || (last[1] == '\r' && last[0] == '\\'); };
    char block[1 << 14];
    // The bytes from just before the line that ends at at - 1 on, in blocks.
    size_t pos = at >= 3 ? at - 3 : 0;
    while (pos < source.size) {
        const char *bytes = block;
        size_t n;
        if (source.data) {
            bytes = source.data + pos;
            n = source.size - pos;
        } else {
            const ssize_t got = pread(source.fd, block, std::min(sizeof block, source.size - pos),
                                      static_cast<off_t>(pos));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return at; // the chunks' own reading reports it
            n = static_cast<size_t>(got);
        }
        for (size_t i = 0; i < n; ++i) {
            // Every line break from at - 1 on ends a line; the first line that does not go on
            // is followed by a statement's start.
            if (bytes[i] == '\n' && pos + i + 1 >= at && !continues())
                return pos + i + 1;
            last[0] = last[1];
            last[1] = bytes[i];
        }
        pos += n;
    }
    return source.size;
}

size_t objectStartNear(const Source &source, size_t target, size_t lo, size_t hi)
{
    size_t best = NO_POSITION;
    lo = std::max<size_t>(lo, 1); // a line start is known from the byte before it
    hi = std::min(hi, source.size);
    char block[1 << 16];
    for (size_t at = lo; at < hi;) {
        // Line starts in [at, stepEnd): the bytes from the one before at to two past stepEnd - 1.
        const size_t stepEnd = std::min(at + sizeof block - 2, hi);
        const size_t from = at - 1, to = std::min(stepEnd + 1, source.size);
        const char *bytes = source.data ? source.data + from : block;
        if (!source.data) {
            ssize_t got = pread(source.fd, block, to - from, static_cast<off_t>(from));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < static_cast<ssize_t>(to - from))
                break; // the chunks' own reading reports it
        }
        const char *p = bytes, *end = bytes + (to - from);
        while (const void *found = memmem(p, end - p, "\no ", 3)) {
            const size_t lineStart = from + (static_cast<const char *>(found) - bytes) + 1;
            if (lineStart >= stepEnd)
                break;
            const size_t distance = lineStart > target ? lineStart - target : target - lineStart;
            if (best == NO_POSITION || distance < (best > target ? best - target : target - best))
                best = lineStart;
            p = static_cast<const char *>(found) + 1;
        }
        at = stepEnd;
    }
    return best;
}

} // namespace objreading

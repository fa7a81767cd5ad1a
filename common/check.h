// The project's one check for invariants: active in every build type. A failed check prints the
// tested expression, the source file and the line on standard error and ends the program.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fortress {

[[noreturn]] inline void checkFailed(const char *expression, const char *file, int line)
{
    const char *base = file;
    for (const char *p = file; *p; ++p)
        if (*p == '/')
            base = p + 1;
    std::fflush(stdout);
    std::fprintf(stderr, "Check failed: %s, file %s, line %d\n", expression, base, line);
    std::abort();
}

} // namespace fortress

#define FORTRESS_CHECK(expr) \
    ((expr) ? static_cast<void>(0) : ::fortress::checkFailed(#expr, __FILE__, __LINE__))

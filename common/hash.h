// FNV-1a, 64 bits: tells one run's bytes from another's (a changed file, a world that went
// another way); nobody is expected to forge it.
#pragma once

#include <cstddef>
#include <cstdint>

inline std::uint64_t hashBytes(const void *data, std::size_t size)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ static_cast<const unsigned char *>(data)[i]) * 0x100000001b3ull;
    return hash;
}

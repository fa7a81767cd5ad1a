// Writing numbers into byte buffers the same on every machine: little-endian integers, IEEE
// floats by their bits, variable-length integers (seven bits a byte, low first) and the zigzag
// mapping that keeps small negative numbers small. Recordings and network messages use them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline void putLittle(std::vector<unsigned char> &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void putFloat(std::vector<unsigned char> &out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLittle(out, bits, 4);
}

inline void putVarint(std::vector<unsigned char> &out, std::uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        out.push_back(static_cast<unsigned char>(value | 0x80));
    out.push_back(static_cast<unsigned char>(value));
}

// Small numbers either way of 0 stay small: 0, -1, 1, -2, ... become 0, 1, 2, 3, ...
inline std::uint32_t zigzag(std::int32_t value)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    return (bits << 1) ^ (0u - (bits >> 31));
}

inline std::int32_t unzigzag(std::uint32_t bits)
{
    return static_cast<std::int32_t>((bits >> 1) ^ (0u - (bits & 1)));
}

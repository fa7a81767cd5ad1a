// The glTF document as text: its JSON measured by a scan that skips strings, and a .glb
// assembled around new JSON.
#include "model/gltf_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/gltf_nodes.h"

namespace gltfreading {

// One pass with no stack of its own, so deep nesting costs only a counter: with limit 2, "[[["
// returns false at the third bracket. Brackets are counted, not matched; whether they pair up is
// left to the parser.
bool nestsWithin(const char *text, size_t size, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool jsonValuesPast(const char *text, size_t size, size_t limit)
{
    // Starts at 1 for the outermost value's first element: "[1,2]" gives 1, plus 1 for the bracket
    // and 1 for the comma, 3 in all. An empty "[]" gives 2, so the count can run above the true
    // one.
    size_t values = 1;
    bool inString = false;
    // Stops as soon as the limit is passed, so a huge text is not scanned to its end.
    for (size_t i = 0; i < size && values <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{' || c == ',') {
            ++values;
        }
    }
    return values > limit;
}

bool binaryChunkFits(const char *data, size_t size)
{
    const auto word = [data](size_t at) {
        std::uint32_t v;
        std::memcpy(&v, data + at, 4);
        // Widened to 64 bits so that the sums below cannot wrap, whatever lengths the file claims.
        return std::uint64_t(v);
    };
    if (size < 20)
        return true; // no chunk to read: tinygltf refuses the header
    const std::uint64_t end = std::min<std::uint64_t>(size, word(8));
    const std::uint64_t binary = 20 + word(12); // where the binary chunk's header starts
    // The first test must come first: it keeps word(binary) from reading past the end. With 100
    // bytes of JSON the chunk's header is at 120 and its data starts at 128.
    return binary + 8 > end || binary + 8 + word(binary) <= end;
}

std::string withJsonChunk(const char *data, size_t size, size_t jsonSize, std::string json)
{
    while (json.size() % 4)
        json += ' ';
    // Needs size to be at least 20 + jsonSize, or this unsigned subtraction wraps.
    const size_t rest = size - 20 - jsonSize;
    const size_t total = 20 + json.size() + rest;
    if (total > std::numeric_limits<std::uint32_t>::max())
        refuse("the file is too large");
    const auto word = [](std::string &out, size_t value) {
        const std::uint32_t v = static_cast<std::uint32_t>(value);
        char bytes[4];
        std::memcpy(bytes, &v, 4);
        out.append(bytes, 4);
    };
    std::string out;
    out.reserve(total);
    out.append(data, 8); // magic and version
    word(out, total);
    // The length after padding: 5 bytes of JSON are written as 8.
    word(out, json.size());
    out.append("JSON", 4);
    out += json;
    out.append(data + 20 + jsonSize, rest);
    return out;
}

} // namespace gltfreading

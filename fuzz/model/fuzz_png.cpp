// Feeds arbitrary bytes to the PNG decoder from memory, as the tolerant texture loading does:
// once as they are, and once with every chunk's CRC made right.
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "model/png.h"
#include "model/textures.h"

namespace {

void decode(const uint8_t *data, size_t size)
{
    TEX *texture = readPng(data, size, "fuzz.png", true);
    if (!texture)
        return;
    // What the decoder accepts must be safe to upload: a grey or RGB image inside the size
    // bounds, every pixel written.
    if ((texture->channels != 1 && texture->channels != 3) || texture->width < 1 ||
        texture->height < 1 || texture->width > IMAGE_MAX_SIDE ||
        texture->height > IMAGE_MAX_SIDE || !texture->data)
        __builtin_trap();
    // The pixels must hold the size the texture claims: the address sanitizer checks the last.
    const size_t bytes = static_cast<size_t>(texture->width) * texture->height * texture->channels;
    volatile unsigned char last = texture->data[bytes - 1];
    (void)last;
    delete[] texture->data;
    delete texture;
}

// libpng checks a chunk's CRC before it uses the chunk, so almost every mutation would be
// refused there. A copy with each whole chunk's CRC rewritten lets mutations reach the chunk
// readers and the decompression. Chunk: length (4 bytes, big-endian), type (4), data, CRC (4)
// over type and data.
std::vector<uint8_t> withRightCrcs(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > size - at - 12)
            break;
        const uLong crc = crc32(0, &bytes[at + 4], length + 4);
        for (int k = 0; k < 4; ++k)
            bytes[at + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
        at += 12 + length;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    decode(data, size);
    const std::vector<uint8_t> fixed = withRightCrcs(data, size);
    decode(fixed.data(), fixed.size());
    return 0;
}

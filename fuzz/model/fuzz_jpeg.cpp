// Feeds arbitrary bytes to the JPEG decoder from memory, through the entry point that refuses
// bad data instead of ending the program.
#include <cstdint>

#include "model/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TEX *texture = readJpeg(data, size, "fuzz.jpg", true);
    if (!texture)
        return 0;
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
    return 0;
}

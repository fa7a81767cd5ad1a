// Feeds arbitrary bytes to the PNG decoder from memory, as the tolerant texture loading does.
#include <cstdint>

#include "model/png.h"
#include "model/textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TEX *texture = LePNG(data, size, "fuzz.png", true);
    if (!texture)
        return 0;
    // What the decoder accepts must be safe to upload: a grey or RGB image inside the size
    // bounds, every pixel written.
    if ((texture->channels != 1 && texture->channels != 3) || texture->width < 1 ||
        texture->height < 1 || texture->width > JPG_MAX_LADO || texture->height > JPG_MAX_LADO ||
        !texture->data)
        __builtin_trap();
    // The pixels must hold the size the texture claims: the address sanitizer checks the last.
    const size_t bytes = static_cast<size_t>(texture->width) * texture->height * texture->channels;
    volatile unsigned char last = texture->data[bytes - 1];
    (void)last;
    delete[] texture->data;
    delete texture;
    return 0;
}

// PNG decoding through libpng into the pixel layout of the JPEG textures: grey or RGB, 8 bits a
// sample, rows packed. Used by the tolerant texture loading, which picks it by the file's content.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"

// Whether data starts with the PNG signature (89 50 4E 47 0D 0A 1A 0A).
bool hasPngSignature(const unsigned char *data, size_t size);

// The size a PNG's header gives (pixels), read before anything is decoded; false for bytes too
// short to hold one or that are no PNG.
bool readPngSize(const unsigned char *data, size_t size, long &width, long &height);

// Decodes a PNG held in memory without ever ending the program. Every colour type and bit depth
// and interlaced images load: 16-bit samples become 8-bit, palettes are expanded to RGB, alpha
// and transparency are dropped; grey images give 1 channel, all others 3. Rows run bottom-up
// when flip is set. A damaged or cut image (bad CRC, bad compressed data), one past
// IMAGE_MAX_SIDE pixels a side or IMAGE_MAX_PIXELS in all, or bytes that are no PNG print one line
// naming name and give null. The texture is named name; pixels are released with delete[].
TEX *readPng(const unsigned char *data, size_t size, const std::string &name, bool flip);

// JPEG decoding through libjpeg (6b interface) into the pixel layout of the textures: grey or
// RGB, 8 bits a sample, rows packed. Files are decoded under libjpeg's standard error manager,
// bytes in memory without ever ending the program.
#pragma once

#include <cstddef>
#include <string>

#include "model/model.h"

struct jpeg_decompress_struct;

// Decodes a JPEG file (rows bottom-up when flip is set); null when it cannot be opened or its
// colour layout is not supported. A corrupt file ends the program (libjpeg's error manager).
TEX *CarregaJPG(const std::string &path, bool flip);
// Decodes a JPEG held in memory without ever ending the program: a corrupt, truncated or
// oversized image, or an unsupported colour layout, prints one line naming name and gives null.
// Warnings about damaged data count as errors here. Pixels are released with delete[].
TEX *readJpeg(const unsigned char *data, size_t size, const std::string &name, bool flip);
// The size a JPEG's header gives (pixels), read before anything is decoded; false for bytes
// whose header cannot be read.
bool readJpegSize(const unsigned char *data, size_t size, long &width, long &height);
// Fills channels, size and pixels from a decompressor whose source is set. Four-component
// (CMYK) images come out as RGB; false for layouts that are neither grey, RGB nor CMYK, and for
// images past IMAGE_MAX_SIDE pixels a side or IMAGE_MAX_PIXELS pixels in all (width and height
// are still filled in, so the caller can tell).
bool DecodificaJPG(jpeg_decompress_struct *cinfo, TEX *texture, bool flip);
// Decodes path (rows bottom-up) into a new texture bound to GL_TEXTURE_2D, with its filters and,
// when asked, its mipmaps: grey and RGB images band by band, CMYK images and those whose mipmaps
// gluBuild2DMipmaps has to rescale whole. Its pixels are released; its name is left empty. Null,
// after CarregaJPG's messages, for a file that cannot be opened or an image that is refused; a
// corrupt file ends the program as in CarregaJPG.
TEX *loadJpegTexture(const std::string &path, bool mipmaps);

// Pixels into OpenGL textures: whole images, or band by band as a decoder gives the rows, with
// the mipmap levels of a power-of-two image made here the way gluBuild2DMipmaps makes them.
#pragma once

#include <functional>

#include "common/gl.h"
#include "model/model.h"

// Gives t a new OpenGL name, bound to GL_TEXTURE_2D with its filters, ready for its pixels.
void prepareTexture2D(TEX *t, bool mipmaps);
// Whether the mipmaps of an image can be made here. gluBuild2DMipmaps first rescales an image
// whose sides are not powers of two or that OpenGL cannot hold; those keep going through it.
bool makesOwnMipmaps(int width, int height);
// Uploads the pixels of t (grey or RGB) to target, with every mipmap level when asked. The
// pixels may be halved in place.
void upload(GLenum target, TEX *t, bool mipmaps);
void freePixels(TEX *t);

// Fills count rows of the picture, the next ones from the top down, at the given addresses.
using RowSource = std::function<void(unsigned char **rows, int count)>;
// Uploads a picture of width x height pixels (pixelBytes 1 for grey, 3 for RGB, 4 for RGBX, the
// fourth byte ignored) into the 2D texture bound, taking its rows from nextRows a band at a time;
// afterLastRow runs once every row is read. Every mipmap level when asked, for a picture whose
// sides are powers of two (makesOwnMipmaps).
void uploadInBands(int width, int height, int pixelBytes, bool mipmaps, const RowSource &nextRows,
                   const std::function<void()> &afterLastRow);

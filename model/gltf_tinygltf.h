// tinygltf (Debian's libtinygltf-dev, MIT) as the model library compiles it: its JSON and glb
// parsing only. Images are decoded by the library's own decoders and files are opened by the
// library's own callbacks, so stb_image and tinygltf's file functions are left out. Its namespace
// is renamed so that a program may also link Debian's compiled tinygltf without a clash.
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_FS
#define tinygltf fortress_tinygltf
#include <tiny_gltf.h>

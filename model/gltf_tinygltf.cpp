// The one compiled copy of tinygltf in the model library (see gltf_tinygltf.h).
#define TINYGLTF_IMPLEMENTATION
// Its writer still uses file streams when its own file functions are left out.
#include <fstream>

#include "model/gltf_tinygltf.h"

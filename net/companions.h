// The files a model names beside itself, which a joiner needs to see the model as the host does:
// an OBJ's material libraries and the textures they name, a .gltf's buffer and image files.
#pragma once

#include <string>
#include <vector>

// The companions of the model at modelPath: names that pass isCompanionName, of regular files in
// the model's folder, each once, in the order the files name them. A name with a folder in it,
// a data: URI or a file that is not there is left out (the model then lacks it on a joiner, as
// it would on any machine without it).
std::vector<std::string> companionNames(const std::string &modelPath);

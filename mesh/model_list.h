// The list of mesh bodies the frame draws every frame, each model where its actor stands.
#pragma once

#include <vector>

#include "mesh/mesh.h"

extern std::vector<Mesh> gModels;

// Draws the body's model at its actor's pose, or mesh by mesh at the sub-mesh actors' poses
// when it has them. Leaves GL_TEXTURE_2D off.
void drawModel(Mesh entry);

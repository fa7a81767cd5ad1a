// Turning a model whose file stands another axis up so that it stands with +y up, as the game,
// modelview and every OBJ they were made for have it.
#pragma once

#include "model/model.h"

// Turns every vertex and normal of model so that axis ('x', 'y' or 'z', the file's axis that
// points up) becomes +y: a proper rotation, never a mirror, so faces keep their winding and
// normals still point out. 'z' turns (x, y, z) into (x, z, -y); 'x' turns it into (-y, x, z);
// 'y' changes nothing. False, the model untouched, for any other letter or a null model.
bool turnUpAxis(OBJ *model, char axis);

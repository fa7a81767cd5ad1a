// Flat shadows: an actor's solid shapes drawn again, squashed onto the ground plane y = 0 as if
// lit from straight above, unlit and in one dark colour.
#pragma once

#include "physics/nx/NxPhysics.h"

// Column-major; its zero second column sends every world y to 0.
extern const float gShadowMatrix[16];

void drawFlatShadow(NxActor *actor);

// Flat shadows: an actor's solid shapes drawn again, squashed onto the ground plane y = 0 as if
// lit from straight above, unlit and in one dark colour.
#pragma once

#include "physics/nx/NxPhysics.h"
#include "render/occlusion.h"

// Column-major; its zero second column sends every world y to 0.
extern const float gShadowMatrix[16];

// The shadows of every solid shape of the actor whose origin is on or above the ground.
void drawFlatShadow(NxActor *actor);

// The same shadows, without those that lie wholly outside the view volume or wholly behind a
// static box or a large sphere; when none is left the actor's shadow costs no GL call at all.
void drawFlatShadow(NxActor *actor, const PassVisibility &visibility, SkippedDrawing &skipped);

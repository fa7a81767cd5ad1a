// Draws every actor of the scene, shape by shape, in the colour of its motion state, with its
// flat shadow, plus the ground square and its line grid. The shapes themselves are drawn by
// render/primitives and render/meshes; this file only walks the scene and dispatches.
#pragma once

#include "physics/nx/NxPhysics.h"

extern const NxI32 gGridSize; ///< half-extent of the ground grid, world units

// Whether drawAllActors leaves out shapes and shadows that lie wholly outside the view volume.
// The picture is the same either way; off draws everything, as a reference to compare with.
extern bool gCullActors;

// The per-frame pass over every actor of gScene, with shadows and the ground grid. Expects the
// camera transform in the model-view matrix and lighting on; leaves lighting on, and leaves
// the current colour and normal as drawing every shape would.
void drawAllActors();
// The actor's shapes in its state colour; none for an actor drawn by its model.
void drawActorShapes(NxActor *actor);
void drawShapeByType(NxShape *shape);

void drawGroundGrid(int halfExtent);

// A body that shows its own model where its actor stands (a model from the command line) is
// marked: the actor pass leaves its shapes out, since the cooked hull around the model would
// cover it, and still draws its shadow. The mark is the actor's userData.
void markDrawnByModel(NxActor *actor);
bool isDrawnByModel(const NxActor *actor);
// Draws marked actors' shapes too (a viewer that shows the cooked shape behind the model).
extern bool gDrawModelShapes;

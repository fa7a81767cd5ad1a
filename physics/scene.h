// The one SDK object and the one scene of the game: the game's world creates them at start and
// releases them at exit; drawing, the actor factories and tests read them here.
#pragma once

#include "physics/nx/NxPhysics.h"

extern NxPhysicsSDK *gPhysicsSDK; ///< the SDK; null until initPhysics, and for good if creation failed
extern NxScene *gScene;           ///< the scene every part of the game creates actors in
extern const float gTimeStep;     ///< seconds simulated per tick (1/60)

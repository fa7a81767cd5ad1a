// The SDK and scene pointers, apart from the lifecycle code so that drawing and tests can
// use a scene of their own.
#include "physics/scene.h"

NxPhysicsSDK *gPhysicsSDK = nullptr;
NxScene *gScene = nullptr;
const float gTimeStep = 1.0f / 60.0f;

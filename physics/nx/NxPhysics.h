// Everything the game, the drawing and the mesh bodies use of the engine layer.
#pragma once

#include "physics/nx/NxFoundation.h"
#include "physics/nx/NxStream.h"
#include "physics/nx/NxMeshDesc.h"
#include "physics/nx/NxShapeDesc.h"
#include "physics/nx/NxShape.h"
#include "physics/nx/NxMaterial.h"
#include "physics/nx/NxActor.h"
#include "physics/nx/NxScene.h"
#include "physics/nx/NxPhysicsSDK.h"
#include "physics/nx/NxCooking.h"
#include "physics/nx/NxUtilLib.h"

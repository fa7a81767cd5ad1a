// Models from the command line on the battlefield: each becomes a mesh body in the scene and an
// entry of the model list, which the frame draws.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "model/model.h"

// Mass of a dynamic model body (kg); a static one has none.
const float MODEL_BODY_MASS = 10.0f;
// The longest side a model may be given by --size or --scale (world units): ten times as far as
// the enemies come from, and within what the world's single-precision bodies handle.
const float MODEL_MAX_LENGTH = 1000.0f;

// Before any window: reads the model the tolerant way, without textures, and cooks it in a
// scratch scene, with the library's console report held back. Empty when the model can become
// a body; otherwise one line that says why (a size or scale that makes it longer than
// MODEL_MAX_LENGTH among them). notice, when given, receives a line for the player
// when the model is shown smaller than asked for: a model longer than 30 units that neither
// --size nor --scale sizes.
std::string checkModel(const ModelPlacement &request, std::string *notice = nullptr);
// After initPhysics, with the window's GL context current: reads each model (textures too),
// sizes it as checkModel does and puts its body into gScene and gModels, drawn as its model. On a refusal, false with the reason in error; nothing
// of the refused model stays in the scene's model list.
bool addModels(const std::vector<ModelPlacement> &requests, std::string &error);
// The same bodies in gScene, with no window: the models are read without pictures and not kept
// for drawing.
bool addModelBodies(const std::vector<ModelPlacement> &requests, std::string &error);
// Where the k-th model without --at goes: on the ground, in front of the fortress and between
// the enemies' paths, which run straight from the spawn points to the middle. The model is
// given as read, before the body enlarges it.
NxVec3 defaultModelPosition(std::size_t k, const OBJ *model, bool isStatic);

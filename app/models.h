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
// when the model is shown another size than its own: a model longer than 30 units, or shorter
// than 0.5, that neither --size nor --scale sizes. The model is turned by its up axis first.
// A model received from a host (fromPeer) is read only within its own folder and under
// receivedModelLimits (model/read_limits.h); one of this machine's own as it always was.
std::string checkModel(const ModelPlacement &request, std::string *notice = nullptr);
// After initPhysics, with the window's GL context current: reads each model (textures too),
// sizes it as checkModel does and puts its body into gScene and gModels, drawn as its model. On a refusal, false with the reason in error; nothing
// of the refused model stays in the scene's model list. The models received from a host share
// the limits for received models: each is read under what those before it left of them.
bool addModels(const std::vector<ModelPlacement> &requests, std::string &error);
// The same bodies in gScene, with no window: the models are read without pictures and not kept
// for drawing.
bool addModelBodies(const std::vector<ModelPlacement> &requests, std::string &error);
// The player's view at the start of a game, which a model without --at lies wholly inside: the
// eye and view angles (game/state.h) and the frame's projection (app/frame.cpp) in a window of
// the game's own shape, 1024 x 768; a wider window shows more at the sides.
struct StartView {
    NxVec3 eye = NxVec3(0, 4.8f, 0); ///< world units
    float yaw = 0;                   ///< degrees, as Player::yaw
    float pitch = 375;               ///< degrees, positive looks down, as Player::pitch
    float fieldOfView = 60;          ///< degrees, vertical
    float widthOverHeight = 4.0f / 3.0f;      ///< width over height
    float nearPlane = 0.1f;          ///< world units
    float farPlane = 100;            ///< world units
};
// The start view of the game just begun: the player's eye and angles as resetGame left them.
StartView gameStartView();
// Where a point of the world shows in the view: x and y from -1 to 1 across the window (left to
// right, bottom to top), depth from -1 at the near plane to 1 at the far one, as OpenGL's
// normalised device coordinates; false for a point behind the eye.
bool projectPoint(const StartView &view, const NxVec3 &p, NxVec3 &shown);
// How far the frame's view must reach (world units, its far plane) for every model that the
// last addModels or addModelBodies placed without --at to show whole at the start: at least
// the frame's own 100 units.
float modelsViewDepth();
// Where the k-th model without --at goes: on the ground, in front of the fortress and between
// the enemies' paths, which run straight from the spawn points to the middle, and far enough
// out that its whole box lies inside the view's sides, top and bottom. The model is given
// sized, before the body enlarges it by half.
NxVec3 defaultModelPosition(std::size_t k, const OBJ *model, bool isStatic,
                            const StartView &view = StartView());

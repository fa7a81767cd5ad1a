#include "app/models.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "common/outside_file.h"
#include "game/state.h"
#include "mesh/mesh.h"
#include "mesh/model_list.h"
#include "model/obj.h"
#include "model/read_limits.h"
#include "model/up_axis.h"
#include "physics/scene.h"
#include "render/actors.h"

namespace {

const float kModelScale = 1.5f;         // the body enlarges its model by half
const float kDropHeight = 0.05f;        // world units above the ground for a dynamic body
const float kDefaultDistance = 20.0f;   // world units from the middle to the first model
const float kDefaultSpacing = 10.0f;    // farther out for each further pair of models
const float kPathGap = 22.5f;           // degrees between a model's bearing and the paths
const float kLargestEnemy = 3.0f;       // world units, the radius of the largest enemy
const float kPathMargin = 1.0f;         // world units between that enemy and a large model
const float kLongestUnasked = 30.0f;    // world units: the longest side a model gets unasked
const float kShortestUnasked = 0.5f;    // world units: the shortest longest side it gets unasked
// Of the view's half-width and half-height, the part a default place fills at most: the box's
// corners stay a little inside the window's edges.
const float kViewFill = 0.9f;
const float kDegrees = 3.1415927f / 180.0f; // radians per degree
const float kDepthRoom = 1.05f; // the far plane a little beyond the farthest corner

float gModelsViewDepth = StartView().farPlane; // world units; see modelsViewDepth

// While it lives, standard output goes nowhere and standard error into a scratch file, whose
// last line it can give back: the library and the cooker report on the console, and a check
// before the window says one line of its own.
class HeldBackOutput {
public:
    HeldBackOutput()
    {
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = dup(STDOUT_FILENO);
        savedErr = dup(STDERR_FILENO);
        int nothing = open("/dev/null", O_WRONLY);
        errors = std::tmpfile();
        if (nothing >= 0)
            dup2(nothing, STDOUT_FILENO);
        if (errors)
            dup2(fileno(errors), STDERR_FILENO);
        if (nothing >= 0)
            close(nothing);
    }
    ~HeldBackOutput()
    {
        restore();
        if (errors)
            std::fclose(errors);
    }
    HeldBackOutput(const HeldBackOutput &) = delete;
    HeldBackOutput &operator=(const HeldBackOutput &) = delete;

    // The last line written to standard error so far; empty when none.
    std::string lastError()
    {
        std::fflush(stderr);
        if (!errors || std::fseek(errors, 0, SEEK_SET) != 0)
            return std::string();
        std::string line, last;
        for (int c; (c = std::fgetc(errors)) != EOF;) {
            if (c == '\n') {
                if (!line.empty())
                    last = line;
                line.clear();
            } else {
                line += char(c);
            }
        }
        return line.empty() ? last : line;
    }

private:
    void restore()
    {
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        if (savedOut >= 0) {
            dup2(savedOut, STDOUT_FILENO);
            close(savedOut);
        }
        if (savedErr >= 0) {
            dup2(savedErr, STDERR_FILENO);
            close(savedErr);
        }
        savedOut = savedErr = -1;
    }

    int savedOut = -1, savedErr = -1;
    std::FILE *errors = nullptr;
};

// The limits request is read under: a model from a host within its own folder and what the
// game's models from the host before it left (received); one of this machine's own as always.
ReadLimits limitsFor(const ModelPlacement &request, const ReadLimits &received)
{
    if (!request.fromPeer)
        return ReadLimits();
    ReadLimits limits = received;
    limits.folder = receivedModelLimits(request.path).folder;
    return limits;
}

// The reader's own reason for its last refusal, or a plain word when it gave none.
std::string readerReason()
{
    const std::string reason = refusalReason();
    return reason.empty() ? std::string("the model reader refuses it") : reason;
}

void ignoreMaterials(const std::string &, const std::string &, bool) {}
TEX *noTexture(const std::string &, bool) { return nullptr; }

float lowestY(const OBJ *model)
{
    float lowest = 0;
    bool any = false;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices) {
            lowest = any ? std::min(lowest, v.y) : v.y;
            any = true;
        }
    return lowest;
}

// Largest distance of a vertex from the vertical axis through the model's origin.
float reachAroundY(const OBJ *model)
{
    float reach = 0;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices)
            reach = std::max(reach, std::sqrt(v.x * v.x + v.z * v.z));
    return reach;
}

// Longest side of the box around the model's vertices, in the model's own units.
float longestSide(const OBJ *model)
{
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices) {
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = any ? std::min(lo[k], p[k]) : p[k];
                hi[k] = any ? std::max(hi[k], p[k]) : p[k];
            }
            any = true;
        }
    return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

bool allVerticesCoincide(const OBJ *model)
{
    return !(longestSide(model) > 0);
}

// The line that tells the player a model is shown another length than its own.
std::string resizedNotice(const ModelPlacement &request, float wouldBe, float shown)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "model '%s' would be %g units long; it is shown %g units long "
                  "(--size L gives it another length)",
                  request.path.c_str(), double(wouldBe), double(shown));
    return text;
}

// World units per unit of the model: --size, --scale, or the body's own enlargement by half,
// unless that makes the model longer than kLongestUnasked or shorter than kShortestUnasked, a
// mere dot. Then notice says so.
float worldScale(const ModelPlacement &request, const OBJ *model, std::string *notice)
{
    const float longest = longestSide(model);
    if (request.size > 0 && longest > 0)
        return request.size / longest;
    if (request.scale > 0)
        return kModelScale * request.scale;
    const float usual = kModelScale * longest;
    const float shown = std::clamp(usual, kShortestUnasked, kLongestUnasked);
    if (shown == usual || !(longest > 0))
        return kModelScale;
    if (notice)
        *notice = resizedNotice(request, usual, shown);
    return shown / longest;
}

std::string numberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The model's longest side in the world, as worldScale sizes it; in double, so that a scale
// beyond a float's range still gives a number.
double worldLength(const ModelPlacement &request, const OBJ *model)
{
    const double longest = longestSide(model);
    if (request.size > 0 && longest > 0)
        return request.size;
    if (request.scale > 0)
        return double(kModelScale) * request.scale * longest;
    return std::clamp(double(kModelScale) * longest, double(kShortestUnasked),
                      double(kLongestUnasked));
}

// Scales the model so that the body, which enlarges it by half, ends up at its world size.
void sizeModel(const ModelPlacement &request, OBJ *model, std::string *notice)
{
    const float scale = worldScale(request, model, notice);
    if (scale != kModelScale)
        EscalaObjeto(model, scale / kModelScale);
}

NxVec3 positionOf(const ModelPlacement &request, std::size_t unplaced, const OBJ *model,
                  const StartView &view)
{
    return request.placed ? request.at
                          : defaultModelPosition(unplaced, model, request.isStatic, view);
}

// A point of the world in the eye's frame, as the camera transform turns it: yaw about y, then
// pitch about x. The eye looks along -z.
NxVec3 eyeFrame(const StartView &view, const NxVec3 &p, bool isDirection = false)
{
    const NxVec3 v = isDirection ? p : p - view.eye;
    const float cy = std::cos(view.yaw * kDegrees), sy = std::sin(view.yaw * kDegrees);
    const float cp = std::cos(view.pitch * kDegrees), sp = std::sin(view.pitch * kDegrees);
    const NxVec3 turned(cy * v.x + sy * v.z, v.y, -sy * v.x + cy * v.z);
    return NxVec3(turned.x, cp * turned.y - sp * turned.z, sp * turned.y + cp * turned.z);
}

// How far inside the view's sides, top, bottom and near plane a point of the eye's frame lies
// (negative outside): one number per boundary, each linear in the point.
void insideBy(const StartView &view, const NxVec3 &q, bool isDirection, float out[5])
{
    const float up = kViewFill * std::tan(view.fieldOfView * kDegrees / 2);
    const float across = up * view.widthOverHeight;
    out[0] = across * -q.z - q.x;
    out[1] = across * -q.z + q.x;
    out[2] = up * -q.z - q.y;
    out[3] = up * -q.z + q.y;
    out[4] = -q.z - (isDirection ? 0.0f : 2 * view.nearPlane);
}

std::string cannotUse(const ModelPlacement &request, const std::string &why)
{
    return "model '" + request.path + "' cannot become a body: " + why;
}

// The depth in the view of the farthest corner of the body's box, the body standing at position.
float farthestCorner(const StartView &view, const OBJ *model, const NxVec3 &position)
{
    VERT lo, hi;
    objectBounds(model, lo, hi);
    float depth = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const NxVec3 at(kModelScale * (corner & 1 ? hi.x : lo.x),
                        kModelScale * (corner & 2 ? hi.y : lo.y),
                        kModelScale * (corner & 4 ? hi.z : lo.z));
        depth = std::max(depth, -eyeFrame(view, position + at).z);
    }
    return depth;
}

} // namespace

float modelsViewDepth()
{
    return gModelsViewDepth;
}

StartView gameStartView()
{
    StartView view;
    const Player &shown = localPlayer();
    view.eye = NxVec3(shown.eye[0], shown.eye[1], shown.eye[2]);
    view.yaw = shown.yaw;
    view.pitch = shown.pitch;
    return view;
}

bool projectPoint(const StartView &view, const NxVec3 &p, NxVec3 &shown)
{
    const NxVec3 q = eyeFrame(view, p);
    if (!(q.z < 0))
        return false;
    const float f = 1 / std::tan(view.fieldOfView * kDegrees / 2);
    const float n = view.nearPlane, far = view.farPlane;
    shown = NxVec3(f / view.widthOverHeight * q.x / -q.z, f * q.y / -q.z,
                   ((far + n) / (n - far) * q.z + 2 * far * n / (n - far)) / -q.z);
    return true;
}

NxVec3 defaultModelPosition(std::size_t k, const OBJ *model, bool isStatic,
                            const StartView &view)
{
    // The player looks along -z at start; the paths run along the axes and the diagonals, so
    // bearings 22.5 degrees either side of -z keep clear of them. Pairs alternate sides and
    // step outward.
    // A large model goes out far enough for the largest enemy to pass it on either side.
    const float side = k % 2 == 0 ? 1.0f : -1.0f;
    const float reach = kModelScale * reachAroundY(model);
    const float bearing = side * kPathGap * 3.1415927f / 180.0f;
    const float clear = (reach + kLargestEnemy + kPathMargin) / std::sin(kPathGap * 3.1415927f / 180.0f);
    const float distance =
        std::max(kDefaultDistance + kDefaultSpacing * float(k / 2) + reach, clear);
    const float y = -kModelScale * lowestY(model) + (isStatic ? 0.0f : kDropHeight);

    // Further out along the bearing until every corner of the body's box lies inside the view:
    // each corner's depth inside each boundary grows linearly with the distance, so the least
    // distance each needs is one division.
    const NxVec3 along(std::sin(bearing), 0, -std::cos(bearing));
    float towards[5];
    insideBy(view, eyeFrame(view, along, true), true, towards);
    VERT lo, hi;
    objectBounds(model, lo, hi);
    float needed = distance;
    for (int corner = 0; corner < 8; ++corner) {
        const NxVec3 at(kModelScale * (corner & 1 ? hi.x : lo.x),
                        y + kModelScale * (corner & 2 ? hi.y : lo.y),
                        kModelScale * (corner & 4 ? hi.z : lo.z));
        float inside[5];
        insideBy(view, eyeFrame(view, at), false, inside);
        for (int b = 0; b < 5; ++b)
            if (inside[b] < 0 && towards[b] > 0)
                needed = std::max(needed, -inside[b] / towards[b]);
    }
    return NxVec3(needed * std::sin(bearing), y, -needed * std::cos(bearing));
}

std::string checkModel(const ModelPlacement &request, std::string *notice)
{
    const ReadLimits limits = limitsFor(request, receivedModelLimits(request.path));
    std::string bytes, unread;
    if (!readModelFile(limits, request.path, bytes, unread))
        return "cannot read model '" + request.path + "': " + unread;

    HeldBackOutput quiet;
    const Loaders noFiles = {ignoreMaterials, noTexture};
    OBJ *model =
        readObjectTolerant(bytes.data(), bytes.size(), request.path, false, noFiles, limits);
    if (!model)
        return "model '" + request.path + "' cannot be read: " + readerReason();
    turnUpAxis(model, request.upAxis);
    if (allVerticesCoincide(model)) {
        LiberaObjetos(model);
        return cannotUse(request, "its vertices all lie in one place");
    }
    const double length = worldLength(request, model);
    if (length > MODEL_MAX_LENGTH) {
        LiberaObjetos(model);
        const std::string asked =
            request.size > 0 ? "cannot be " + numberText(length) + " units long"
                             : "would be " + numberText(length) + " units long at --scale " +
                                   numberText(request.scale);
        return "model '" + request.path + "' " + asked + ": the world takes models up to " +
               numberText(MODEL_MAX_LENGTH) + " units long";
    }

    std::string why;
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxScene *scene = sdk ? sdk->createScene(NxSceneDesc()) : nullptr;
    if (!scene) {
        why = cannotUse(request, "no scene to try it in");
    } else {
        sizeModel(request, model, notice);
        const NxVec3 position = positionOf(request, 0, model, StartView());
        Mesh body(model, position, request.isStatic ? 0.0f : MODEL_BODY_MASS, !request.isStatic,
                  sdk, scene, HullSource::allVertices);
        if (body.isEmpty()) {
            std::string said = quiet.lastError();
            why = cannotUse(request, said.empty() ? std::string("it cooks to no shape") : said);
        }
    }
    if (sdk)
        NxReleasePhysicsSDK(sdk);
    LiberaObjetos(model);
    return why;
}

namespace {

// The model read the way checkModel reads it (no materials, no pictures): a body needs only its
// vertices.
OBJ *readModelShape(const std::string &path, const ReadLimits &limits, std::string &unread)
{
    std::string bytes;
    if (!readModelFile(limits, path, bytes, unread))
        return nullptr;
    const Loaders noFiles = {ignoreMaterials, noTexture};
    return readObjectTolerant(bytes.data(), bytes.size(), path, false, noFiles, limits);
}

template <typename Count>
void take(Count &limit, Count used)
{
    limit -= std::min(limit, used);
}

// What a game's models from the host leave of the limits for received models once model is
// read: its geometry, materials and pictures stay for the game, the rest bounds one reading.
void spendReceived(ReadLimits &left, const OBJ *model, std::size_t materialsBefore,
                   std::size_t texturesBefore)
{
    std::size_t vertices = 0, faces = 0, corners = 0;
    for (const MESH *mesh : model->meshes) {
        vertices += mesh->vertices.size();
        faces += mesh->faces.size();
        for (const FACE &face : mesh->faces)
            corners += std::size_t(face.n);
    }
    std::uint64_t pixels = 0;
    for (std::size_t t = texturesBefore; t < gTextures.size(); ++t)
        pixels += std::uint64_t(gTextures[t]->width) * std::uint64_t(gTextures[t]->height);
    take(left.maxVertices, vertices);
    take(left.maxFaces, faces);
    take(left.maxCorners, corners);
    take(left.maxMeshes, model->meshes.size());
    take(left.maxMaterials, std::size_t(gMaterials.size() - materialsBefore));
    take(left.maxImagePixels, pixels);
}

// Reads each model, sizes and places it, and puts its body into gScene; drawn keeps the model
// for the frame to draw (a GL context is current), otherwise the model is freed.
bool addModelsToScene(const std::vector<ModelPlacement> &requests, bool drawn, std::string &error)
{
    std::size_t unplaced = 0;
    const StartView view = gameStartView();
    gModelsViewDepth = view.farPlane;
    // With no window, the library's and the bodies' console lines are held back: the run's
    // output is its one line at the end.
    std::unique_ptr<HeldBackOutput> quiet(drawn ? nullptr : new HeldBackOutput);
    ReadLimits receivedLeft = receivedModelLimits(std::string());
    bool receivedBefore = false;
    for (const ModelPlacement &request : requests) {
        const ReadLimits limits = limitsFor(request, receivedLeft);
        const std::size_t materialsBefore = gMaterials.size(), texturesBefore = gTextures.size();
        std::string unread;
        OBJ *model = drawn ? loadObjectTolerant(request.path, true, limits)
                           : readModelShape(request.path, limits, unread);
        if (!model) {
            error = "model '" + request.path + "' cannot be read: " +
                    (unread.empty() ? readerReason() : unread);
            if (request.fromPeer && receivedBefore)
                error += " (read within what the host's earlier models left of the limits for "
                         "received models)";
            return false;
        }
        if (request.fromPeer) {
            spendReceived(receivedLeft, model, materialsBefore, texturesBefore);
            receivedBefore = true;
        }
        turnUpAxis(model, request.upAxis);
        sizeModel(request, model, nullptr);
        const NxVec3 position = positionOf(request, unplaced, model, view);
        if (!request.placed) {
            ++unplaced;
            gModelsViewDepth =
                std::max(gModelsViewDepth, kDepthRoom * farthestCorner(view, model, position));
        }
        Mesh body(model, position, request.isStatic ? 0.0f : MODEL_BODY_MASS, !request.isStatic,
                  gPhysicsSDK, gScene, HullSource::allVertices);
        if (body.isEmpty()) {
            LiberaObjetos(model);
            error = cannotUse(request, "the scene takes no actor for it");
            return false;
        }
        if (drawn) {
            markDrawnByModel(body.actor);
            gModels.push_back(body);
        } else {
            LiberaObjetos(model);
        }
    }
    return true;
}

} // namespace

bool addModels(const std::vector<ModelPlacement> &requests, std::string &error)
{
    return addModelsToScene(requests, true, error);
}

bool addModelBodies(const std::vector<ModelPlacement> &requests, std::string &error)
{
    return addModelsToScene(requests, false, error);
}

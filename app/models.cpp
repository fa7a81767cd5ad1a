#include "app/models.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

#include "mesh/mesh.h"
#include "model/model_list.h"
#include "model/obj.h"
#include "physics/world.h"

namespace {

const float kModelScale = 1.5f;         // the body enlarges its model by half
const float kDropHeight = 0.05f;        // world units above the ground for a dynamic body
const float kDefaultDistance = 20.0f;   // world units from the middle to the first model
const float kDefaultSpacing = 10.0f;    // farther out for each further pair of models
const float kPathGap = 22.5f;           // degrees between a model's bearing and the paths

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

NxVec3 positionOf(const ModelRequest &request, std::size_t unplaced, const OBJ *model)
{
    return request.placed ? request.at : defaultModelPosition(unplaced, model, request.isStatic);
}

std::string cannotUse(const ModelRequest &request, const std::string &why)
{
    return "model '" + request.path + "' cannot become a body: " + why;
}

} // namespace

NxVec3 defaultModelPosition(std::size_t k, const OBJ *model, bool isStatic)
{
    // The player looks along -z at start; the paths run along the axes and the diagonals, so
    // bearings 22.5 degrees either side of -z keep clear of them. Pairs alternate sides and
    // step outward.
    const float side = k % 2 == 0 ? 1.0f : -1.0f;
    const float reach = kModelScale * reachAroundY(model);
    const float distance = kDefaultDistance + kDefaultSpacing * float(k / 2) + reach;
    const float bearing = side * kPathGap * 3.1415927f / 180.0f;
    const float y = -kModelScale * lowestY(model) + (isStatic ? 0.0f : kDropHeight);
    return NxVec3(distance * std::sin(bearing), y, -distance * std::cos(bearing));
}

std::string checkModel(const ModelRequest &request)
{
    std::FILE *file = std::fopen(request.path.c_str(), "rb");
    if (!file)
        return "cannot read model '" + request.path + "': " + std::strerror(errno);
    std::fclose(file);
    std::string bytes;
    if (!LeArquivoInteiro(request.path, bytes))
        return "cannot read model '" + request.path + "': not a readable file";

    HeldBackOutput quiet;
    const Carregadores noFiles = {ignoreMaterials, noTexture};
    OBJ *model = LeObjetoTolerante(bytes.data(), bytes.size(), request.path, false, noFiles);
    if (!model)
        return "cannot read model '" + request.path +
               "': the model reader refuses it (modelview shows its report)";

    std::string why;
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxScene *scene = sdk ? sdk->createScene(NxSceneDesc()) : nullptr;
    if (!scene) {
        why = cannotUse(request, "no scene to try it in");
    } else {
        const NxVec3 position = positionOf(request, 0, model);
        Mesh body(model, position, request.isStatic ? 0.0f : MODEL_BODY_MASS, !request.isStatic,
                  sdk, scene);
        if (body.isEmpty() && !request.isStatic && body.hullPoints.empty()) {
            why = cannotUse(request, "its vertices all lie in one place");
        } else if (body.isEmpty()) {
            std::string said = quiet.lastError();
            why = cannotUse(request, said.empty() ? std::string("it cooks to no shape") : said);
        }
    }
    if (sdk)
        NxReleasePhysicsSDK(sdk);
    LiberaObjetos(model);
    return why;
}

bool addModels(const std::vector<ModelRequest> &requests, std::string &error)
{
    std::size_t unplaced = 0;
    for (const ModelRequest &request : requests) {
        OBJ *model = CarregaObjetoTolerante(request.path, true);
        if (!model) {
            error = "cannot read model '" + request.path + "'";
            return false;
        }
        const NxVec3 position = positionOf(request, unplaced, model);
        if (!request.placed)
            ++unplaced;
        Mesh body(model, position, request.isStatic ? 0.0f : MODEL_BODY_MASS, !request.isStatic,
                  gPhysicsSDK, gScene);
        if (body.isEmpty()) {
            LiberaObjetos(model);
            error = cannotUse(request, "the scene takes no actor for it");
            return false;
        }
        gModels.push_back(body);
    }
    return true;
}

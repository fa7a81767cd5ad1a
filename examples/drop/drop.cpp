// drop FILE.obj: reads a Wavefront model with the model library, cooks the convex hull of its
// vertices into a body with the engine layer, drops it from 5 units onto the ground (y = 0) and
// prints where it comes to rest. No window is needed: the model is read without its materials
// and textures, which only drawing uses.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/obj.h"
#include "physics/nx/NxPhysics.h"

namespace {

const float kStep = 1.0f / 60.0f; // s
const int kMostSteps = 60 * 60;   // a simulated minute

// Cooked bytes between the cooker and the engine, in memory.
class MemoryStream : public NxStream {
public:
    NxU8 readByte() const override { return read<NxU8>(); }
    NxU16 readWord() const override { return read<NxU16>(); }
    NxU32 readDword() const override { return read<NxU32>(); }
    NxF32 readFloat() const override { return read<NxF32>(); }
    NxF64 readDouble() const override { return read<NxF64>(); }
    void readBuffer(void *buffer, NxU32 size) const override
    {
        if (size > bytes.size() - position) {
            failed = true;
            return;
        }
        std::copy(bytes.begin() + long(position), bytes.begin() + long(position + size),
                  static_cast<unsigned char *>(buffer));
        position += size;
    }
    NxStream &storeByte(NxU8 b) override { return store(b); }
    NxStream &storeWord(NxU16 w) override { return store(w); }
    NxStream &storeDword(NxU32 d) override { return store(d); }
    NxStream &storeFloat(NxF32 f) override { return store(f); }
    NxStream &storeDouble(NxF64 f) override { return store(f); }
    NxStream &storeBuffer(const void *buffer, NxU32 size) override
    {
        const unsigned char *p = static_cast<const unsigned char *>(buffer);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    bool readOk() const override { return !failed; }

private:
    template <typename T> T read() const
    {
        T value{};
        readBuffer(&value, sizeof value);
        return value;
    }
    template <typename T> NxStream &store(T value) { return storeBuffer(&value, sizeof value); }

    std::vector<unsigned char> bytes;
    mutable std::size_t position = 0;
    mutable bool failed = false;
};

void noMaterials(const std::string &, const std::string &, bool) {}
TEX *noTexture(const std::string &, bool) { return nullptr; }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drop FILE.obj\n");
        return 2;
    }
    const std::string path = argv[1];

    // The library reports what it reads on standard output; this program prints only its result.
    setReportStream(nullptr);
    std::string text;
    OBJ *model = nullptr;
    if (readWholeFile(path, text))
        model = readObjectTolerant(text.data(), text.size(), path, false, {noMaterials, noTexture});
    if (!model) {
        std::fprintf(stderr, "drop: model '%s' cannot be read: %s\n", path.c_str(),
                     refusalReason().empty() ? "cannot open the file" : refusalReason().c_str());
        return 1;
    }
    std::vector<float> points; // x, y, z of every vertex, in the model's units
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices)
            points.insert(points.end(), {v.x, v.y, v.z});

    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    if (!sdk) {
        std::fprintf(stderr, "drop: the physics engine did not start\n");
        return 1;
    }
    NxSceneDesc sceneDesc;
    sceneDesc.gravity = NxVec3(0, -9.81f, 0);
    NxScene *scene = sdk->createScene(sceneDesc);

    NxPlaneShapeDesc ground; // y = 0
    NxActorDesc groundDesc;
    groundDesc.shapes.push_back(&ground);
    scene->createActor(groundDesc);

    NxConvexMeshDesc hull;
    hull.numVertices = NxU32(points.size() / 3);
    hull.pointStrideBytes = 3 * sizeof(float);
    hull.points = points.data();
    hull.flags = NX_CF_COMPUTE_CONVEX;
    MemoryStream cooked;
    NxInitCooking();
    const bool cookedOk = NxCookConvexMesh(hull, cooked); // says why on standard error
    NxCloseCooking();
    NxConvexShapeDesc shape;
    if (cookedOk)
        shape.meshData = sdk->createConvexMesh(cooked);
    if (!shape.meshData) {
        std::fprintf(stderr, "drop: model '%s' cannot become a body\n", path.c_str());
        NxReleasePhysicsSDK(sdk);
        return 1;
    }
    NxBodyDesc body;
    NxActorDesc actorDesc;
    actorDesc.shapes.push_back(&shape);
    actorDesc.body = &body;
    actorDesc.density = 1;
    actorDesc.globalPose.t = NxVec3(0, 5, 0);
    NxActor *actor = scene->createActor(actorDesc);
    if (!actor) {
        std::fprintf(stderr, "drop: the scene refused the body of '%s'\n", path.c_str());
        NxReleasePhysicsSDK(sdk);
        return 1;
    }

    int steps = 0;
    while (steps < kMostSteps && !actor->isSleeping()) {
        scene->simulate(kStep);
        scene->flushStream();
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        ++steps;
    }
    const NxVec3 at = actor->getGlobalPosition();
    std::printf("%s rests at %.3f %.3f %.3f after %.2f s\n", path.c_str(), at.x, at.y, at.z,
                steps * kStep);
    NxReleasePhysicsSDK(sdk);
    // The model belongs to the library's registry (gObjects): LiberaObjetos frees it and takes it
    // off, never delete. Left registered, it would be freed when the program ends.
    LiberaObjetos(model);
    return 0;
}

// Cost of one 1/60 s step of a world through the engine layer, against two Bullet worlds holding
// the same bodies, all three stepped in the same run, one step of each in turn:
// - the same configuration: the world the layer builds (the same substeps, sleeping rules and
//   sleeping bodies set aside), without the layer around it. Against it the ratio is what the
//   layer adds: materials per shape, start-of-touch tracking for the flagged groups, its actors.
// - stock Bullet: a plain btDiscreteDynamicsWorld with the same bodies and substeps. Against it
//   the ratio is what the layer's world saves, or costs.
// Two scenes: the falling ring, spheres pushed toward the middle as a wave's enemies are, all
// awake; and a resting pile of spheres held by four walls, all asleep once settled.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "physics/nx/NxPhysics.h"
#include "physics/nx/NxWorld.h"

namespace {

const float kPush = 20;               // the first wave's push strength
const float kMass = 5;                // kg, every sphere
const float kStep = 1.0f / 60.0f;     // s
const float kSubStep = 1.0f / 240.0f; // s
const NxActorGroup kWallGroup = 1, kSphereGroup = 2, kShotGroup = 3;

struct Sphere {
    NxVec3 position;
    float radius; ///< world units
};

struct Box {
    NxVec3 position, halfExtents; ///< world units
};

struct SceneSetup {
    const char *name;
    std::vector<Sphere> spheres;
    std::vector<Box> walls; ///< static, in the fortress's group
    bool push;              ///< each sphere pushed toward the middle at the start
    int settleSteps;        ///< untimed steps first, at most, until every sphere sleeps
    int steps;              ///< timed steps
    int batch;              ///< steps in a row per timed sample
};

// N spheres of radius 1, 2 or 3 on a ring 30 to 100 units out, stacked in layers where the
// ring is full, so that no two overlap at the start; the fortress's box in the middle.
SceneSetup fallingRing(int n, int steps)
{
    SceneSetup setup{"ring", {}, {{NxVec3(0, 0, 0), NxVec3(5, 3, 5)}}, true, 0, steps, 1};
    std::mt19937 random(1234);
    const float spacing = 7;
    for (int layer = 0; int(setup.spheres.size()) < n; ++layer)
        for (float x = -100; x <= 100 && int(setup.spheres.size()) < n; x += spacing)
            for (float z = -100; z <= 100 && int(setup.spheres.size()) < n; z += spacing) {
                float d = std::sqrt(x * x + z * z);
                if (d < 30 || d > 100)
                    continue;
                float r = float(random() % 3 + 1);
                setup.spheres.push_back({NxVec3(x, 3 + spacing * layer, z), r});
            }
    return setup;
}

// N spheres of radius 1 stacked as cannonballs are: a square layer 30 to a side on the ground,
// each layer above one shorter and resting in the hollows of the one below, held at the foot by
// four walls that touch the bottom layer's outer spheres. Its steps take microseconds: a timed
// sample is fifty steps in a row, so that it measures the step rather than the caches that the
// other worlds' steps (and the machine's other work) left cold.
SceneSetup restingPile(int n, int steps)
{
    const int side = 30;
    SceneSetup setup{"pile", {}, {}, false, 900, steps, 50};
    for (int layer = 0; int(setup.spheres.size()) < n && layer < side; ++layer) {
        const int count = side - layer;
        const float y = 1 + float(layer) * std::sqrt(2.0f);
        for (int i = 0; i < count && int(setup.spheres.size()) < n; ++i)
            for (int k = 0; k < count && int(setup.spheres.size()) < n; ++k)
                setup.spheres.push_back({NxVec3(float(2 * i - (count - 1)), y, float(2 * k - (count - 1))), 1});
    }
    const float wall = float(side) + 0.5f, length = float(side) + 1;
    setup.walls = {{NxVec3(wall, 1.5f, 0), NxVec3(0.5f, 1.5f, length)},
                  {NxVec3(-wall, 1.5f, 0), NxVec3(0.5f, 1.5f, length)},
                  {NxVec3(0, 1.5f, wall), NxVec3(length, 1.5f, 0.5f)},
                  {NxVec3(0, 1.5f, -wall), NxVec3(length, 1.5f, 0.5f)}};
    return setup;
}

NxVec3 pushOf(const Sphere &s) { return NxVec3(-s.position.x * kPush, 0, -s.position.z * kPush); }

// Restitution and friction: material 0 (ground, walls) and material 2 (the spheres), as the game
// sets them.
const float kGroundRestitution = 0.1f, kGroundFriction = 0.1f;
const float kSphereRestitution = 0.5f, kSphereFriction = 0.8f;

class World {
public:
    virtual ~World() = default;
    virtual void step() = 0;
    virtual int asleep() const = 0;
    virtual long reports() const { return -1; }
};

// Counts the reported pairs as the game's report would receive them.
struct CountingReport : NxUserContactReport {
    long pairs = 0;
    void onContactNotify(NxContactPair &, NxU32) override { ++pairs; }
};

class LayerWorld : public World {
public:
    explicit LayerWorld(const SceneSetup &setup)
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
        NxSceneDesc sceneDesc;
        sceneDesc.gravity = NxVec3(0, -9.8f, 0);
        scene = sdk->createScene(sceneDesc);
        scene->setTiming(kSubStep, 4, NX_TIMESTEP_FIXED);
        const NxMaterialIndex indices[] = {0, 2};
        const float restitution[] = {kGroundRestitution, kSphereRestitution};
        const float friction[] = {kGroundFriction, kSphereFriction};
        for (int i = 0; i < 2; ++i) {
            NxMaterial *m = scene->getMaterialFromIndex(indices[i]);
            m->setRestitution(restitution[i]);
            m->setStaticFriction(friction[i]);
            m->setDynamicFriction(friction[i]);
        }
        scene->setUserContactReport(&report);
        scene->setActorGroupPairFlags(kWallGroup, kSphereGroup, NX_NOTIFY_ON_START_TOUCH);
        scene->setActorGroupPairFlags(kShotGroup, kSphereGroup, NX_NOTIFY_ON_START_TOUCH);

        NxPlaneShapeDesc plane;
        NxActorDesc groundDesc;
        groundDesc.shapes.push_back(&plane);
        scene->createActor(groundDesc);
        for (const Box &w : setup.walls) {
            NxBoxShapeDesc box;
            box.dimensions = w.halfExtents;
            NxActorDesc desc;
            desc.shapes.push_back(&box);
            desc.globalPose.t = w.position;
            desc.group = kWallGroup;
            scene->createActor(desc);
        }
        for (const Sphere &s : setup.spheres) {
            NxSphereShapeDesc sphere;
            sphere.radius = s.radius;
            sphere.materialIndex = 2;
            NxBodyDesc body;
            NxActorDesc desc;
            desc.shapes.push_back(&sphere);
            desc.body = &body;
            desc.density = NxGetUtilLib()->NxComputeSphereDensity(s.radius, kMass);
            desc.globalPose.t = s.position;
            desc.group = kSphereGroup;
            NxActor *actor = scene->createActor(desc);
            if (setup.push)
                actor->addForce(pushOf(s), NX_FORCE, true);
        }
    }
    ~LayerWorld() override { NxReleasePhysicsSDK(sdk); }

    void step() override
    {
        scene->simulate(kStep);
        scene->flushStream();
        while (!scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
        }
    }
    int asleep() const override
    {
        int count = 0;
        for (NxU32 i = 0; i < scene->getNbActors(); ++i)
            count += scene->getActors()[i]->isSleeping() ? 1 : 0;
        return count;
    }
    long reports() const override { return report.pairs; }

private:
    NxPhysicsSDK *sdk = nullptr;
    NxScene *scene = nullptr;
    CountingReport report;
};

// The same combination of materials the layer uses, the average of the two bodies' values, for
// the bare worlds' bodies (which carry no actor); the layer's own bodies go to its callback.
ContactAddedCallback gLayerMaterials = nullptr;

bool combineMaterials(btManifoldPoint &point, const btCollisionObjectWrapper *w0, int p0, int i0,
                      const btCollisionObjectWrapper *w1, int p1, int i1)
{
    const btCollisionObject *a = w0->getCollisionObject(), *b = w1->getCollisionObject();
    if (a->getUserPointer())
        return gLayerMaterials(point, w0, p0, i0, w1, p1, i1);
    point.m_combinedFriction = (a->getFriction() + b->getFriction()) * 0.5f;
    point.m_combinedRestitution = (a->getRestitution() + b->getRestitution()) * 0.5f;
    return true;
}

// A Bullet world of the given kind holding the scene's bodies, each set up as the layer sets up
// its actors' bodies.
template <class DynamicsWorld>
class BareWorld : public World {
public:
    explicit BareWorld(const SceneSetup &setup)
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        world.setGravity(btVector3(0, -9.8f, 0));
        add(new btStaticPlaneShape(btVector3(0, 1, 0), 0), 0, NxVec3(0, 0, 0), kGroundRestitution, kGroundFriction);
        for (const Box &w : setup.walls)
            add(new btBoxShape(btVector3(w.halfExtents.x, w.halfExtents.y, w.halfExtents.z)), 0, w.position,
                kGroundRestitution, kGroundFriction);
        for (const Sphere &s : setup.spheres) {
            btRigidBody *body = add(new btSphereShape(s.radius), kMass, s.position, kSphereRestitution, kSphereFriction);
            if (setup.push) {
                const NxVec3 f = pushOf(s);
                body->applyCentralForce(btVector3(f.x, f.y, f.z));
            }
        }
    }
    ~BareWorld() override
    {
        for (auto &b : bodies)
            world.removeRigidBody(b.get());
    }

    void step() override { world.stepSimulation(kStep, 4, kSubStep); }
    int asleep() const override
    {
        int count = 0;
        for (const auto &b : bodies)
            count += b->getActivationState() == ISLAND_SLEEPING && !b->isStaticObject() ? 1 : 0;
        return count;
    }

private:
    btRigidBody *add(btCollisionShape *shape, float mass, const NxVec3 &at, float restitution, float friction)
    {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
        bodies.emplace_back(new btRigidBody(info));
        btRigidBody *b = bodies.back().get();
        b->setRestitution(restitution);
        b->setFriction(friction);
        b->setContactProcessingThreshold(0);
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        b->setDamping(0, 0.05f);
        b->setSleepingThresholds(0.8f, 1.0f);
        world.addRigidBody(b);
        return b;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Result {
    double ms[3]; ///< median ms per step: layer, same configuration, stock
    int asleep[3];
    long reports;
};

// Steps the three worlds one step each in turn, so that the machine's changes of pace fall on all
// three alike. The layer and the same configuration swap places every round, so that each follows
// the stock world's step (which leaves the caches cold) as often as the other does.
Result measure(const SceneSetup &setup)
{
    std::unique_ptr<World> worlds[3];
    worlds[0].reset(new LayerWorld(setup));
    if (!gLayerMaterials)
        gLayerMaterials = gContactAddedCallback;
    worlds[1].reset(new BareWorld<nx::World>(setup));
    worlds[2].reset(new BareWorld<btDiscreteDynamicsWorld>(setup));
    gContactAddedCallback = combineMaterials;
    const int spheres = int(setup.spheres.size());
    for (int i = 0; i < setup.settleSteps; ++i) {
        bool settled = true;
        for (auto &w : worlds) {
            w->step();
            settled = settled && w->asleep() == spheres;
        }
        if (settled)
            break;
    }
    std::vector<double> ms[3];
    for (int i = 0; i < setup.steps / setup.batch; ++i)
        for (int k = 0; k < 3; ++k) {
            const int w = k == 2 ? 2 : (i + k) % 2;
            const auto t0 = std::chrono::steady_clock::now();
            for (int b = 0; b < setup.batch; ++b)
                worlds[w]->step();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            ms[w].push_back(took.count() / setup.batch);
        }
    Result r{};
    for (int w = 0; w < 3; ++w) {
        r.ms[w] = median(ms[w]);
        r.asleep[w] = worlds[w]->asleep();
    }
    r.reports = worlds[0]->reports();
    return r;
}

} // namespace

// bench_physics [ring | pile]: both scenes, or one.
int main(int argc, char **argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    const SceneSetup scenes[] = {fallingRing(100, 1200), fallingRing(1000, 300), fallingRing(4000, 120),
                                restingPile(4000, 1000)};
    double worst = 0, pileAgainstStock = 0;
    std::printf("median ms per 1/60 s step, the three worlds stepped in turn; asleep at the end: layer / same / "
                "stock\n");
    std::printf("%-5s %5s %6s %10s %10s %10s %7s %9s %17s %8s\n", "scene", "N", "steps", "layer", "same", "stock",
                "ratio", "vs stock", "asleep", "reports");
    for (const SceneSetup &setup : scenes) {
        if (!only.empty() && only != setup.name)
            continue;
        const Result r = measure(setup);
        const double ratio = r.ms[0] / r.ms[1], againstStock = r.ms[0] / r.ms[2];
        worst = std::max(worst, ratio);
        if (setup.settleSteps > 0)
            pileAgainstStock = std::max(pileAgainstStock, againstStock);
        char asleep[32];
        std::snprintf(asleep, sizeof asleep, "%d/%d/%d", r.asleep[0], r.asleep[1], r.asleep[2]);
        std::printf("%-5s %5zu %6d %10.5f %10.5f %10.5f %7.3f %9.3f %17s %8ld\n", setup.name, setup.spheres.size(),
                    setup.steps, r.ms[0], r.ms[1], r.ms[2], ratio, againstStock, asleep, r.reports);
        std::fflush(stdout);
    }
    std::printf("goals: worst ratio <= 1.10 (against the same configuration); pile against stock <= 0.5\n");
    if (pileAgainstStock > 0)
        std::printf("pile ratio against stock %.4f\n", pileAgainstStock);
    std::printf("worst ratio %.3f\n", worst);
    return 0;
}

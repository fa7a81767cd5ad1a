// Cost of one 1/60 s step of the game's world through the engine layer, against a bare Bullet
// world with the same bodies, sub-steps and contact settings, in the same run. The layer adds
// materials per shape, start-of-touch tracking for the flagged groups and its bookkeeping.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "physics/nx/NxPhysics.h"

namespace {

struct Body {
    NxVec3 position;
    float radius;
};

// N spheres of radius 1, 2 or 3 on a ring 30 to 100 units out, stacked in layers where the
// ring is full, so that no two overlap at the start.
std::vector<Body> ringOfSpheres(int n)
{
    std::vector<Body> bodies;
    std::mt19937 random(1234);
    const float spacing = 7;
    for (int layer = 0; int(bodies.size()) < n; ++layer)
        for (float x = -100; x <= 100 && int(bodies.size()) < n; x += spacing)
            for (float z = -100; z <= 100 && int(bodies.size()) < n; z += spacing) {
                float d = std::sqrt(x * x + z * z);
                if (d < 30 || d > 100)
                    continue;
                float r = float(random() % 3 + 1);
                bodies.push_back({NxVec3(x, 3 + spacing * layer, z), r});
            }
    return bodies;
}

const float kPush = 20; // the first wave's push strength
const float kMass = 5;  // kg

struct CountingReport : NxUserContactReport {
    long pairs = 0;
    void onContactNotify(NxContactPair &, NxU32) override { ++pairs; }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Step>
std::vector<double> timeSteps(int steps, Step step)
{
    std::vector<double> ms;
    for (int i = 0; i < steps; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return ms;
}

std::vector<double> runLayer(const std::vector<Body> &bodies, int steps, long &reported)
{
    NxPhysicsSDK *sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxSceneDesc sceneDesc;
    sceneDesc.gravity = NxVec3(0, -9.8f, 0);
    NxScene *scene = sdk->createScene(sceneDesc);
    scene->setTiming(1.0f / 240.0f, 4, NX_TIMESTEP_FIXED);
    const float restitution[] = {0.1f, 0.5f, 0.5f}, friction[] = {0.1f, 0.6f, 0.8f};
    for (NxMaterialIndex i = 0; i < 3; ++i) {
        NxMaterial *m = scene->getMaterialFromIndex(i);
        m->setRestitution(restitution[i]);
        m->setStaticFriction(friction[i]);
        m->setDynamicFriction(friction[i]);
    }
    CountingReport report;
    scene->setUserContactReport(&report);
    scene->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH);
    scene->setActorGroupPairFlags(3, 2, NX_NOTIFY_ON_START_TOUCH);

    NxPlaneShapeDesc plane;
    NxActorDesc groundDesc;
    groundDesc.shapes.push_back(&plane);
    scene->createActor(groundDesc);
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(5, 3, 5);
    NxActorDesc fortressDesc;
    fortressDesc.shapes.push_back(&box);
    scene->createActor(fortressDesc)->setGroup(1);

    for (const Body &b : bodies) {
        NxSphereShapeDesc sphere;
        sphere.radius = b.radius;
        sphere.materialIndex = 2;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.push_back(&sphere);
        desc.body = &body;
        desc.density = NxGetUtilLib()->NxComputeSphereDensity(b.radius, kMass);
        desc.globalPose.t = b.position;
        NxActor *actor = scene->createActor(desc);
        actor->setGroup(2);
        NxVec3 toCentre(-b.position.x * kPush, 0, -b.position.z * kPush);
        actor->addForce(toCentre, NX_FORCE, true);
    }
    auto ms = timeSteps(steps, [&] {
        scene->simulate(1.0f / 60.0f);
        scene->flushStream();
        while (!scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
        }
    });
    reported = report.pairs;
    NxReleasePhysicsSDK(sdk);
    return ms;
}

// The same combination of materials the layer uses: the average of the two bodies' values.
bool averageMaterials(btManifoldPoint &point, const btCollisionObjectWrapper *w0, int, int,
                      const btCollisionObjectWrapper *w1, int, int)
{
    const btCollisionObject *a = w0->getCollisionObject(), *b = w1->getCollisionObject();
    point.m_combinedFriction = (a->getFriction() + b->getFriction()) * 0.5f;
    point.m_combinedRestitution = (a->getRestitution() + b->getRestitution()) * 0.5f;
    return true;
}

std::vector<double> runBare(const std::vector<Body> &bodies, int steps)
{
    gContactAddedCallback = averageMaterials;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.8f, 0));
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> rigid;
    auto add = [&](btCollisionShape *shape, float mass, const btVector3 &at, float e, float mu) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        rigid.emplace_back(new btRigidBody(info));
        btRigidBody *b = rigid.back().get();
        b->setRestitution(e);
        b->setFriction(mu);
        b->setContactProcessingThreshold(0);
        b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        b->setDamping(0, 0.05f);
        b->setSleepingThresholds(0.8f, 1.0f);
        world.addRigidBody(b);
        return b;
    };
    add(new btStaticPlaneShape(btVector3(0, 1, 0), 0), 0, btVector3(0, 0, 0), 0.1f, 0.1f);
    add(new btBoxShape(btVector3(5, 3, 5)), 0, btVector3(0, 0, 0), 0.1f, 0.1f);
    for (const Body &b : bodies) {
        btRigidBody *body = add(new btSphereShape(b.radius), kMass,
                                btVector3(b.position.x, b.position.y, b.position.z), 0.5f, 0.8f);
        body->applyCentralForce(btVector3(-b.position.x * kPush, 0, -b.position.z * kPush));
    }
    auto ms = timeSteps(steps, [&] { world.stepSimulation(1.0f / 60.0f, 4, 1.0f / 240.0f); });
    for (auto &b : rigid)
        world.removeRigidBody(b.get());
    return ms;
}

} // namespace

int main()
{
    struct Run { int n, steps; };
    const Run runs[] = {{100, 1200}, {1000, 300}, {4000, 120}};
    double worst = 0;
    std::printf("%6s %8s %14s %14s %8s %10s\n", "N", "steps", "layer ms/step", "bare ms/step", "ratio",
                "reports");
    for (const Run &run : runs) {
        std::vector<Body> bodies = ringOfSpheres(run.n);
        long reported = 0;
        // Bare first, then the layer, then bare again: the median of the two bare runs
        // evens out the machine warming up.
        double bare1 = median(runBare(bodies, run.steps));
        double layer = median(runLayer(bodies, run.steps, reported));
        double bare2 = median(runBare(bodies, run.steps));
        double bare = std::min(bare1, bare2);
        double ratio = layer / bare;
        worst = std::max(worst, ratio);
        std::printf("%6d %8d %14.3f %14.3f %8.3f %10ld\n", run.n, run.steps, layer, bare, ratio, reported);
    }
    std::printf("goal: worst ratio <= 1.10\n");
    std::printf("worst ratio %.3f\n", worst);
    return 0;
}

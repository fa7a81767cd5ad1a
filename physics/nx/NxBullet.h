// Inside the layer: the Bullet-backed classes behind NxPhysicsSDK, NxScene, NxActor, NxShape
// and NxMaterial. Nothing outside physics/nx includes this header.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "physics/nx/NxMeshes.h"
#include "physics/nx/NxPhysicsSDK.h"
#include "physics/nx/NxWorld.h"

namespace nx {

// Maps the Nx interfaces onto Bullet objects and keeps beside them the state Bullet has no place
// for. The SDK object owns scenes and meshes; a scene owns its world and the Bullet parts under
// it, and an actor owns its rigid body and compound shape. Pose and velocity getters read straight
// from the body, so there is no second copy to keep in step. During a step, touching pairs are
// tracked after the sub-steps and gathered for the user's contact report; an actor released inside
// that callback is only marked and is destroyed afterwards.
class Scene;
class Actor;

// Components pass through unchanged: both sides share the same axes and units, so no scale or
// handedness fix belongs here.
inline btVector3 toBt(const NxVec3 &v) { return btVector3(v.x, v.y, v.z); }
inline NxVec3 toNx(const btVector3 &v) { return NxVec3(v.x(), v.y(), v.z()); }
btTransform toBt(const NxMat34 &pose);
NxMat34 toNx(const btTransform &transform);

class Material : public NxMaterial {
public:
    explicit Material(NxMaterialIndex i) : index(i) {}
    NxMaterialIndex getMaterialIndex() override { return index; }
    void setRestitution(NxReal r) override { restitution = r; }
    NxReal getRestitution() const override { return restitution; }
    void setStaticFriction(NxReal f) override { staticFriction = f; }
    NxReal getStaticFriction() const override { return staticFriction; }
    void setDynamicFriction(NxReal f) override { dynamicFriction = f; }
    NxReal getDynamicFriction() const override { return dynamicFriction; }

    NxMaterialIndex index;
    NxReal restitution = 0;
    NxReal staticFriction = 0.5f;
    NxReal dynamicFriction = 0.5f;
};

/// What every shape kind shares; the collision geometry lives in `collision` (null for wheels).
class ShapeCore {
public:
    ShapeCore(Actor &owner, const NxShapeDesc &desc);
    virtual ~ShapeCore() = default;

    Actor &actor;
    NxMat34 localPose;
    NxMaterialIndex material;
    NxCollisionGroup group;
    std::string name;
    // Bullet's compounds and bodies keep raw pointers to their shapes and never delete them, so
    // this owner must outlive any Bullet object that still refers to the geometry.
    std::unique_ptr<btCollisionShape> collision;
};

// Creates the layer's shape for a valid descriptor; the caller owns it.
NxShape *createShape(Actor &owner, const NxShapeDesc &desc);
ShapeCore &coreOf(NxShape &shape);
// Ends the ownership createShape hands out. Actor::shapes holds raw pointers, so clearing that
// vector alone frees nothing.
void destroyShape(NxShape *shape);

class Actor : public NxActor {
public:
    Actor(Scene &scene, const NxActorDesc &desc, NxU32 serial);
    ~Actor() override;

    NxScene &getScene() const override;
    // A null name is stored as an empty string, so getName never returns null. The pointer getName
    // gives is good only until the next setName or the actor's end.
    void setName(const char *n) override { name = n ? n : ""; }
    const char *getName() const override { return name.c_str(); }
    void setGroup(NxActorGroup g) override { group = g; }
    NxActorGroup getGroup() const override { return group; }

    // The body's transform is returned without an offset, so the actor's frame is the body's
    // frame, whose origin Bullet treats as the centre of mass.
    NxMat34 getGlobalPose() const override { return toNx(body->getWorldTransform()); }
    NxVec3 getGlobalPosition() const override { return toNx(body->getWorldTransform().getOrigin()); }
    NxMat33 getGlobalOrientation() const override { return getGlobalPose().M; }
    NxQuat getGlobalOrientationQuat() const override { return getGlobalPose().M.toQuat(); }
    void setGlobalPose(const NxMat34 &pose) override;
    void setGlobalPosition(const NxVec3 &position) override;
    void setGlobalOrientationQuat(const NxQuat &orientation) override;

    NxU32 getNbShapes() const override { return NxU32(shapes.size()); }
    // Points into the vector's own storage: adding or removing a shape can invalidate it, and with
    // no shapes it may be null, so pair it with getNbShapes.
    NxShape *const *getShapes() const override { return shapes.data(); }

    bool isDynamic() const override { return dynamic; }
    // Static actors report 0 whatever the mass field holds, which matches Bullet's convention that
    // zero mass means immovable.
    NxReal getMass() const override { return dynamic ? mass : 0; }
    // Static actors read every flag as clear, even if bits are set in bodyFlags.
    bool readBodyFlag(NxBodyFlag flag) const override { return dynamic && (bodyFlags & flag) != 0; }
    void raiseBodyFlag(NxBodyFlag flag) override;
    void clearBodyFlag(NxBodyFlag flag) override;

    NxVec3 getLinearVelocity() const override { return toNx(body->getLinearVelocity()); }
    void setLinearVelocity(const NxVec3 &v) override;
    NxVec3 getAngularVelocity() const override { return toNx(body->getAngularVelocity()); }
    void setAngularVelocity(const NxVec3 &v) override;
    void addForce(const NxVec3 &force, NxForceMode mode, bool wakeup) override;

    bool isSleeping() const override;
    void wakeUp() override;
    void putToSleep() override;

    Scene &scene;
    NxU32 serial;               ///< creation order within the scene
    std::string name;
    NxActorGroup group;
    bool dynamic;
    NxReal mass = 0;            ///< kg
    NxU32 bodyFlags = 0;
    bool releasePending = false; ///< released inside a contact callback, destroyed after it
    NxU32 frozenPairs = 0;       ///< reported pairs kept for it while it and its partner rest
    std::vector<NxShape *> shapes;
    std::unique_ptr<btCompoundShape> compound;
    // Declared after the compound so that it is destroyed first; the body holds a raw pointer to
    // its collision shape.
    std::unique_ptr<btRigidBody> body;

private:
    void applyKinematicState();
    void wake();
};

class Scene : public NxScene {
public:
    Scene(const NxSceneDesc &desc);
    ~Scene() override;

    void setGravity(const NxVec3 &g) override { world->setGravity(toBt(g)); }
    void getGravity(NxVec3 &g) override { g = toNx(world->getGravity()); }
    void setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method) override;
    NxMaterial *getMaterialFromIndex(NxMaterialIndex index) override;

    NxActor *createActor(const NxActorDesc &desc) override;
    void releaseActor(NxActor &actor) override;
    NxU32 getNbActors() const override { return NxU32(actors.size()); }
    // Exposes the scene's own array, so creating or releasing actors while walking it can move or
    // shift the entries.
    NxActor **getActors() override { return actors.data(); }

    void setUserContactReport(NxUserContactReport *callback) override { report = callback; }
    NxUserContactReport *getUserContactReport() const override { return report; }
    void setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags) override;
    NxU32 getActorGroupPairFlags(NxActorGroup a, NxActorGroup b) const override;

    void simulate(NxReal elapsedTime) override;
    void flushStream() override {}
    bool fetchResults(NxSimulationStatus status, bool block, NxU32 *errorState) override;
    // Ignores both arguments and never waits; it only tells whether a step is pending.
    bool checkResults(NxSimulationStatus, bool) override { return stepPending; }
    NxActiveTransform *getActiveTransforms(NxU32 &count) override;

    // Friction and restitution of a material index, averaged over a touching pair.
    const Material &materialAt(NxMaterialIndex index);
    // Called by Bullet after every sub-step: tracks which flagged pairs start touching.
    void trackContacts();

    // Members are destroyed in reverse order, so the four Bullet objects below would go before
    // this world. Any teardown that needs them alive has to happen in the body of ~Scene.
    std::unique_ptr<World> world;

private:
    struct PairState {
        Actor *first, *second; ///< first is the older actor
        NxU32 lastSeen;        ///< sub-step in which the pair last had contact points
        bool touching;
        bool frozen;           ///< kept without contact points while neither body moves
    };
    static unsigned long long pairKey(const Actor *a, const Actor *b);
    void destroyActor(Actor *actor);
    void forgetPairsOf(const Actor *actor);
    void thaw(PairState &state);
    void deliverReports();

    // The dispatcher keeps a pointer to this configuration, so it must be declared later and
    // thereby destroyed earlier.
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;

    std::vector<NxActor *> actors;
    std::vector<std::unique_ptr<Material>> materials;
    NxU32 nextSerial = 0;

    NxReal subStep = 1.0f / 60.0f;
    // With the default sub-step, 8 of them cover 8/60, about 0.133 seconds of simulated time.
    NxU32 maxSubSteps = 8;
    NxTimeStepMethod timeStepMethod = NX_TIMESTEP_FIXED;
    bool stepPending = false;

    NxUserContactReport *report = nullptr;
    static const int kSmallGroups = 32;
    // Valid indices are 0 to 31 on both axes, so a group number must be checked against
    // kSmallGroups before it is used here. The table starts zeroed, meaning no flags for any pair.
    NxU32 smallPairFlags[kSmallGroups][kSmallGroups] = {};
    std::unordered_map<NxU32, NxU32> largePairFlags;
    bool anyPairFlags = false;

    // Rehashing leaves references to a PairState valid but not iterators; erasing an entry ends
    // both.
    std::unordered_map<unsigned long long, PairState> pairs;
    std::vector<unsigned long long> seenBefore, seenNow; ///< pairs with contact points, last sub-step and this one
    NxU32 frozenPairs = 0;
    // Holds raw actor pointers, so an actor must not be destroyed while an entry naming it is
    // still to be delivered.
    std::vector<std::pair<Actor *, Actor *>> started; ///< pairs that started touching this step
    NxU32 subStepCount = 0;
    bool delivering = false;
    std::vector<Actor *> pendingRelease;
    // Reused as the result buffer, so an array returned earlier should not be kept across another
    // getActiveTransforms call.
    std::vector<NxActiveTransform> activeTransforms; ///< filled by getActiveTransforms
};

class PhysicsSDK : public NxPhysicsSDK {
public:
    ~PhysicsSDK() override;

    NxScene *createScene(const NxSceneDesc &desc) override;
    void releaseScene(NxScene &scene) override;
    NxU32 getNbScenes() const override { return NxU32(scenes.size()); }

    // Reads the cooked byte format that NxCookConvexMesh writes, not raw points. The SDK keeps
    // ownership of the mesh it returns.
    NxConvexMesh *createConvexMesh(const NxStream &stream) override;
    void releaseConvexMesh(NxConvexMesh &mesh) override;
    NxTriangleMesh *createTriangleMesh(const NxStream &stream) override;
    void releaseTriangleMesh(NxTriangleMesh &mesh) override;

private:
    // Default destruction runs from the last member up, meshes before scenes. Shapes that still
    // refer to mesh data therefore have to be gone before the body of ~PhysicsSDK ends.
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<std::unique_ptr<ConvexMesh>> convexMeshes;
    std::vector<std::unique_ptr<TriangleMesh>> triangleMeshes;
};

} // namespace nx

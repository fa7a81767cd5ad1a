// The scene over a Bullet discrete dynamics world: fixed sub-steps, per-index materials,
// start-of-touch reports for flagged actor-group pairs, and releases that are safe inside the
// report callback.
#include "physics/nx/NxBullet.h"

#include <algorithm>

namespace nx {
namespace {

NxMaterialIndex materialIndexOf(const btCollisionObjectWrapper *wrapper)
{
    // The wrapper holds the child shape of a compound; a triangle of a mesh carries no index,
    // so fall back to the object's own shape, then to material 0.
    int index = wrapper->getCollisionShape()->getUserIndex();
    if (index < 0)
        index = wrapper->getCollisionObject()->getCollisionShape()->getUserIndex();
    return NxMaterialIndex(index < 0 ? 0 : index);
}

// Friction and restitution of a new contact point: the average of the two shapes' materials.
// Bullet has one friction coefficient; the dynamic one is used for both sticking and sliding.
bool combineMaterials(btManifoldPoint &point, const btCollisionObjectWrapper *w0, int, int,
                      const btCollisionObjectWrapper *w1, int, int)
{
    auto *actor = static_cast<Actor *>(w0->getCollisionObject()->getUserPointer());
    const Material &a = actor->scene.materialAt(materialIndexOf(w0));
    const Material &b = actor->scene.materialAt(materialIndexOf(w1));
    point.m_combinedFriction = (a.dynamicFriction + b.dynamicFriction) * 0.5f;
    point.m_combinedRestitution = (a.restitution + b.restitution) * 0.5f;
    return true;
}

void afterSubStep(btDynamicsWorld *world, btScalar)
{
    static_cast<Scene *>(world->getWorldUserInfo())->trackContacts();
}

} // namespace

Scene::Scene(const NxSceneDesc &desc)
    : configuration(new btDefaultCollisionConfiguration()),
      dispatcher(new btCollisionDispatcher(configuration.get())),
      broadphase(new btDbvtBroadphase()),
      solver(new btSequentialImpulseConstraintSolver())
{
    gContactAddedCallback = combineMaterials;
    world.reset(new World(dispatcher.get(), broadphase.get(), solver.get(), configuration.get()));
    world->setGravity(toBt(desc.gravity));
    world->setInternalTickCallback(afterSubStep, this, false);
    setTiming(desc.maxTimestep, desc.maxIter, desc.timeStepMethod);
    getMaterialFromIndex(0);
}

Scene::~Scene()
{
    pendingRelease.clear();
    while (!actors.empty())
        destroyActor(static_cast<Actor *>(actors.back()));
}

void Scene::setTiming(NxReal maxTimestep, NxU32 maxIter, NxTimeStepMethod method)
{
    if (!(maxTimestep > 0) || maxIter == 0)
        return;
    subStep = maxTimestep;
    maxSubSteps = maxIter;
    timeStepMethod = method;
}

NxMaterial *Scene::getMaterialFromIndex(NxMaterialIndex index)
{
    if (index >= materials.size())
        materials.resize(std::size_t(index) + 1);
    if (!materials[index])
        materials[index].reset(new Material(index));
    return materials[index].get();
}

const Material &Scene::materialAt(NxMaterialIndex index)
{
    return *static_cast<Material *>(getMaterialFromIndex(index));
}

NxActor *Scene::createActor(const NxActorDesc &desc)
{
    if (!desc.isValid())
        return nullptr;
    for (const NxShapeDesc *shape : desc.shapes)
        if (shape->getType() > NX_SHAPE_MESH)
            return nullptr; // height fields and other kinds are not simulated here
    auto *actor = new Actor(*this, desc, nextSerial++);
    world->addBody(actor->body.get());
    actors.push_back(actor);
    return actor;
}

void Scene::releaseActor(NxActor &released)
{
    // Look the actor up before touching it: a stale or foreign pointer is ignored.
    auto it = std::find(actors.begin(), actors.end(), &released);
    if (it == actors.end())
        return;
    auto *actor = static_cast<Actor *>(*it);
    if (delivering) {
        if (!actor->releasePending) {
            actor->releasePending = true;
            pendingRelease.push_back(actor);
        }
        return;
    }
    destroyActor(actor);
}

void Scene::destroyActor(Actor *actor)
{
    actors.erase(std::find(actors.begin(), actors.end(), actor));
    world->removeBody(actor->body.get());
    forgetPairsOf(actor);
    delete actor;
}

void Scene::forgetPairsOf(const Actor *actor)
{
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->second.first == actor || it->second.second == actor) {
            if (it->second.frozen)
                thaw(it->second);
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    started.erase(std::remove_if(started.begin(), started.end(),
                                 [actor](const std::pair<Actor *, Actor *> &p) {
                                     return p.first == actor || p.second == actor;
                                 }),
                  started.end());
}

void Scene::setActorGroupPairFlags(NxActorGroup a, NxActorGroup b, NxU32 flags)
{
    if (a < kSmallGroups && b < kSmallGroups) {
        smallPairFlags[a][b] = flags;
        smallPairFlags[b][a] = flags;
    } else {
        largePairFlags[(NxU32(std::min(a, b)) << 16) | std::max(a, b)] = flags;
    }
    anyPairFlags = anyPairFlags || flags != 0;
}

NxU32 Scene::getActorGroupPairFlags(NxActorGroup a, NxActorGroup b) const
{
    if (a < kSmallGroups && b < kSmallGroups)
        return smallPairFlags[a][b];
    auto it = largePairFlags.find((NxU32(std::min(a, b)) << 16) | std::max(a, b));
    return it == largePairFlags.end() ? 0 : it->second;
}

unsigned long long Scene::pairKey(const Actor *a, const Actor *b)
{
    NxU32 lo = std::min(a->serial, b->serial), hi = std::max(a->serial, b->serial);
    return (static_cast<unsigned long long>(lo) << 32) | hi;
}

// A pair starts touching in the first sub-step where one of its contact points carries an
// impulse or a penetration; it stops touching once it has no contact points left. Bullet's
// own "contact started" event also fires for points that never touch, so it is not used.
void Scene::trackContacts()
{
    ++subStepCount;
    if (!anyPairFlags)
        return;
    int count = dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold *manifold = dispatcher->getManifoldByIndexInternal(i);
        int points = manifold->getNumContacts();
        if (points == 0)
            continue;
        auto *a = static_cast<Actor *>(manifold->getBody0()->getUserPointer());
        auto *b = static_cast<Actor *>(manifold->getBody1()->getUserPointer());
        if (!(getActorGroupPairFlags(a->group, b->group) & NX_NOTIFY_ON_START_TOUCH))
            continue;
        bool touching = false;
        for (int j = 0; j < points && !touching; ++j) {
            const btManifoldPoint &p = manifold->getContactPoint(j);
            touching = p.getAppliedImpulse() > 0 || p.getDistance() <= 0;
        }
        if (a->serial > b->serial)
            std::swap(a, b);
        const unsigned long long key = pairKey(a, b);
        auto it = pairs.find(key);
        if (it == pairs.end())
            it = pairs.emplace(key, PairState{a, b, 0, false, false}).first;
        PairState &state = it->second;
        if (state.lastSeen != subStepCount) {
            state.lastSeen = subStepCount;
            seenNow.push_back(key);
            if (state.frozen)
                thaw(state);
        }
        if (touching && !state.touching) {
            state.touching = true;
            auto pair = std::make_pair(a, b);
            if (std::find(started.begin(), started.end(), pair) == started.end())
                started.push_back(pair);
        }
    }
    // A pair seen before and not now has lost its contact points, unless no body of it moves:
    // Bullet refreshes no contact between bodies that sleep or stand still, and a sleeping body
    // set aside has no contacts at all until it comes back. Such a pair keeps its state, frozen,
    // so a resting pile is not reported again when something wakes it.
    for (unsigned long long key : seenBefore) {
        auto it = pairs.find(key);
        if (it == pairs.end() || it->second.lastSeen == subStepCount)
            continue;
        PairState &state = it->second;
        if (state.first->body->isActive() || state.second->body->isActive()) {
            pairs.erase(it);
        } else {
            state.frozen = true;
            ++state.first->frozenPairs;
            ++state.second->frozenPairs;
            ++frozenPairs;
        }
    }
    seenBefore.swap(seenNow);
    seenNow.clear();
    // A frozen pair one of whose bodies woke and which has no contact points is over.
    if (frozenPairs == 0)
        return;
    const btAlignedObjectArray<btRigidBody *> &bodies = world->bodiesInWorld();
    for (int i = 0; i < bodies.size(); ++i) {
        auto *actor = static_cast<Actor *>(bodies[i]->getUserPointer());
        if (actor->frozenPairs == 0 || !bodies[i]->isActive())
            continue;
        for (auto it = pairs.begin(); it != pairs.end();) {
            PairState &state = it->second;
            if (state.frozen && (state.first == actor || state.second == actor)) {
                thaw(state);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void Scene::thaw(PairState &state)
{
    state.frozen = false;
    --state.first->frozenPairs;
    --state.second->frozenPairs;
    --frozenPairs;
}

NxActiveTransform *Scene::getActiveTransforms(NxU32 &count)
{
    const btAlignedObjectArray<btRigidBody *> &bodies = world->bodiesInWorld();
    activeTransforms.resize(std::size_t(bodies.size()));
    for (int i = 0; i < bodies.size(); ++i) {
        auto *actor = static_cast<Actor *>(bodies[i]->getUserPointer());
        NxActiveTransform &moved = activeTransforms[std::size_t(i)];
        moved.actor = actor;
        moved.userData = actor->userData;
        moved.actor2World = actor->getGlobalPose();
    }
    count = NxU32(activeTransforms.size());
    return activeTransforms.empty() ? nullptr : activeTransforms.data();
}

void Scene::simulate(NxReal elapsedTime)
{
    if (!(elapsedTime > 0))
        return;
    if (timeStepMethod == NX_TIMESTEP_FIXED) {
        world->stepSimulation(elapsedTime, int(maxSubSteps), subStep);
    } else {
        int parts = std::max(1, std::min(int(maxSubSteps), int(std::ceil(elapsedTime / subStep))));
        for (int i = 0; i < parts; ++i)
            world->stepSimulation(elapsedTime / parts, 0);
    }
    stepPending = true;
}

bool Scene::fetchResults(NxSimulationStatus, bool, NxU32 *errorState)
{
    if (errorState)
        *errorState = 0;
    if (!stepPending)
        return false;
    stepPending = false;
    deliverReports();
    return true;
}

// Reports go out in the order the pairs started touching. Actors released by the callback
// stay alive, marked, until the batch ends, so later pairs can say they were deleted.
void Scene::deliverReports()
{
    std::vector<std::pair<Actor *, Actor *>> batch;
    batch.swap(started);
    if (!report || batch.empty())
        return;
    delivering = true;
    for (const auto &p : batch) {
        NxContactPair pair;
        pair.actors[0] = p.first;
        pair.actors[1] = p.second;
        pair.isDeletedActor[0] = p.first->releasePending;
        pair.isDeletedActor[1] = p.second->releasePending;
        report->onContactNotify(pair, NX_NOTIFY_ON_START_TOUCH);
    }
    delivering = false;
    std::vector<Actor *> doomed;
    doomed.swap(pendingRelease);
    for (Actor *actor : doomed)
        destroyActor(actor);
}

} // namespace nx

// Sleeping bodies set aside out of Bullet's world, and brought back when an awake body reaches
// them: see NxWorld.h.
#include "physics/nx/NxWorld.h"

namespace nx {

World::World(btDispatcher *dispatcher, btDbvtBroadphase *broadphase, btConstraintSolver *solver,
             btCollisionConfiguration *configuration)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration)
{
    // Only awake bodies move, so only their boxes need recomputing at a substep; the other ways
    // a body moves (by hand, put to sleep, brought back) recompute its box themselves.
    setForceUpdateAllAabbs(false);
}

World::~World() = default;

int World::stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep)
{
    setAsideSleepingBodies();
    return btDiscreteDynamicsWorld::stepSimulation(timeStep, maxSubSteps, fixedTimeStep);
}

const btDbvtVolume &World::boxOf(const btCollisionObject *body)
{
    return static_cast<const btDbvtProxy *>(body->getBroadphaseHandle())->leaf->volume;
}

void World::addBody(btRigidBody *body)
{
    addRigidBody(body);
}

void World::removeBody(btRigidBody *body)
{
    auto it = setAside.find(body);
    if (it == setAside.end()) {
        removeRigidBody(body);
        return;
    }
    setAsideTree.remove(it->second.leaf);
    setAside.erase(it);
}

void World::setAsideSleepingBodies()
{
    // Backwards: a removal moves the last body into the removed one's place.
    for (int i = m_nonStaticRigidBodies.size() - 1; i >= 0; --i) {
        btRigidBody *body = m_nonStaticRigidBodies[i];
        if (body->getActivationState() != ISLAND_SLEEPING || body->isStaticOrKinematicObject())
            continue;
        const btBroadphaseProxy *proxy = body->getBroadphaseHandle();
        SetAside entry{nullptr, proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask};
        entry.leaf = setAsideTree.insert(boxOf(body), body);
        removeRigidBody(body);
        setAside.emplace(body, entry);
    }
}

void World::bringBack(btRigidBody *body)
{
    auto it = setAside.find(body);
    if (it == setAside.end())
        return;
    const SetAside entry = it->second;
    setAsideTree.remove(entry.leaf);
    setAside.erase(it);
    addRigidBody(body, entry.filterGroup, entry.filterMask);
    updateSingleAabb(body);
}

void World::refreshAabb(btRigidBody *body)
{
    if (!isSetAside(body))
        updateSingleAabb(body);
}

void World::predictUnconstraintMotion(btScalar timeStep)
{
    // Bullet predicts every body's motion, asleep or not; a sleeping body stays where it is.
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody *body = m_nonStaticRigidBodies[i];
        if (body->isActive() && !body->isStaticOrKinematicObject()) {
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
    }
}

// Runs at each substep once the awake bodies' boxes are up to date, before the broadphase finds
// this substep's pairs.
void World::updateAabbs()
{
    btDiscreteDynamicsWorld::updateAabbs();
    wakeWhatAwakeBodiesReach();
}

// The set-aside bodies an awake body reaches come back and wake as Bullet wakes a sleeping body
// whose island an awake body joins: ready to sleep again at once unless something keeps them
// moving. Waking them here, before the pairs are found, gives their contacts this substep.
void World::wakeWhatAwakeBodiesReach()
{
    if (setAside.empty())
        return;
    reached.clear();
    const int inWorld = m_nonStaticRigidBodies.size();
    for (int i = 0; i < inWorld; ++i) {
        const btRigidBody *body = m_nonStaticRigidBodies[i];
        if (body->isActive())
            collectOverlapping(boxOf(body));
    }
    while (!reached.empty()) {
        returning.clear();
        for (btRigidBody *body : reached) {
            if (!isSetAside(body))
                continue; // reached twice
            bringBack(body);
            body->setActivationState(WANTS_DEACTIVATION);
            body->setDeactivationTime(0);
            returning.push_back(body);
        }
        reached.clear();
        if (setAside.empty())
            break;
        for (const btRigidBody *body : returning)
            collectOverlapping(boxOf(body));
    }
}

void World::collectOverlapping(const btDbvtVolume &box)
{
    walk.clear();
    walk.push_back(setAsideTree.m_root);
    while (!walk.empty()) {
        const btDbvtNode *node = walk.back();
        walk.pop_back();
        if (!Intersect(node->volume, box))
            continue;
        if (node->isinternal()) {
            walk.push_back(node->childs[0]);
            walk.push_back(node->childs[1]);
        } else {
            reached.push_back(static_cast<btRigidBody *>(node->data));
        }
    }
}

} // namespace nx

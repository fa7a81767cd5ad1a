// The Bullet world under the scene: Bullet's own dynamics for every body that moves, and sleeping
// bodies set aside, out of Bullet's world, until something awake comes near them. Bullet itself
// walks every body and every overlapping pair at every substep, asleep or not (islands,
// activation, broadphase pairs, contact manifolds), so a world filling up with resting bodies
// grew dearer with each of them. Inside the layer only, and in bench_physics's reference world.
#pragma once

#include <unordered_map>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

namespace nx {

/// Sleeping bodies wake in Bullet when an awake body's broadphase box overlaps theirs (it joins
/// their island); the same boxes decide here when a set-aside body goes back into the world:
/// before each substep's pairs are found, every awake body's box is looked up among the boxes of
/// the set-aside bodies, and those it overlaps go back, still asleep, together with the set-aside
/// bodies that overlap them in turn (Bullet wakes a whole island at once). Bullet then wakes them
/// exactly as it wakes any sleeping body it holds. A body that is still asleep at the start of a
/// step is set aside again. A set-aside body keeps its pose, velocities and state; only its
/// contact points are dropped, to be found anew when it comes back.
class World : public btDiscreteDynamicsWorld {
public:
    World(btDispatcher *dispatcher, btDbvtBroadphase *broadphase, btConstraintSolver *solver,
          btCollisionConfiguration *configuration);
    ~World() override;

    // Sets the sleeping bodies aside, then steps as Bullet does.
    int stepSimulation(btScalar timeStep, int maxSubSteps = 1,
                       btScalar fixedTimeStep = btScalar(1.) / btScalar(60.)) override;

    // A body of the world or set aside: added to the world; removed from wherever it is.
    void addBody(btRigidBody *body);
    void removeBody(btRigidBody *body);
    // Puts a set-aside body back into the world, as it is (asleep); nothing for any other body.
    void bringBack(btRigidBody *body);
    bool isSetAside(const btRigidBody *body) const { return setAside.count(body) != 0; }
    int setAsideCount() const { return int(setAside.size()); }
    // The dynamic and kinematic bodies in Bullet's world: every body awake in the last step
    // (and a few that came back and stayed asleep).
    const btAlignedObjectArray<btRigidBody *> &bodiesInWorld() const { return m_nonStaticRigidBodies; }
    // Recomputes the box of a body moved or put to sleep by hand (nothing while it is set aside).
    void refreshAabb(btRigidBody *body);
    // Sets aside every sleeping body of the world; the step does it at its start.
    void setAsideSleepingBodies();

protected:
    void predictUnconstraintMotion(btScalar timeStep) override;
    void updateAabbs() override;

private:
    struct SetAside {
        btDbvtNode *leaf; ///< in setAsideTree, with the body's last broadphase box
        int filterGroup, filterMask;
    };
    static const btDbvtVolume &boxOf(const btCollisionObject *body);
    void wakeWhatAwakeBodiesReach();
    void collectOverlapping(const btDbvtVolume &box);

    btDbvt setAsideTree;
    std::unordered_map<const btRigidBody *, SetAside> setAside;
    std::vector<const btDbvtNode *> walk;   ///< nodes still to visit; kept between calls
    std::vector<btRigidBody *> reached;     ///< set-aside bodies whose boxes an awake box overlaps
    std::vector<btRigidBody *> returning;   ///< bodies just back, whose boxes are looked up in turn
};

} // namespace nx

// Actors as Bullet rigid bodies. A static actor is a body of mass 0; a kinematic one is a
// body of mass 0 that Bullet never puts to sleep; a dynamic one weighs its mass in kg.
#include "physics/nx/NxBullet.h"

namespace nx {
namespace {

const NxReal kDefaultSleepLinear = 0.8f;  // world units / s
const NxReal kDefaultSleepAngular = 1.0f; // rad / s

bool isIdentity(const NxMat34 &pose)
{
    NxMat34 id;
    for (int r = 0; r < 3; ++r)
        if (pose.M.getRow(r) != id.M.getRow(r))
            return false;
    return pose.t == id.t;
}

} // namespace

Actor::Actor(Scene &owner, const NxActorDesc &desc, NxU32 order)
    : scene(owner), serial(order), name(desc.name ? desc.name : ""), group(desc.group),
      dynamic(desc.body != nullptr)
{
    userData = desc.userData;
    NxReal volume = 0;
    for (const NxShapeDesc *shapeDesc : desc.shapes) {
        shapes.push_back(createShape(*this, *shapeDesc));
        volume += shapeDesc->volume();
    }

    // One shape at the actor's origin is used as it is; anything else goes into a compound.
    btCollisionShape *collision = nullptr;
    ShapeCore &first = coreOf(*shapes[0]);
    if (shapes.size() == 1 && first.collision && isIdentity(first.localPose)) {
        collision = first.collision.get();
    } else {
        compound.reset(new btCompoundShape());
        for (NxShape *shape : shapes) {
            ShapeCore &core = coreOf(*shape);
            if (core.collision)
                compound->addChildShape(toBt(core.localPose), core.collision.get());
        }
        collision = compound.get();
    }

    btVector3 inertia(0, 0, 0);
    if (dynamic) {
        const NxBodyDesc &b = *desc.body;
        bodyFlags = b.flags;
        mass = b.mass > 0 ? b.mass : desc.density * volume;
        collision->calculateLocalInertia(mass, inertia);
    }
    bool kinematic = readBodyFlag(NX_BF_KINEMATIC);
    btRigidBody::btRigidBodyConstructionInfo info(dynamic && !kinematic ? mass : 0, nullptr,
                                                  collision, kinematic ? btVector3(0, 0, 0) : inertia);
    info.m_startWorldTransform = toBt(desc.globalPose);
    body.reset(new btRigidBody(info));
    body->setUserPointer(this);
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Without this Bullet drops restitution at sub-steps of 1/240 s.
    body->setContactProcessingThreshold(0);
    if (dynamic) {
        const NxBodyDesc &b = *desc.body;
        body->setDamping(b.linearDamping, b.angularDamping);
        body->setSleepingThresholds(b.sleepLinearVelocity >= 0 ? b.sleepLinearVelocity : kDefaultSleepLinear,
                                    b.sleepAngularVelocity >= 0 ? b.sleepAngularVelocity
                                                                : kDefaultSleepAngular);
        body->setLinearVelocity(toBt(b.linearVelocity));
        body->setAngularVelocity(toBt(b.angularVelocity));
        if (b.flags & NX_BF_DISABLE_GRAVITY)
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        if (kinematic) {
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setActivationState(DISABLE_DEACTIVATION);
        }
    }
}

Actor::~Actor()
{
    body.reset();
    compound.reset();
    for (NxShape *shape : shapes)
        destroyShape(shape);
}

NxScene &Actor::getScene() const { return scene; }

void Actor::setGlobalPose(const NxMat34 &pose)
{
    if (dynamic)
        scene.world->bringBack(body.get());
    btTransform t = toBt(pose);
    body->setWorldTransform(t);
    body->setInterpolationWorldTransform(t);
    if (dynamic)
        body->activate(true);
    scene.world->refreshAabb(body.get());
}

void Actor::setGlobalPosition(const NxVec3 &position)
{
    NxMat34 pose = getGlobalPose();
    pose.t = position;
    setGlobalPose(pose);
}

void Actor::setGlobalOrientationQuat(const NxQuat &orientation)
{
    NxMat34 pose = getGlobalPose();
    pose.M.fromQuat(orientation);
    setGlobalPose(pose);
}

void Actor::raiseBodyFlag(NxBodyFlag flag)
{
    if (!dynamic)
        return;
    bodyFlags |= flag;
    applyKinematicState();
}

void Actor::clearBodyFlag(NxBodyFlag flag)
{
    if (!dynamic)
        return;
    bodyFlags &= ~NxU32(flag);
    applyKinematicState();
}

// Bullet needs a body out of the world while its mass and kind change.
void Actor::applyKinematicState()
{
    bool kinematic = (bodyFlags & NX_BF_KINEMATIC) != 0;
    bool wasKinematic = (body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
    if (kinematic != wasKinematic) {
        scene.world->removeBody(body.get());
        btVector3 inertia(0, 0, 0);
        if (kinematic) {
            body->setMassProps(0, inertia);
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
        } else {
            body->getCollisionShape()->calculateLocalInertia(mass, inertia);
            body->setMassProps(mass, inertia);
            body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            body->forceActivationState(ACTIVE_TAG);
        }
        body->updateInertiaTensor();
        scene.world->addBody(body.get());
    }
    bool noGravity = (bodyFlags & NX_BF_DISABLE_GRAVITY) != 0;
    body->setFlags(noGravity ? body->getFlags() | BT_DISABLE_WORLD_GRAVITY
                             : body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body->setGravity(noGravity ? btVector3(0, 0, 0) : scene.world->getGravity());
}

void Actor::setLinearVelocity(const NxVec3 &v)
{
    if (!dynamic)
        return;
    body->setLinearVelocity(toBt(v));
    wake();
}

void Actor::setAngularVelocity(const NxVec3 &v)
{
    if (!dynamic)
        return;
    body->setAngularVelocity(toBt(v));
    wake();
}

void Actor::addForce(const NxVec3 &force, NxForceMode mode, bool wakeup)
{
    if (!dynamic || readBodyFlag(NX_BF_KINEMATIC) || !force.isFinite())
        return;
    // A force on a sleeping body does nothing in Bullet until the body is activated.
    if (wakeup)
        wake();
    else if (isSleeping())
        return;
    btVector3 f = toBt(force);
    switch (mode) {
    case NX_FORCE: body->applyCentralForce(f); break;
    case NX_ACCELERATION: body->applyCentralForce(f * mass); break;
    case NX_IMPULSE:
    case NX_SMOOTH_IMPULSE: body->applyCentralImpulse(f); break;
    case NX_VELOCITY_CHANGE:
    case NX_SMOOTH_VELOCITY_CHANGE: body->setLinearVelocity(body->getLinearVelocity() + f); break;
    }
}

bool Actor::isSleeping() const
{
    return dynamic && body->getActivationState() == ISLAND_SLEEPING;
}

void Actor::wakeUp()
{
    if (dynamic)
        wake();
}

// A sleeping body may be set aside, out of Bullet's world: it goes back in before it moves.
void Actor::wake()
{
    scene.world->bringBack(body.get());
    body->activate(true);
}

void Actor::putToSleep()
{
    if (!dynamic || readBodyFlag(NX_BF_KINEMATIC))
        return;
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
    // A sleeping body's box is no longer updated by the step: it must hold where the body stays.
    scene.world->refreshAabb(body.get());
}

} // namespace nx

// A stand-in scene for tests that need gScene without a simulation: it lists the actors it is
// given, creates none, and does nothing else.
#pragma once

#include <utility>
#include <vector>

#include "physics/nx/NxPhysics.h"
#include "physics/scene.h"

namespace fake {

// A scene holding the given actors; it stands in for gScene while it lives.
class Scene : public NxScene {
public:
    explicit Scene(std::vector<NxActor *> actorList) : actors(std::move(actorList))
    {
        previous = gScene;
        gScene = this;
    }
    ~Scene() override { gScene = previous; }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    void setGravity(const NxVec3 &) override {}
    void getGravity(NxVec3 &gravity) override { gravity = NxVec3(0, -9.8f, 0); }
    void setTiming(NxReal, NxU32, NxTimeStepMethod) override {}
    NxMaterial *getMaterialFromIndex(NxMaterialIndex) override { return nullptr; }
    // A scene that refuses every actor, as an engine may.
    NxActor *createActor(const NxActorDesc &) override { return nullptr; }
    void releaseActor(NxActor &) override {}
    NxU32 getNbActors() const override { return NxU32(actors.size()); }
    NxActor **getActors() override { return actors.data(); }
    void setUserContactReport(NxUserContactReport *) override {}
    NxUserContactReport *getUserContactReport() const override { return nullptr; }
    void setActorGroupPairFlags(NxActorGroup, NxActorGroup, NxU32) override {}
    NxU32 getActorGroupPairFlags(NxActorGroup, NxActorGroup) const override { return 0; }
    void simulate(NxReal) override {}
    void flushStream() override {}
    bool fetchResults(NxSimulationStatus, bool, NxU32 *) override { return true; }
    bool checkResults(NxSimulationStatus, bool) override { return true; }
    NxActiveTransform *getActiveTransforms(NxU32 &count) override { return count = 0, nullptr; }

    std::vector<NxActor *> actors;

private:
    NxScene *previous = nullptr;
};

} // namespace fake

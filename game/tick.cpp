#include "game/tick.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "common/hash.h"
#include "game/contacts.h"
#include "game/player.h"
#include "game/shooting.h"
#include "game/state.h"
#include "game/world.h"

namespace {

void appendVector(std::vector<float> &values, const NxVec3 &v)
{
    values.insert(values.end(), {v.x, v.y, v.z});
}

// A press or release in the tick's input: the window and the recording reader let only the
// game's buttons in, and any other number does nothing.
void applyButton(std::int32_t button, bool down)
{
    if (isGameButton(button))
        onGameButton(static_cast<GameButton>(button), down);
}

} // namespace

void applyTickInput(const TickInput &input)
{
    for (const InputEvent &event : input.events) {
        switch (event.kind) {
        case InputKind::turn: turnViewBy(event.a, event.b); break;
        case InputKind::key: applyPlayerKey(static_cast<unsigned char>(event.a)); break;
        case InputKind::press: applyButton(event.a, true); break;
        case InputKind::release: applyButton(event.a, false); break;
        }
    }
}

void runTick(const TickInput &input)
{
    applyTickInput(input);
    if (gScene)
        stepPhysics();
    ++gTickCount;
}

std::uint64_t gameStateHash()
{
    std::vector<float> values;
    NxActor **actors = gScene ? gScene->getActors() : nullptr;
    for (NxU32 i = 0; gScene && i < gScene->getNbActors(); ++i) {
        const NxActor &actor = *actors[i];
        appendVector(values, actor.getGlobalPosition());
        const NxQuat q = actor.getGlobalOrientationQuat();
        values.insert(values.end(), {q.x, q.y, q.z, q.w});
        if (actor.isDynamic()) {
            appendVector(values, actor.getLinearVelocity());
            appendVector(values, actor.getAngularVelocity());
        }
    }
    return hashBytes(values.data(), values.size() * sizeof(float));
}

std::string gameSummaryLine()
{
    char line[160];
    std::snprintf(line, sizeof line, "ticks %" PRIu64 " points %d ammo %d damage %d actors %u state %016" PRIx64,
                  gTickCount, gPoints, gAmmo, gDamage, gScene ? unsigned(gScene->getNbActors()) : 0u,
                  gameStateHash());
    return line;
}

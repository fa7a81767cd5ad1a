#include "game/tick.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/gl.h"
#include "game/contacts.h"
#include "game/player.h"
#include "game/shooting.h"
#include "game/world.h"

std::uint64_t gTickCount = 0;

namespace {

// FNV-1a, 64 bits: the state hash only has to tell two runs apart, not resist anyone.
const std::uint64_t kHashStart = 0xcbf29ce484222325ull;
const std::uint64_t kHashPrime = 0x100000001b3ull;

void hashFloat(std::uint64_t &hash, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= kHashPrime;
    }
}

void hashVector(std::uint64_t &hash, const NxVec3 &v)
{
    hashFloat(hash, v.x);
    hashFloat(hash, v.y);
    hashFloat(hash, v.z);
}

// A real button (0 left, 1 middle, 2 right) pressed or released: kept in gMouseButtonsHeld,
// then it charges and fires.
void applyButton(int button, bool down)
{
    if (button == GLUT_LEFT_BUTTON || button == GLUT_MIDDLE_BUTTON || button == GLUT_RIGHT_BUTTON) {
        const unsigned bit = 1u << button;
        gMouseButtonsHeld = down ? gMouseButtonsHeld | bit : gMouseButtonsHeld & ~bit;
    }
    onMouseButton(button, down ? GLUT_DOWN : GLUT_UP, 0, 0);
}

} // namespace

bool isGameKey(unsigned char key)
{
    switch (key) {
    case 'p': case 'z': case 'x': case 'c': case 'v': case 'w': case 'a': case 's': case 'd':
        return true;
    default:
        return false;
    }
}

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
    std::uint64_t hash = kHashStart;
    if (!gScene)
        return hash;
    NxActor **actors = gScene->getActors();
    for (NxU32 i = 0; i < gScene->getNbActors(); ++i) {
        NxActor &actor = *actors[i];
        hashVector(hash, actor.getGlobalPosition());
        const NxQuat q = actor.getGlobalOrientationQuat();
        hashFloat(hash, q.x);
        hashFloat(hash, q.y);
        hashFloat(hash, q.z);
        hashFloat(hash, q.w);
        if (actor.isDynamic()) {
            hashVector(hash, actor.getLinearVelocity());
            hashVector(hash, actor.getAngularVelocity());
        }
    }
    return hash;
}

std::string gameSummaryLine()
{
    char line[160];
    std::snprintf(line, sizeof line, "ticks %" PRIu64 " points %d ammo %d damage %d actors %u state %016" PRIx64,
                  gTickCount, gPoints, gAmmo, gDamage, gScene ? unsigned(gScene->getNbActors()) : 0u,
                  gameStateHash());
    return line;
}

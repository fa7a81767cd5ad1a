/*
 * Applies a tick's inputs to the players, then steps the world and counts the tick. runTick does
 * this for the first player; runPlayersTick first takes out those who leave, then applies the
 * inputs in player order. Input comes before the step, so a projectile fired by a release already
 * moves in the same tick. gameStateHash and gameSummaryLine read the state as the last tick left
 * it.
 */
#include "game/tick.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "common/check.h"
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
void applyButton(Player &player, std::int32_t button, bool down)
{
    // onGameButton shifts a bit by this number, and a shift by 32 or more would be undefined for a
    // 32-bit unsigned.
    if (isGameButton(button))
        onGameButton(player, static_cast<GameButton>(button), down);
}

void stepWorld()
{
    if (gScene)
        stepPhysics();
    // Counted here because stepPhysics returns early while paused, and paused ticks count too.
    ++gTickCount;
}

} // namespace

void applyTickInput(Player &player, const TickInput &input)
{
    for (const InputEvent &event : input.events) {
        if (!player.present)
            return;
        switch (event.kind) {
        case InputKind::turn: turnViewBy(player, event.a, event.b); break;
        case InputKind::key: applyPlayerKey(player, static_cast<unsigned char>(event.a)); break;
        case InputKind::press: applyButton(player, event.a, true); break;
        case InputKind::release: applyButton(player, event.a, false); break;
        // runPlayersTick has already acted on it, before any input was applied.
        case InputKind::leave: break;
        }
    }
}

void applyTickInput(const TickInput &input)
{
    applyTickInput(gPlayer, input);
}

void runTick(const TickInput &input)
{
    applyTickInput(input);
    stepWorld();
}

bool leavesAt(const TickInput &input)
{
    for (const InputEvent &event : input.events)
        if (event.kind == InputKind::leave)
            return true;
    return false;
}

void markLeaving(std::vector<TickInput> &inputs, const std::vector<int> &leaving)
{
    for (int player : leaving) {
        FORTRESS_CHECK(player >= 0 && std::size_t(player) < inputs.size());
        // Replaces whatever the player did in this tick; a player listed twice still ends with one
        // event.
        inputs[std::size_t(player)].events.assign(1, InputEvent{InputKind::leave, 0, 0});
    }
}

void runPlayersTick(const std::vector<TickInput> &inputs)
{
    // Players who left keep their place, so their entry must be there even when it is empty.
    FORTRESS_CHECK(inputs.size() == std::size_t(gPlayerCount));
    // Leaving first: a player who leaves at this tick takes no part in it, whichever their place.
    for (int i = 0; i < gPlayerCount; ++i)
        if (leavesAt(inputs[std::size_t(i)]))
            playerLeaves(i);
    // The order decides who gets shared ammunition: with one shot left and two releases in this
    // tick, the lower-numbered player fires and the other gets the empty click.
    for (int i = 0; i < gPlayerCount; ++i)
        applyTickInput(gPlayers[i], inputs[std::size_t(i)]);
    stepWorld();
}

// Flattens the state into floats: 7 for a static actor, 13 for a dynamic one, 6 for a present
// player. Ground, fortress and one enemy in a game played alone make 7 + 7 + 13 = 27. Points,
// ammunition and damage are left out.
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
    // Alone, the player is left out, so that a game played alone hashes as it always has.
    for (int i = 0; gPlayerCount > 1 && i < gPlayerCount; ++i) {
        const Player &player = gPlayers[i];
        if (player.present)
            values.insert(values.end(), {player.eye[0], player.eye[1], player.eye[2], player.yaw,
                                         player.pitch, player.shotPower});
    }
    return hashBytes(values.data(), values.size() * sizeof(float));
}

std::string gameSummaryLine()
{
    // The longest line takes 122 characters, with every number at its widest, so 160 is enough.
    char line[160];
    std::snprintf(line, sizeof line, "ticks %" PRIu64 " points %d ammo %d damage %d actors %u state %016" PRIx64,
                  gTickCount, gPoints, gAmmo, gDamage, gScene ? unsigned(gScene->getNbActors()) : 0u,
                  gameStateHash());
    return line;
}

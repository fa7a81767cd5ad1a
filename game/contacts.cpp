#include "game/contacts.h"

#include "game/events.h"
#include "game/fortress.h"
#include "game/shooting.h"
#include "physics/scene.h"

MyContactReport gContactReport;

namespace {
const int kFortressDamage = 10;
const int kHitAmmoBonus = 5;
} // namespace

void MyContactReport::onContactNotify(NxContactPair &pair, NxU32)
{
    // An actor released earlier in this batch must not be touched again.
    if (pair.isDeletedActor[0] || pair.isDeletedActor[1])
        return;
    applyContactRules(pair);
}

void applyContactRules(NxContactPair &pair)
{
    NxActor *a = pair.actors[0];
    NxActor *b = pair.actors[1];
    NxActorGroup ga = a->getGroup(), gb = b->getGroup();
    if (ga == ACTOR_GROUP_FORTRESS || gb == ACTOR_GROUP_FORTRESS) {
        gDamage += kFortressDamage;
        gPoints -= 1;
        NxActor *other = ga == ACTOR_GROUP_FORTRESS ? b : a;
        postGameEvent(GameEventKind::enemyReachedFortress, other->getGlobalPosition());
        if (ga == ACTOR_GROUP_ENEMY)
            gScene->releaseActor(*a);
        else if (gb == ACTOR_GROUP_ENEMY)
            gScene->releaseActor(*b);
    } else if ((ga == ACTOR_GROUP_PROJECTILE || gb == ACTOR_GROUP_PROJECTILE) &&
               (ga == ACTOR_GROUP_ENEMY || gb == ACTOR_GROUP_ENEMY)) {
        // The shooter is read before the release: a released actor is not touched again.
        const int shooter = shooterOf(*(ga == ACTOR_GROUP_PROJECTILE ? a : b));
        if (shooter >= 0)
            gPlayers[shooter].hits += 1;
        postGameEvent(GameEventKind::hit, (ga == ACTOR_GROUP_ENEMY ? a : b)->getGlobalPosition(), 1,
                      shooter >= 0 ? shooter : 0);
        gScene->releaseActor(*a);
        gScene->releaseActor(*b);
        gPoints += 1;
        gAmmo += kHitAmmoBonus;
    }
}

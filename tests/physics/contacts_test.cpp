// Start-of-touch reports: which pairs are reported, when, how often, and releases made from
// inside the report callback.
#include <functional>
#include <vector>

#include "tests/physics/test_scene.h"

namespace {

struct Recorder : NxUserContactReport {
    struct Pair {
        NxActor *a, *b;
        bool deletedA, deletedB;
    };
    std::vector<Pair> pairs;
    bool insideFetch = false;
    int outsideFetch = 0;
    std::function<void(NxContactPair &)> onPair;

    void onContactNotify(NxContactPair &pair, NxU32 events) override
    {
        EXPECT_EQ(events, NxU32(NX_NOTIFY_ON_START_TOUCH));
        if (!insideFetch)
            ++outsideFetch;
        pairs.push_back({pair.actors[0], pair.actors[1], pair.isDeletedActor[0], pair.isDeletedActor[1]});
        if (onPair)
            onPair(pair);
    }
};

struct ReportedScene : TestScene {
    Recorder recorder;
    explicit ReportedScene(NxVec3 gravity = NxVec3(0, -9.8f, 0)) : TestScene(gravity)
    {
        scene->setUserContactReport(&recorder);
        scene->setActorGroupPairFlags(1, 2, NX_NOTIFY_ON_START_TOUCH);
        scene->setActorGroupPairFlags(3, 2, NX_NOTIFY_ON_START_TOUCH);
    }
    // Steps like the game and checks that reports come only from inside fetchResults.
    void frame(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            scene->simulate(1.0f / 60.0f);
            scene->flushStream();
            recorder.insideFetch = true;
            while (!scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
            }
            recorder.insideFetch = false;
        }
    }
};

bool samePair(const Recorder::Pair &p, NxActor *x, NxActor *y)
{
    return (p.a == x && p.b == y) || (p.a == y && p.b == x);
}

} // namespace

TEST(ContactReports, FlaggedPairReportedOnceWhenItStartsTouching)
{
    ReportedScene s;
    s.ground();
    NxActor *fortress = s.staticBox(NxVec3(0, 0, 0), NxVec3(5, 3, 5), 1);
    NxActor *enemy = s.sphere(NxVec3(0, 6, 0), 1, 5, 2, 2);
    s.frame(20); // 2 units of fall take about 0.64 s
    EXPECT_TRUE(s.recorder.pairs.empty());
    s.frame(60);
    ASSERT_EQ(s.recorder.pairs.size(), 1u);
    EXPECT_TRUE(samePair(s.recorder.pairs[0], fortress, enemy));
    s.frame(300); // resting on the box: no new report
    EXPECT_EQ(s.recorder.pairs.size(), 1u);
    EXPECT_EQ(s.recorder.outsideFetch, 0);
}

TEST(ContactReports, UnflaggedPairsAreNeverReported)
{
    ReportedScene s;
    s.ground();
    s.sphere(NxVec3(0, 1, 0), 1, 5, 0, 2);              // enemy group on the ground
    s.sphere(NxVec3(10, 1, 0), 1, 5, 0, 2);             // two of the same group touching
    s.sphere(NxVec3(10, 3.5f, 0), 1, 5, 0, 2);
    s.sphere(NxVec3(20, 1, 0), 1, 5, 0, 5);             // groups 5 and 6 carry no flags
    s.sphere(NxVec3(20, 3.5f, 0), 1, 5, 0, 6);
    s.sphere(NxVec3(30, 1, 0), 1, 5, 0, 3);             // projectile on a fortress-group box
    s.staticBox(NxVec3(30, -1, 0), NxVec3(2, 1, 2), 1);
    s.frame(240);
    EXPECT_TRUE(s.recorder.pairs.empty());
}

TEST(ContactReports, GroupPairFlagsAreSymmetric)
{
    TestScene s;
    s.scene->setActorGroupPairFlags(7, 300, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(s.scene->getActorGroupPairFlags(300, 7), NxU32(NX_NOTIFY_ON_START_TOUCH));
    s.scene->setActorGroupPairFlags(2, 3, NX_NOTIFY_ON_START_TOUCH);
    EXPECT_EQ(s.scene->getActorGroupPairFlags(3, 2), NxU32(NX_NOTIFY_ON_START_TOUCH));
    EXPECT_EQ(s.scene->getActorGroupPairFlags(2, 2), 0u);
}

// Two projectiles reach one enemy in the same step; the callback releases both actors of each
// pair, as the game's scoring does.
TEST(ContactReports, ReleaseInsideCallbackIsDeferredAndMarked)
{
    ReportedScene s(NxVec3(0, 0, 0));
    NxActor *enemy = s.sphere(NxVec3(0, 0, 0), 0.5f, 5, 2, 2);
    NxActor *left = s.sphere(NxVec3(-1.2f, 0, 0), 0.5f, 0.5f, 1, 3);
    NxActor *right = s.sphere(NxVec3(1.2f, 0, 0), 0.5f, 0.5f, 1, 3);
    left->setLinearVelocity(NxVec3(6, 0, 0));
    right->setLinearVelocity(NxVec3(-6, 0, 0));
    int releases = 0;
    s.recorder.onPair = [&](NxContactPair &pair) {
        if (pair.isDeletedActor[0] || pair.isDeletedActor[1])
            return;
        s.scene->releaseActor(*pair.actors[0]);
        s.scene->releaseActor(*pair.actors[1]);
        s.scene->releaseActor(*pair.actors[1]); // a second release is ignored
        // Still alive until the batch ends.
        EXPECT_EQ(s.scene->getNbActors(), 3u);
        ++releases;
    };
    s.frame(10);
    ASSERT_EQ(s.recorder.pairs.size(), 2u);
    EXPECT_EQ(releases, 1);
    const Recorder::Pair &second = s.recorder.pairs[1];
    bool enemyMarked = (second.a == enemy && second.deletedA) || (second.b == enemy && second.deletedB);
    EXPECT_TRUE(enemyMarked);
    ASSERT_EQ(s.scene->getNbActors(), 1u); // one projectile is left
    NxActor *survivor = s.scene->getActors()[0];
    EXPECT_TRUE(survivor == left || survivor == right);
}

TEST(ContactReports, ReleasedActorLeavesNoPendingReport)
{
    ReportedScene s;
    NxActor *fortress = s.staticBox(NxVec3(0, 0, 0), NxVec3(5, 3, 5), 1);
    NxActor *enemy = s.sphere(NxVec3(0, 4.05f, 0), 1, 5, 2, 2);
    s.scene->simulate(1.0f / 60.0f);
    s.scene->releaseActor(*enemy); // between the step and the fetch
    while (!s.scene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
    }
    EXPECT_TRUE(s.recorder.pairs.empty());
    s.scene->releaseActor(*enemy); // no longer in the scene: ignored
    EXPECT_EQ(s.scene->getNbActors(), 1u);
    EXPECT_EQ(s.scene->getActors()[0], fortress);
}

// Bodies resting on the fortress are reported once, however often they sleep and wake; a touch
// that really ends and starts again is reported again, whether the body rolled away or was
// carried off by hand while at rest.
TEST(ContactReports, RestingContactsAreNotReportedAgainWhenWoken)
{
    ReportedScene s;
    s.ground();
    NxActor *fortress = s.staticBox(NxVec3(0, 3, 0), NxVec3(5, 3, 5), 1);
    NxActor *a = s.sphere(NxVec3(-2, 8, 0), 1, 5, 2, 2);
    NxActor *b = s.sphere(NxVec3(2, 8, 0), 1, 5, 2, 2);
    s.frame(300);
    ASSERT_EQ(s.recorder.pairs.size(), 2u);
    ASSERT_TRUE(a->isSleeping());
    ASSERT_TRUE(b->isSleeping());

    s.sphere(NxVec3(-2, 11, 0), 1, 5); // falls on a and wakes it
    b->wakeUp();
    s.frame(300);
    EXPECT_EQ(s.recorder.pairs.size(), 2u) << "a resting contact was reported again";
    ASSERT_TRUE(b->isSleeping());

    // b rolls off the top and back against the side.
    b->setLinearVelocity(NxVec3(6, 0, 0));
    s.frame(120);
    ASSERT_LT(b->getGlobalPosition().y, 1.5f);
    EXPECT_EQ(s.recorder.pairs.size(), 2u);
    b->setLinearVelocity(NxVec3(-8, 0, 0));
    s.frame(60);
    ASSERT_EQ(s.recorder.pairs.size(), 3u);
    EXPECT_TRUE(samePair(s.recorder.pairs[2], fortress, b));

    // a, asleep again, is carried away by hand and dropped back on top.
    s.frame(300);
    ASSERT_TRUE(a->isSleeping());
    a->setGlobalPosition(NxVec3(-30, 1, 0));
    s.frame(2);
    a->setGlobalPosition(NxVec3(-2, 8, 0));
    s.frame(60);
    ASSERT_EQ(s.recorder.pairs.size(), 4u);
    EXPECT_TRUE(samePair(s.recorder.pairs[3], fortress, a));
}

// Recorded games played again in the test's own process: the input of each tick written down
// with a few words, kept in a recording file, and run tick by tick in a game begun from the
// recording's header as a replay begins it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/models.h"
#include "app/session.h"
#include "game/events.h"
#include "game/recording.h"
#include "game/tick.h"
#include "tests/game/game_world.h"

// The ticks of a game, written in order: each call adds ticks.
class TickScript {
public:
    // One tick whose input is the given events (none: an empty tick).
    TickScript &tick(std::vector<InputEvent> events = {})
    {
        ticks_.push_back(TickInput{std::move(events)});
        return *this;
    }
    TickScript &idle(int count)
    {
        ticks_.resize(ticks_.size() + std::size_t(count));
        return *this;
    }
    const std::vector<TickInput> &ticks() const { return ticks_; }

    static InputEvent turn(int right, int down) { return {InputKind::turn, right, down}; }
    static InputEvent key(char k) { return {InputKind::key, k, 0}; }
    static InputEvent press(int button = 0) { return {InputKind::press, button, 0}; }
    static InputEvent release(int button = 0) { return {InputKind::release, button, 0}; }
    // n presses of one key, in one tick's events.
    static std::vector<InputEvent> keys(char k, int n) { return std::vector<InputEvent>(std::size_t(n), key(k)); }

private:
    std::vector<TickInput> ticks_;
};

// A model of the command line as a recording keeps it, hashed as the game hashes it.
inline ModelPlacement recordedModel(const std::string &path, bool isStatic, NxVec3 at)
{
    ModelPlacement model;
    model.path = path;
    model.isStatic = isStatic;
    model.placed = true;
    model.at = at;
    std::string error;
    EXPECT_TRUE(hashFile(path, model.contentHash, error)) << error;
    return model;
}

inline const std::string &crateModelPath()
{
    static const std::string path = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj";
    return path;
}

// Writes a complete recording of the ticks; false with the writer's reason in error.
inline bool writeRecording(const std::string &path, const RecordingHeader &header,
                           const std::vector<TickInput> &ticks, std::string &error)
{
    RecordingWriter writer([] { return 0.0; });
    if (!writer.open(path, header, error))
        return false;
    for (const TickInput &tick : ticks)
        if (!writer.writeTick(tick))
            return error = writer.error(), false;
    if (!writer.close())
        return error = writer.error(), false;
    return true;
}

class ReplayWorld : public GameWorld {
protected:
    // A game begun as a headless replay of this header begins it, at tick 0.
    void begin(const RecordingHeader &header)
    {
        resetControls();
        ASSERT_EQ(resetGame(header, addModelBodies), "");
    }

    // The recording's ticks run one by one from a fresh world; after each, the tick number
    // (from 1) goes to onTick. The summary line at the end.
    template <class OnTick>
    std::string replay(const Recording &recording, OnTick onTick)
    {
        begin(recording.header);
        for (const TickInput &input : recording.ticks) {
            runTick(input);
            gGameEvents.clear();
            onTick(gTickCount);
        }
        return gameSummaryLine();
    }
    std::string replay(const Recording &recording)
    {
        return replay(recording, [](std::uint64_t) {});
    }

    // The ticks written to a file of this test's own and read back as a replay reads them.
    Recording recorded(const RecordingHeader &header, const std::vector<TickInput> &ticks)
    {
        const std::string path = std::string(FORTRESS_BINARY_DIR) + "/replay_world_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".rec";
        std::string error;
        Recording read;
        EXPECT_TRUE(writeRecording(path, header, ticks, error)) << error;
        EXPECT_TRUE(readRecording(path, read, error)) << error;
        EXPECT_TRUE(read.complete);
        std::remove(path.c_str());
        return read;
    }

    // The newest actor of a group; null when there is none.
    NxActor *newestOfGroup(NxActorGroup group) const
    {
        const std::vector<NxActor *> actors = actorsOfGroup(group);
        return actors.empty() ? nullptr : actors.back();
    }
};

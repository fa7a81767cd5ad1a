#include "app/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/coop.h"
#include "app/input.h"
#include "app/models.h"
#include "common/pacing.h"
#include "game/events.h"
#include "game/recording.h"
#include "game/replay.h"
#include "game/world.h"
#include "physics/scene.h"

namespace {

std::unique_ptr<RecordingWriter> gRecorder; // --record: the file being written
std::string gRecordPath;
bool gReplaying = false;                    // --replay: ticks come from gReplay
Recording gReplay;
std::unique_ptr<ReplayTicks> gReplayTicks; // gReplay's game ticks, one input per player each
bool gReplayOver = false;                   // gReplayTicks has given its last
bool gEnded = false;
bool gClassic = false;                      // the recording's frame

// The folder a path names a file in, with its last '/'; empty for a bare name.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char kChanged[] = "has changed since";

// Why the file at path is not the model the recording was played with (kChanged when its bytes
// differ); empty when it is.
std::string notTheModel(const std::string &path, std::uint64_t contentHash)
{
    std::uint64_t hash = 0;
    std::string why;
    if (!hashFile(path, hash, why)) {
        // why names the file already; its reason comes after the last colon.
        const std::size_t colon = why.rfind(": ");
        return "cannot be read: " + (colon == std::string::npos ? why : why.substr(colon + 2));
    }
    return hash == contentHash ? std::string() : kChanged;
}

// The recording's models must be the very files it was played with. A relative path is looked
// up from the current folder, as the game that recorded it took it, and then from the
// recording's own folder, where a recording passed on with its models has them; a model found
// there is played from there, and a line says so.
bool findRecordedModels(const std::string &recordingPath, std::string &error)
{
    const std::string besideRecording = folderOf(recordingPath);
    const std::string recording = "recording '" + recordingPath + "'";
    for (ModelPlacement &model : gReplay.header.models) {
        const std::string here = notTheModel(model.path, model.contentHash);
        if (here.empty())
            continue;
        if (model.path[0] == '/' || besideRecording.empty()) {
            error = here == kChanged
                        ? recording + " was played with another '" + model.path +
                              "': the file has changed since"
                        : recording + " needs model '" + model.path + "', which " + here;
            return false;
        }
        const std::string beside = besideRecording + model.path;
        const std::string there = notTheModel(beside, model.contentHash);
        if (!there.empty()) {
            error = recording + " needs model '" + model.path + "': in the current folder it " +
                    here + "; beside the recording, '" + beside + "' " + there;
            return false;
        }
        std::fprintf(stderr, "fortress: %s: model '%s' found beside the recording, as '%s'\n",
                     recording.c_str(), model.path.c_str(), beside.c_str());
        model.path = beside;
    }
    return true;
}

bool startReplay(CommandLine &commandLine, std::string &error)
{
    if (!readRecording(commandLine.replayPath, gReplay, error))
        return false;
    if (!findRecordedModels(commandLine.replayPath, error))
        return false;
    if (!gReplay.complete)
        std::fprintf(stderr, "fortress: %s\n", truncationNote(commandLine.replayPath, gReplay).c_str());
    const RecordingHeader &header = gReplay.header;
    commandLine.models = header.models;
    commandLine.sensitivity = header.sensitivity;
    commandLine.invertY = header.invertY;
    commandLine.classic = commandLine.classic || header.classic;
    gReplayTicks = std::make_unique<ReplayTicks>(gReplay);
    gReplaying = true;
    gReplayInput = true;
    return true;
}

bool startRecording(const GameSetup &setup, std::string &error)
{
    RecordingHeader header{setup, gClassic, gLocalPlayer};
    for (ModelPlacement &model : header.models) {
        std::string why;
        if (!hashFile(model.path, model.contentHash, why)) {
            // why names the file already; its reason comes after the last colon.
            const std::size_t colon = why.rfind(": ");
            error = "cannot read model '" + model.path + "': " +
                    (colon == std::string::npos ? why : why.substr(colon + 2));
            return false;
        }
    }
    gRecorder.reset(new RecordingWriter);
    if (!gRecorder->open(gRecordPath, header, error)) {
        gRecorder.reset();
        return false;
    }
    return true;
}

} // namespace

bool startSession(CommandLine &commandLine, GameSetup &setup, std::string &error)
{
    if (!commandLine.replayPath.empty() && !startReplay(commandLine, error))
        return false;
    // A game played live draws its waves from the clock; a replay from the seed it recorded.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    setup.seed = gReplaying ? gReplay.header.seed
                            : static_cast<std::uint32_t>(now / std::chrono::microseconds(1));
    setup.sensitivity = commandLine.sensitivity;
    setup.invertY = commandLine.invertY;
    setup.models = commandLine.models;
    if (gReplaying)
        setup.players = gReplay.header.players;
    // Before the recording is made: a model refused leaves no recording behind.
    for (const ModelPlacement &model : commandLine.models) {
        std::string notice;
        error = checkModel(model, &notice);
        if (!error.empty())
            return false;
        if (!notice.empty())
            std::fprintf(stderr, "fortress: %s\n", notice.c_str());
    }
    gRecordPath = commandLine.recordPath;
    gClassic = commandLine.classic;
    // A game played together is recorded once it begins, with every player in its setup.
    if (!gRecordPath.empty() && !commandLine.host && !commandLine.join &&
        !startRecording(setup, error))
        return false;
    return true;
}

int replayedPlayer()
{
    return gReplaying ? gReplay.header.localPlayer : 0;
}

bool recordGame(const GameSetup &setup, std::string &error)
{
    return gRecordPath.empty() || startRecording(setup, error);
}

bool nextSessionTicks(std::vector<TickInput> &inputs)
{
    if (gReplaying) {
        gReplayOver = gReplayOver || !gReplayTicks->next(inputs);
        return !gReplayOver;
    }
    if (isCoop()) {
        if (!nextCoopTick(inputs))
            return false;
    } else {
        inputs.assign(1, takeTickInput());
    }
    if (gRecorder && !(isCoop() ? gRecorder->writePlayersTick(inputs)
                                : gRecorder->writeTick(inputs[0]))) {
        std::fprintf(stderr, "fortress: recording into '%s' stopped: %s\n", gRecordPath.c_str(),
                     gRecorder->error().c_str());
        gRecorder.reset();
    }
    return true;
}

void sessionTickRan()
{
    if (isCoop())
        coopTickRan();
}

bool sessionOver(int &status)
{
    status = 0;
    if (gReplaying)
        return gReplayOver;
    return isCoop() && coopEnded(status);
}

void endSession()
{
    if (gEnded)
        return;
    gEnded = true;
    if (gRecorder) {
        if (!gRecorder->close())
            std::fprintf(stderr, "fortress: recording into '%s' could not be closed: %s\n",
                         gRecordPath.c_str(), gRecorder->error().c_str());
        gRecorder.reset();
    }
    // A game whose world was never made (no display) has nothing to tell.
    // Every machine of a game played together tells how it ended, in the same line.
    if ((gReplaying || !gRecordPath.empty() || isCoop()) && gScene) {
        std::printf("%s\n", gameSummaryLine().c_str());
        std::fflush(stdout);
    }
}

void quitGame()
{
    std::exit(0);
}

void askToQuit()
{
    if (!endCoopForAll())
        quitGame();
}

void endGame(int status)
{
    std::exit(status);
}

int runHeadlessReplay(const GameSetup &setup)
{
    const std::string error = resetGame(setup, addModelBodies);
    gLocalPlayer = replayedPlayer();
    if (!error.empty()) {
        std::fprintf(stderr, "fortress: %s\n", error.c_str());
        return BAD_START_STATUS;
    }
    std::vector<TickInput> inputs;
    while (nextSessionTicks(inputs)) {
        runPlayersTick(inputs);
        // Nobody hears or sees the events here.
        gGameEvents.clear();
    }
    endSession();
    return 0;
}

bool sessionWorldBegun(ModelBodyMaker makeBodies)
{
    static bool recorded = false;
    if (!isCoop() || recorded)
        return true;
    if (!coopWorldBegun(makeBodies))
        return false;
    recorded = true;
    std::string error;
    if (!recordGame(coopSetup(), error)) {
        std::fprintf(stderr, "fortress: cannot record: %s\n", error.c_str());
        leaveCoop();
        std::exit(BAD_START_STATUS);
    }
    return true;
}

int runHeadlessCoop(bool (*stopAsked)())
{
    int status = 0;
    while (!sessionWorldBegun(addModelBodies)) {
        if (coopEnded(status)) { // this player could not join
            printCoopLines();
            return status;
        }
        if (stopAsked())
            return 0;
        serviceCoop(10);
    }
    // The clock paces the ticks as in the window; the waits between them serve the network.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point origin = Clock::now();
    const auto seconds = [origin] {
        return std::chrono::duration<double>(Clock::now() - origin).count();
    };
    TickPacer pacer(
        seconds,
        [&seconds](double until) {
            for (double left = until - seconds(); left > 0; left = until - seconds())
                serviceCoop(std::max(1, int(left * 1000)));
        },
        framePacingEnabled());
    std::vector<TickInput> inputs;
    bool ending = false;
    while (!sessionOver(status)) {
        if (stopAsked() && !ending) {
            ending = true;
            if (!endCoopForAll())
                break;
        }
        const int ticks = pacer.startFrame();
        bool ran = false;
        for (int i = 0; i < ticks && nextSessionTicks(inputs); ++i) {
            runPlayersTick(inputs);
            sessionTickRan();
            gGameEvents.clear(); // nobody hears or sees them here
            ran = true;
        }
        printCoopLines();
        if (!ran)
            serviceCoop(1);
    }
    printCoopLines();
    return status;
}

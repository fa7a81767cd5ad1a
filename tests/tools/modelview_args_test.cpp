// modelview's command line without a display: --help prints the usage and succeeds, and every
// mistake says what was wrong before the usage, with status 2, before GLUT is started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace {

// Serves only as a plausible path: each case using it is refused while the arguments are read,
// before a model is loaded.
const std::string kCrate = std::string(FORTRESS_SOURCE_DIR) + "/tools/modelview/models/crate.obj";

// Goes through env, which removes DISPLAY and then becomes the viewer, so the exit status and
// output are the viewer's own.
testproc::Result runWithoutDisplay(const std::vector<std::string> &args)
{
    // Order matters: env reads its options up to the program name, and what follows goes to the
    // viewer.
    std::vector<std::string> all = {"-u", "DISPLAY", MODELVIEW};
    all.insert(all.end(), args.begin(), args.end());
    return testproc::run("/usr/bin/env", all, 20000);
}

} // namespace

TEST(ModelviewArguments, HelpPrintsTheUsageWithoutADisplay)
{
    testproc::Result help = runWithoutDisplay({"--help"});
    ASSERT_FALSE(help.timedOut);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match only at the start, so 0 means the output
    // begins with this line.
    EXPECT_EQ(help.out.rfind("usage: modelview [--strict] [--up y|z|x] FILE.obj [GLUT options]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("h cooked shape on/off"), std::string::npos) << help.out;
}

TEST(ModelviewArguments, MistakesSayWhatWasWrongThenTheUsage)
{
    // Taken from the program itself, so rewording the usage needs no change here; were it empty, a
    // message without usage would pass.
    const std::string usage = runWithoutDisplay({"--help"}).out;
    ASSERT_FALSE(usage.empty());
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The missing-file check precedes the one for --static, so that case needs a path to reach its
    // own message.
    const std::vector<Case> cases = {
        {{"--bogus", kCrate}, "modelview: unknown option '--bogus'\n"},
        {{kCrate, "-x"}, "modelview: unknown option '-x'\n"},
        {{}, "modelview: no model file given\n"},
        {{"--drop"}, "modelview: no model file given\n"},
        {{kCrate, "b.obj"}, "modelview: one model at a time: '" + kCrate + "' and 'b.obj'\n"},
        {{"--static", kCrate}, "modelview: --static needs --drop\n"},
        {{kCrate, "-display"}, "modelview: option '-display' needs a value\n"},
        {{kCrate, "--up"}, "modelview: --up needs an axis: y, z or x\n"},
        {{"--up", "Z", kCrate}, "modelview: --up takes the axis that points up: y, z or x, not 'Z'\n"},
        {{"--up=", kCrate}, "modelview: --up takes the axis that points up: y, z or x, not ''\n"},
    };
    for (const Case &c : cases) {
        testproc::Result r = runWithoutDisplay(c.args);
        ASSERT_FALSE(r.timedOut) << c.line;
        EXPECT_EQ(r.exitStatus, 2) << c.line;
        EXPECT_EQ(r.err, c.line + usage);
        EXPECT_EQ(r.out, "") << c.line;
    }
}

// The game's command line: what each argument list asks for, and the one line that refuses
// what cannot be followed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// The outcome of one parse call. Success tests stop at ASSERT_TRUE(p.ok) before they trust line,
// and refusal tests look only at ok and error, so what line holds after a refusal is left open.
struct Parsed {
    bool ok;
    CommandLine line;
    std::string error;
};

// Runs the parser on the arguments as a user would type them after the program name. The vector is
// taken by value because the helper inserts into it, which also lets a test pass a braced list or
// a table row that must stay unchanged.
Parsed parse(std::vector<const char *> args)
{
    // The parser expects main's layout with the program name at index 0. Without this the first
    // real argument would sit in that place. The name comes back as the first entry of
    // glutArguments.
    args.insert(args.begin(), "fortress");
    Parsed p;
    // The count includes the inserted name, so parse({"--mute"}) hands over 2. The array has no
    // null pointer after its last entry, unlike main's argv, so the parser must stop by the count
    // alone.
    p.ok = parseCommandLine(int(args.size()), args.data(), p.line, p.error);
    return p;
}

} // namespace

TEST(CommandLine, NoArgumentsAskForNothing)
{
    Parsed p = parse({});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.line.models.empty());
    EXPECT_FALSE(p.line.help);
    EXPECT_FALSE(p.line.mute);
    // The list for GLUT is itself an argument vector, so the program name stays as its first entry
    // even when there is no option to pass on.
    EXPECT_EQ(p.line.glutArguments, std::vector<std::string>{"fortress"});
}

// An option for a model applies to the latest --model before it, and the options of one model may
// come in either order. Here a.obj gets only --static, b.obj only --at, and c.obj both.
TEST(CommandLine, ModelsTakeTheOptionsThatFollowThem)
{
    Parsed p = parse({"--model", "a.obj", "--static", "--model", "b.obj", "--at", "1.5,-2,3e1",
                      "--model", "c.obj", "--at", "0,0,0", "--static"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.line.models.size(), 3u);
    EXPECT_EQ(p.line.models[0].path, "a.obj");
    EXPECT_TRUE(p.line.models[0].isStatic);
    // The --at that follows b.obj must not reach back to the model before it.
    EXPECT_FALSE(p.line.models[0].placed);
    EXPECT_EQ(p.line.models[1].path, "b.obj");
    EXPECT_FALSE(p.line.models[1].isStatic);
    EXPECT_TRUE(p.line.models[1].placed);
    // Each number may have a sign, a fraction or an exponent: 3e1 reads as 30. All three values
    // are exact in a float, so comparing for equality is sound.
    EXPECT_EQ(p.line.models[1].at, NxVec3(1.5f, -2, 30));
    EXPECT_TRUE(p.line.models[2].isStatic);
    // An explicit 0,0,0 still counts as placed. The flag, not the coordinates, tells a model put
    // at the origin from one given no position.
    EXPECT_TRUE(p.line.models[2].placed);
}

// A value may be the next argument or be joined with "=", and both forms may be mixed for one
// model: the first has a joined path, a separate size and a joined position.
TEST(CommandLine, SizeScaleAndJoinedValues)
{
    Parsed p = parse({"--model=a b.obj", "--size", "4", "--at=1,2,3", "--model", "c.obj",
                      "--scale=0.5", "--static", "--model", "d=e.obj"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.line.models.size(), 3u);
    EXPECT_EQ(p.line.models[0].path, "a b.obj");
    EXPECT_EQ(p.line.models[0].size, 4.0f);
    // Zero stands for "not given". It cannot clash with a real value, since --size and --scale
    // refuse anything that is not greater than 0.
    EXPECT_EQ(p.line.models[0].scale, 0.0f);
    EXPECT_TRUE(p.line.models[0].placed);
    EXPECT_EQ(p.line.models[0].at, NxVec3(1, 2, 3));
    EXPECT_EQ(p.line.models[1].size, 0.0f);
    EXPECT_EQ(p.line.models[1].scale, 0.5f);
    EXPECT_TRUE(p.line.models[1].isStatic);
    // Only an option's own "=" splits it: a file name may hold one.
    EXPECT_EQ(p.line.models[2].path, "d=e.obj");
    EXPECT_EQ(p.line.models[2].size, 0.0f);
}

// The axis is kept per model: the z given for a.obj does not carry over to b.glb, which falls back
// to the default y, and c.obj takes its own x in the joined form.
TEST(CommandLine, UpAxisBelongsToTheModelBeforeIt)
{
    Parsed p = parse({"--model", "a.obj", "--up", "z", "--model", "b.glb", "--model", "c.obj",
                      "--up=x", "--static"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.line.models.size(), 3u);
    EXPECT_EQ(p.line.models[0].upAxis, 'z');
    EXPECT_EQ(p.line.models[1].upAxis, 'y');
    EXPECT_EQ(p.line.models[2].upAxis, 'x');
    EXPECT_TRUE(p.line.models[2].isStatic);
}

// GLUT's options are picked out from among the game's own. -geometry and -display each bring the
// argument after them, -iconic stands alone, and "--model a.obj" is removed from between them,
// with the order of the rest kept.
TEST(CommandLine, GlutOptionsArePassedOnWithTheirValues)
{
    Parsed p = parse({"-geometry", "640x480+0+0", "--model", "a.obj", "-iconic", "-display", ":3"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.line.glutArguments,
              (std::vector<std::string>{"fortress", "-geometry", "640x480+0+0", "-iconic", "-display", ":3"}));
    ASSERT_EQ(p.line.models.size(), 1u);
    EXPECT_TRUE(parse({"--help"}).line.help);
    EXPECT_TRUE(parse({"-h"}).line.help);
    EXPECT_TRUE(parse({"--mute"}).line.mute);
}

TEST(CommandLine, LookSettingsAndTheClassicFrame)
{
    // One row: the arguments and the three settings expected from them. A setting that the row
    // does not mention is expected at its default, so each row also shows that one option leaves
    // the others alone.
    struct Case {
        std::vector<const char *> args;
        float sensitivity;
        bool invertY, classic;
    };
    // The empty first row pins the defaults. 100 is accepted as the inclusive upper limit, while
    // the refusal table turns down 100.01. "+.5" shows that a plus sign and a missing leading
    // digit are fine. The last row repeats --invert-y, which stays on rather than toggling back; a
    // repeated --sensitivity, by contrast, is refused.
    const Case cases[] = {
        {{}, 0.8f, false, false},
        {{"--sensitivity", "0.25"}, 0.25f, false, false},
        {{"--sensitivity=2"}, 2.0f, false, false},
        {{"--sensitivity", "1e-3"}, 0.001f, false, false},
        {{"--sensitivity", "+.5"}, 0.5f, false, false},
        {{"--sensitivity", "100"}, 100.0f, false, false},
        {{"--invert-y"}, 0.8f, true, false},
        {{"--classic"}, 0.8f, false, true},
        {{"--classic", "--invert-y", "--sensitivity", "1.5", "--invert-y"}, 1.5f, true, true},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        // The comparison is exact, so the parsed text must give the same float as the literal:
        // "1e-3" has to equal 0.001f to the last bit. The argument count is printed as a hint to
        // the failing row.
        EXPECT_EQ(p.line.sensitivity, c.sensitivity) << c.args.size();
        EXPECT_EQ(p.line.invertY, c.invertY) << c.args.size();
        EXPECT_EQ(p.line.classic, c.classic) << c.args.size();
        // The game's settings are consumed by the parser; one left in this list would reach GLUT.
        EXPECT_EQ(p.line.glutArguments, std::vector<std::string>{"fortress"});
    }
    // Among models and GLUT's options, the settings take nothing from them.
    Parsed p = parse({"--model", "a.obj", "--sensitivity", "0.5", "--static", "-geometry",
                      "640x480", "--invert-y", "--at", "1,2,3"});
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.line.models.size(), 1u);
    // --static follows --sensitivity and its value, and --at follows even a GLUT option, yet both
    // still belong to a.obj. Only another --model changes which model is meant.
    EXPECT_TRUE(p.line.models[0].isStatic);
    EXPECT_TRUE(p.line.models[0].placed);
    EXPECT_EQ(p.line.sensitivity, 0.5f);
    EXPECT_TRUE(p.line.invertY);
    EXPECT_TRUE(p.line.hasGlutGeometry());
}

TEST(CommandLine, RecordingAndReplaying)
{
    Parsed p = parse({"--record", "game.rec", "--model", "a.obj", "--classic"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.line.recordPath, "game.rec");
    // An empty path means that the option was not given, which is why "--replay=" is refused
    // instead of being stored.
    EXPECT_EQ(p.line.replayPath, "");
    EXPECT_FALSE(p.line.headless);
    // The whole result is replaced, so nothing of the recording case above remains. --headless
    // comes before the --replay it depends on, so that pairing cannot be refused as soon as
    // --headless is met. --classic is allowed in a replay, unlike the look settings.
    p = parse({"--headless", "--replay=my game.rec", "--classic", "--mute", "-geometry", "800x600"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.line.replayPath, "my game.rec");
    EXPECT_TRUE(p.line.headless);
    EXPECT_TRUE(p.line.classic);
    EXPECT_TRUE(p.line.mute);
    EXPECT_TRUE(p.line.hasGlutGeometry());
}

// --host takes nothing, a port, or an address and a port; --join a name or address with or
// without a port; an IPv6 address goes in brackets before a port.
TEST(CommandLine, HostingAndJoining)
{
    // An empty address and port 0 mean that the user named none. Port 0 is free for this because
    // "--host 0" is refused.
    struct Case {
        std::vector<const char *> args;
        bool host;
        const char *address;
        int port;
    };
    // The value of --host is optional, so a following --players must not be swallowed as an
    // address. A bare 5000 after --host is a port. For --join, brackets are stripped from
    // "[::1]:5000", whereas the unbracketed "fe80::1" is an address as a whole: its last colon
    // does not start a port.
    const Case cases[] = {
        {{"--host"}, true, "", 0},
        {{"--host", "--players", "3"}, true, "", 0},
        {{"--host", "5000"}, true, "", 5000},
        {{"--host=127.0.0.1:5000"}, true, "127.0.0.1", 5000},
        {{"--join", "desk.local"}, false, "desk.local", 0},
        {{"--join", "10.0.0.7:47601"}, false, "10.0.0.7", 47601},
        {{"--join", "[::1]:5000"}, false, "::1", 5000},
        {{"--join", "fe80::1"}, false, "fe80::1", 0},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << c.args[0] << ": " << p.error;
        EXPECT_EQ(p.line.host, c.host);
        // No row uses both options, so the one host column serves for both flags.
        EXPECT_EQ(p.line.join, !c.host);
        EXPECT_EQ(p.line.address, c.address);
        EXPECT_EQ(p.line.port, c.port);
    }
    // --headless is accepted with --host here because --bot is given too, and recording is allowed
    // while hosting. Two players is the lowest count accepted.
    Parsed p = parse({"--headless", "--host", "--players", "2", "--bot", "a.rec", "--name", "Zé",
                      "--record", "g.rec"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.line.players, 2);
    EXPECT_EQ(p.line.botPath, "a.rec");
    // The é is encoded outside ASCII, so the rule against control characters must not reject such
    // bytes.
    EXPECT_EQ(p.line.name, "Zé");
    EXPECT_EQ(p.line.recordPath, "g.rec");
}

TEST(CommandLine, HelpNamesTheSettingsAndTheKeys)
{
    const std::string usage = GAME_USAGE;
    // The fragments are matched with their inner spacing, so a shifted column fails as well as a
    // changed word. The two leading spaces before "h" keep that entry from matching in the middle
    // of other text.
    for (const char *text : {"[--sensitivity D] [--invert-y] [--classic]",
                             "--sensitivity D   turn the view D degrees per pixel",
                             "(default 0.8)", "--invert-y        moving the mouse up looks down",
                             "--classic         draw the HUD alone", "--sensitivity=D",
                             "  h                      show or hide the help",
                             "plain, grippy, sticky, bouncy", "[--record FILE]",
                             "fortress [--headless] --replay FILE", "--record=FILE"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

// The text is built from the option table: it stays the text users and scripts know, byte for
// byte, lines wrapped where they were.
TEST(CommandLine, HelpIsTheUsageAsItWasWritten)
{
    const std::string path = std::string(FORTRESS_SOURCE_DIR) + "/tests/app/fixtures/fortress_help.txt";
    // Binary mode keeps line endings from being translated on platforms that do so, which a
    // comparison byte for byte depends on.
    std::ifstream file(path, std::ios::binary);
    // Stops at a fixture that cannot be opened and prints its path, instead of reporting a
    // confusing difference against empty text.
    ASSERT_TRUE(file) << path;
    std::ostringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(std::string(GAME_USAGE), expected.str());
}

// Every GLUT option goes to glutInit untouched, its value with it, wherever it stands.
TEST(CommandLine, EveryGlutOptionIsPassedOn)
{
    // -display takes the next argument whatever it looks like, so "--model" becomes its value here
    // and no model is asked for. The -iconic after it is then an option of its own, not a file
    // name.
    Parsed p = parse({"-direct", "--mute", "-indirect", "-sync", "-gldebug", "-display", "--model",
                      "-iconic", "--classic"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.line.glutArguments,
              (std::vector<std::string>{"fortress", "-direct", "-indirect", "-sync", "-gldebug",
                                        "-display", "--model", "-iconic"}));
    EXPECT_TRUE(p.line.mute);
    EXPECT_TRUE(p.line.classic);
    EXPECT_TRUE(p.line.models.empty());
    // With no -geometry among the options, the parser must not report one, even though other GLUT
    // options are present.
    EXPECT_FALSE(p.line.hasGlutGeometry());
}

TEST(CommandLine, RefusalsSayWhyInOneLine)
{
    // One refused command line and the complete message expected for it, including the quoted
    // value where one was given.
    struct Case {
        std::vector<const char *> args;
        const char *error;
    };
    // Close rows mark where one rule ends and another begins. "--bogus=1" is reported without its
    // value, but "-h=1" whole, since single-dash options are not split at "=". "--up -z" takes the
    // dashed argument as a value and then refuses it. A missing value ends the message early,
    // while an empty one is quoted as ''. 1e99 is too large for a float; 1e38 fits but exceeds the
    // limit of 100. The later rows cover options that are valid alone but not together, or that
    // need a partner.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see fortress --help)"},
        {{"crate.obj"}, "unexpected argument 'crate.obj' (see fortress --help)"},
        {{"--model"}, "--model needs a file name"},
        {{"--static"}, "--static belongs after the --model it applies to"},
        {{"--at", "1,2,3"}, "--at belongs after the --model it applies to"},
        {{"--model", "a.obj", "--at"}, "--at takes X,Y,Z: three numbers separated by commas"},
        {{"--model", "a.obj", "--at", "1,2"}, "--at takes X,Y,Z: three numbers separated by commas, not '1,2'"},
        {{"--model", "a.obj", "--at", "1,2,3,4"}, "--at takes X,Y,Z: three numbers separated by commas, not '1,2,3,4'"},
        {{"--model", "a.obj", "--at", "1,,3"}, "--at takes X,Y,Z: three numbers separated by commas, not '1,,3'"},
        {{"--model", "a.obj", "--at", "x,y,z"}, "--at takes X,Y,Z: three numbers separated by commas, not 'x,y,z'"},
        {{"--model", "a.obj", "--at", "1, 2,3"}, "--at takes X,Y,Z: three numbers separated by commas, not '1, 2,3'"},
        {{"--model", "a.obj", "--at", "nan,0,0"}, "--at takes X,Y,Z: three numbers separated by commas, not 'nan,0,0'"},
        {{"--model", "a.obj", "--at", "1e99,0,0"}, "--at takes X,Y,Z: three numbers separated by commas, not '1e99,0,0'"},
        {{"--model", "a.obj", "--at", "1,2,3", "--at", "4,5,6"}, "--at is given twice for a.obj"},
        {{"-geometry"}, "-geometry needs a value"},
        {{"--mute", "-display"}, "-display needs a value"},
        {{"-geometry=640x480"}, "unknown option '-geometry=640x480' (see fortress --help)"},
        {{"--geometry", "640x480"}, "unknown option '--geometry' (see fortress --help)"},
        {{"-h=1"}, "unknown option '-h=1' (see fortress --help)"},
        {{"--help=1"}, "--help takes no value"},
        {{"--size", "4"}, "--size belongs after the --model it applies to"},
        {{"--model", "a.obj", "--size"}, "--size takes a length L: a number greater than 0"},
        {{"--model", "a.obj", "--size", "0"}, "--size takes a length L: a number greater than 0, not '0'"},
        {{"--model", "a.obj", "--size=-3"}, "--size takes a length L: a number greater than 0, not '-3'"},
        {{"--model", "a.obj", "--size", "4m"}, "--size takes a length L: a number greater than 0, not '4m'"},
        {{"--model", "a.obj", "--size", "inf"}, "--size takes a length L: a number greater than 0, not 'inf'"},
        {{"--model", "a.obj", "--scale", "nan"}, "--scale takes a factor S: a number greater than 0, not 'nan'"},
        {{"--model", "a.obj", "--scale="}, "--scale takes a factor S: a number greater than 0, not ''"},
        {{"--model", "a.obj", "--size", "2", "--size", "3"}, "--size is given twice for a.obj"},
        {{"--model", "a.obj", "--size", "2", "--scale", "3"}, "--size and --scale are both given for a.obj: give one"},
        {{"--model="}, "--model needs a file name"},
        {{"--up", "z"}, "--up belongs after the --model it applies to"},
        {{"--model", "a.obj", "--up"}, "--up takes the axis that points up: y, z or x"},
        {{"--model", "a.obj", "--up", "Z"}, "--up takes the axis that points up: y, z or x, not 'Z'"},
        {{"--model", "a.obj", "--up", "-z"}, "--up takes the axis that points up: y, z or x, not '-z'"},
        {{"--model", "a.obj", "--up="}, "--up takes the axis that points up: y, z or x, not ''"},
        {{"--model", "a.obj", "--up", "zz"}, "--up takes the axis that points up: y, z or x, not 'zz'"},
        {{"--model", "a.obj", "--up", "z", "--up", "y"}, "--up is given twice for a.obj"},
        {{"--model", "a.obj", "--static=yes"}, "--static takes no value"},
        {{"--mute=no"}, "--mute takes no value"},
        {{"--bogus=1"}, "unknown option '--bogus' (see fortress --help)"},
        {{"--sensitivity"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100"},
        {{"--sensitivity", "0"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not '0'"},
        {{"--sensitivity=-1"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not '-1'"},
        {{"--sensitivity", "nan"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not 'nan'"},
        {{"--sensitivity", "inf"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not 'inf'"},
        {{"--sensitivity", "1e99"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not '1e99'"},
        {{"--sensitivity", "1e38"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not '1e38'"},
        {{"--sensitivity", "100.01"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not '100.01'"},
        {{"--sensitivity", "fast"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not 'fast'"},
        {{"--sensitivity", "0.5x"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not '0.5x'"},
        {{"--sensitivity", " 1"}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not ' 1'"},
        {{"--sensitivity="}, "--sensitivity takes degrees per pixel D: a number greater than 0 and at most 100, not ''"},
        {{"--sensitivity", "1", "--sensitivity=2"}, "--sensitivity is given twice"},
        {{"--invert-y=yes"}, "--invert-y takes no value"},
        {{"--classic=1"}, "--classic takes no value"},
        {{"--invert"}, "unknown option '--invert' (see fortress --help)"},
        {{"--record"}, "--record needs a file name"},
        {{"--replay="}, "--replay needs a file name"},
        {{"--record", "a.rec", "--record", "b.rec"}, "--record is given twice"},
        {{"--host", "--join", "h"}, "--host and --join cannot go together"},
        {{"--host", "0"}, "--host takes a port, or an address and a port (127.0.0.1:47600), not '0'"},
        {{"--host", "h:70000"}, "--host takes a port, or an address and a port (127.0.0.1:47600), not 'h:70000'"},
        {{"--host", "h:"}, "--host takes a port, or an address and a port (127.0.0.1:47600), not 'h:'"},
        {{"--join"}, "--join takes the host's name or address, with :PORT when it is not 47600"},
        {{"--join", "[::1"}, "--join takes the host's name or address, with :PORT when it is not 47600, not '[::1'"},
        {{"--join", "h:x"}, "--join takes the host's name or address, with :PORT when it is not 47600, not 'h:x'"},
        {{"--join", "h", "--model", "a.obj"}, "--model cannot go with --join: the host's game brings its models"},
        {{"--host", "--replay", "g.rec"}, "--host cannot go with --replay"},
        {{"--bot", "a.rec"}, "--bot goes with --host or --join"},
        {{"--join", "h", "--players", "2"}, "--players goes with --host"},
        {{"--host", "--players", "1"}, "--players takes a number of players, 2 to 4, not '1'"},
        {{"--host", "--players", "5"}, "--players takes a number of players, 2 to 4, not '5'"},
        {{"--host", "--headless"}, "--headless with --host needs --bot FILE: a player with no window plays from a recording"},
        {{"--join", "h", "--name", ""}, "--name takes a name of 1 to 32 bytes without control characters, not ''"},
        {{"--join", "h", "--name", "a\x1b[2Jb"}, "--name takes a name of 1 to 32 bytes without control characters, not 'a\x1b[2Jb'"},
        {{"--headless=1", "--replay", "a.rec"}, "--headless takes no value"},
        {{"--headless"}, "--headless goes with --replay FILE"},
        {{"--headless", "--record", "a.rec"}, "--headless goes with --replay FILE"},
        {{"--replay", "a.rec", "--record", "b.rec"}, "--record and --replay cannot go together"},
        {{"--model", "a.obj", "--replay", "a.rec"}, "--model cannot go with --replay: the recording brings its own models"},
        {{"--replay", "a.rec", "--sensitivity", "2"}, "--sensitivity cannot go with --replay: the recording keeps the look settings it was played with"},
        {{"--invert-y", "--replay=a.rec"}, "--invert-y cannot go with --replay: the recording keeps the look settings it was played with"},
    };
    for (const Case &c : cases) {
        Parsed p = parse(c.args);
        // Prints the expected message, which identifies the row better than its arguments would.
        EXPECT_FALSE(p.ok) << c.error;
        EXPECT_EQ(p.error, c.error);
        // Equality alone would let a line break through if a row's expected text held one too;
        // this keeps the one-line rule for rows added later.
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

// The settings file: what each line does, what a bad one does, the command line over it, files
// that are no settings files, the rewrite that keeps a changed setting, the key map, and the
// real program's --settings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/settings.h"
#include "common/gl.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using testfiles::readAll;
using testfiles::writeAll;

std::string scratch(const std::string &name)
{
    return testfiles::scratch("settings_test", name);
}

Settings parsed(const std::string &text, std::vector<std::string> &warnings)
{
    Settings s;
    parseSettings(text, "f.conf", s, warnings);
    return s;
}

} // namespace

TEST(Settings, EachSettingFromItsLine)
{
    std::vector<std::string> warnings;
    const Settings s = parsed("# mine\n"
                              "sensitivity = 2.5\n"
                              "invert-y=yes\n"
                              "  mute = on   # quiet\n"
                              "classic = true\n"
                              "name = Ana Lima\n"
                              "\n"
                              "window-size = 800x600\n"
                              "full-screen = 1\n"
                              "key-forward = up\n"
                              "key-back = down\n"
                              "key-left = left\n"
                              "key-right = right\n"
                              "key-pause = space\n"
                              "key-help = f5\n"
                              "key-sound = M\n",
                              warnings);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_FLOAT_EQ(s.sensitivity, 2.5f);
    EXPECT_TRUE(s.invertY && s.mute && s.classic && s.fullScreen);
    EXPECT_EQ(s.name, "Ana Lima");
    EXPECT_EQ(s.windowWidth, 800);
    EXPECT_EQ(s.windowHeight, 600);
    EXPECT_TRUE((s.keys[int(KeyAction::forward)] == WindowKey{true, GLUT_KEY_UP}));
    EXPECT_TRUE((s.keys[int(KeyAction::right)] == WindowKey{true, GLUT_KEY_RIGHT}));
    EXPECT_TRUE((s.keys[int(KeyAction::pause)] == WindowKey{false, ' '}));
    EXPECT_TRUE((s.keys[int(KeyAction::help)] == WindowKey{true, GLUT_KEY_F5}));
    EXPECT_TRUE((s.keys[int(KeyAction::sound)] == WindowKey{false, 'M'}));
    EXPECT_TRUE((s.keys[int(KeyAction::plain)] == WindowKey{false, 'z'})); // not in the file
    EXPECT_EQ(s.origin[int(SettingId::mute)], SettingOrigin::file);
    EXPECT_EQ(s.line[int(SettingId::mute)], 4);
    EXPECT_EQ(s.origin[int(SettingId::firstKey) + int(KeyAction::plain)], SettingOrigin::byDefault);
}

// One warning for each bad line, naming the file and line; the setting keeps its default, even
// over an earlier good line of the same key.
TEST(Settings, BadLinesWarnOnceAndLeaveTheDefault)
{
    struct Case {
        const char *text;
        const char *warning;
        SettingId id;
    };
    const Case cases[] = {
        {"sensitivity = 0\n", "f.conf:1: sensitivity takes degrees per pixel: a number greater "
                              "than 0 and at most 100; the default 0.8 stays", SettingId::sensitivity},
        {"sensitivity = 2\nsensitivity = 1e9\n", "f.conf:2: sensitivity takes", SettingId::sensitivity},
        {"sensitivity = 2x\n", "f.conf:1: sensitivity takes", SettingId::sensitivity},
        {"mute = maybe\n", "f.conf:1: mute takes yes or no; the default no stays", SettingId::mute},
        {"window-size = 800\n", "f.conf:1: window-size takes WIDTHxHEIGHT", SettingId::windowSize},
        {"window-size = 0x600\n", "f.conf:1: window-size takes", SettingId::windowSize},
        {"window-size = 99999x600\n", "f.conf:1: window-size takes", SettingId::windowSize},
        {"window-size = -800x600\n", "f.conf:1: window-size takes", SettingId::windowSize},
        {"key-forward = ww\n", "f.conf:1: key-forward takes one character", SettingId::firstKey},
        {"key-forward = f1\n", "f.conf:1: key-forward takes", SettingId::firstKey},
        {"key-forward =\n", "f.conf:1: key-forward takes", SettingId::firstKey},
        {"name = a\x01" "b\n", "f.conf:1: name takes a name without control characters", SettingId::name},
        {"\n\nbogus = 1\n", "f.conf:3: unknown setting 'bogus'; ignored", SettingId::name},
        {"just words\n", "f.conf:1: not a 'key = value' line; ignored", SettingId::name},
        {"\xff\xfe = 1\n", "f.conf:1: unknown setting '?\?'; ignored", SettingId::name},
    };
    const Settings defaults;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        const Settings s = parsed(c.text, warnings);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        EXPECT_EQ(settingValue(s, c.id), settingValue(defaults, c.id));
        EXPECT_EQ(s.origin[int(c.id)], SettingOrigin::byDefault);
    }
}

TEST(Settings, KeysTwoActionsShareAllGoBackToTheirDefaults)
{
    std::vector<std::string> warnings;
    // z is the plain projectile's key by default.
    const Settings s = parsed("key-forward = up\nkey-back = z\n", warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "f.conf: key-back and key-plain share the key 'z'; every key stays "
                           "at its default");
    const Settings defaults;
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        EXPECT_TRUE(s.keys[i] == defaults.keys[i]) << i;
}

// Defaults, the file over them, the command line over both; --settings says which is which.
TEST(Settings, CommandLineOverTheFileOverTheDefaults)
{
    std::vector<std::string> warnings;
    Settings s = parsed("sensitivity = 2\ninvert-y = yes\nmute = no\n", warnings);
    CommandLine commandLine;
    commandLine.sensitivity = 3;
    commandLine.sensitivityGiven = true;
    commandLine.mute = true;
    applyCommandLine(commandLine, s);
    EXPECT_FLOAT_EQ(s.sensitivity, 3);
    EXPECT_TRUE(s.invertY);
    EXPECT_TRUE(s.mute);
    EXPECT_FALSE(s.classic);
    const std::string text = describeSettings(s, "/x/fortress.conf");
    EXPECT_NE(text.find("\nsensitivity = 3             command line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ninvert-y = yes              /x/fortress.conf:2\n"), std::string::npos);
    EXPECT_NE(text.find("\nmute = yes                  command line\n"), std::string::npos);
    EXPECT_NE(text.find("\nclassic = no                default\n"), std::string::npos);
    EXPECT_NE(text.find("\nkey-forward = w             default\n"), std::string::npos);
}

// The file is outside input: anything that is not a small text file is refused with one
// warning, and the defaults stand; a missing file is no settings yet.
TEST(Settings, FilesThatAreNoSettingsFiles)
{
    const std::string missing = scratch("missing.conf");
    std::remove(missing.c_str());
    const std::string huge = scratch("huge.conf");
    writeAll(huge, std::string(SETTINGS_FILE_LIMIT + 1, '#'));
    const std::string binary = scratch("binary.conf");
    writeAll(binary, std::string("mute = yes\n\0\x01\x02", 14));
    const std::string fifo = scratch("fifo.conf");
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = scratch("folder.conf");
    ::mkdir(folder.c_str(), 0700);
    struct Case {
        std::string path;
        std::string warning; ///< empty: none
        bool readable;
    };
    const Case cases[] = {
        {missing, "", true},
        {huge, huge + ": cannot be read (the file is too large (65537 bytes; at most 65536 are read)); the defaults stand", false},
        {binary, binary + ": not a text file; the defaults stand", false},
        {fifo, fifo + ": cannot be read (the path is not a regular file); the defaults stand", false},
        {folder, folder + ": cannot be read (the path is a folder, not a file); the defaults stand", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> warnings;
        std::string text;
        bool readable = !c.readable;
        const Settings s = loadSettings(c.path, warnings, text, readable);
        EXPECT_EQ(readable, c.readable);
        EXPECT_FALSE(s.mute);
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], c.warning);
        }
    }
    std::remove(fifo.c_str());
}

// A setting the game changed is written where the file had it; comments, other lines and bad
// lines stay as the player wrote them.
TEST(Settings, RewriteKeepsTheFileAndChangesOnlyWhatChanged)
{
    const std::string text = "# my settings\nmute = yes  # shh\nbogus line\nwindow-size = 640x480\n"
                              "window-size = 800x600\nname = Ana";
    std::vector<std::string> warnings;
    Settings s = parsed(text, warnings);
    s.mute = false;
    s.windowWidth = 1280;
    s.windowHeight = 720;
    s.fullScreen = true;
    const std::string updated =
        updateSettingsText(text, s, {SettingId::mute, SettingId::windowSize, SettingId::fullScreen});
    EXPECT_EQ(updated, "# my settings\nmute = no\nbogus line\nwindow-size = 640x480\n"
                       "window-size = 1280x720\nname = Ana\nfull-screen = yes\n");
    // Read back, the file says what the game left.
    warnings.clear();
    const Settings again = parsed(updated, warnings);
    EXPECT_FALSE(again.mute);
    EXPECT_TRUE(again.fullScreen);
    EXPECT_EQ(again.windowWidth, 1280);
    EXPECT_EQ(warnings.size(), 1u); // the bad line, as before
}

TEST(Settings, WrittenWholeIntoFoldersMadeOnTheWay)
{
    const std::string path = scratch("made/on/the/way/fortress.conf");
    std::string why;
    ASSERT_TRUE(writeFileWhole(path, "mute = yes\n", why)) << why;
    EXPECT_EQ(readAll(path), "mute = yes\n");
    ASSERT_TRUE(writeFileWhole(path, "mute = no\n", why)) << why;
    EXPECT_EQ(readAll(path), "mute = no\n");
    // Written over a folder: refused, with the reason.
    EXPECT_FALSE(writeFileWhole(scratch("made"), "x", why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
}

TEST(Settings, PathsFromTheEnvironment)
{
    const char *config = std::getenv("XDG_CONFIG_HOME"), *home = std::getenv("HOME");
    const std::string saved = config ? config : "", savedHome = home ? home : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settingsPath(), "/cfg/fortress/fortress.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the rules say
    ::setenv("HOME", "/home/ana", 1);
    EXPECT_EQ(settingsPath(), "/home/ana/.config/fortress/fortress.conf");
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

// The real program: --settings prints the file's settings under the command line's, with the
// file's warnings on standard error; the developer's own settings are never read.
TEST(Settings, ProgramPrintsTheSettingsInForce)
{
    const std::string home = scratch("home");
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/fortress").c_str(), 0700);
    writeAll(home + "/fortress/fortress.conf", "invert-y = yes\nkey-forward = up\nmute = loud\n");
    const testproc::Result r = testproc::run(
        "/usr/bin/env", {"-u", "DISPLAY", "XDG_CONFIG_HOME=" + home, FORTRESS_BINARY,
                         "--settings", "--sensitivity", "4"},
        20000);
    EXPECT_EQ(r.exitStatus, 0);
    const std::string file = home + "/fortress/fortress.conf";
    EXPECT_EQ(r.err, "fortress: " + file + ":3: mute takes yes or no; the default no stays\n");
    EXPECT_EQ(r.out.rfind("settings file: " + file + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nsensitivity = 4             command line\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\ninvert-y = yes              " + file + ":1\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nkey-forward = up            " + file + ":2\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nmute = no                   default\n"), std::string::npos);
}

// The suite's games write their settings and best games into the build, never into the
// developer's own home: CTest hands every test both folders.
TEST(Settings, TestsRunWithTheirOwnFolders)
{
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        const char *folder = std::getenv(variable);
        ASSERT_NE(folder, nullptr) << variable;
        EXPECT_EQ(std::string(folder).rfind(FORTRESS_BINARY_DIR, 0), 0u) << folder;
    }
}

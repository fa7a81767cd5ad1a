// The player's settings, kept between games in $XDG_CONFIG_HOME/fortress/fortress.conf: plain
// "key = value" lines with '#' comments. Defaults, then the file, then the command line; the
// window's keys are mapped here onto the game's own keys, so ticks and recordings never see them.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"

// A key as GLUT reports it: a character (keyboard callback) or a special key (arrows, F keys).
struct WindowKey {
    bool special = false;
    int code = 0; ///< the character, or GLUT_KEY_*
    bool operator==(const WindowKey &o) const { return special == o.special && code == o.code; }
};

// What a bound key does. The first nine are the game's keys of a tick's input.
enum class KeyAction { forward, back, left, right, plain, grippy, sticky, bouncy, pause, sound, help };
const int KEY_ACTION_COUNT = 11;
// The game's own key an action stands for in a tick's input ('w' for forward); 0 for sound and
// help, which act on the window alone.
unsigned char gameKeyOf(KeyAction action);

enum class SettingId {
    sensitivity, invertY, mute, classic, name, windowSize, fullScreen,
    firstKey // then one per KeyAction, in its order
};
const int SETTING_COUNT = int(SettingId::firstKey) + KEY_ACTION_COUNT;

enum class SettingOrigin { byDefault, file, commandLine };

struct Settings {
    float sensitivity = 0.8f;   ///< degrees of turn per pixel of mouse motion
    bool invertY = false;
    bool mute = false;
    bool classic = false;
    std::string name;           ///< the player's name, kept with the best games
    int windowWidth = 1024, windowHeight = 768; ///< pixels, when not full screen
    bool fullScreen = false;
    WindowKey keys[KEY_ACTION_COUNT];
    SettingOrigin origin[SETTING_COUNT] = {};
    int line[SETTING_COUNT] = {}; ///< the file's line of a setting from the file

    Settings(); ///< every setting at its default
};

const unsigned SETTINGS_FILE_LIMIT = 64 * 1024; ///< bytes; a larger settings file is refused
const int WINDOW_SIDE_LIMIT = 16384;            ///< pixels, the largest window side kept

// $XDG_CONFIG_HOME/fortress/fortress.conf, or ~/.config/...; empty when neither variable names
// an absolute folder.
std::string settingsPath();
// The name of a setting in the file ("invert-y", "key-forward").
const char *settingName(SettingId id);
// A setting's value as the file writes it ("yes", "1024x768", "up").
std::string settingValue(const Settings &settings, SettingId id);

// Reads the text of a settings file over out: each bad line or unknown key adds one warning
// ("FILE:LINE: ...") and leaves its setting at its default. Keys two actions share go back to
// their defaults, all of them, with one warning.
void parseSettings(const std::string &text, const std::string &fileName, Settings &out,
                   std::vector<std::string> &warnings);
// The file at path over the defaults: a missing file is no settings; one that cannot be read
// (a folder, a FIFO, too large, not text) gives one warning. text receives what was read (empty
// when refused); readable says whether the file may be rewritten.
Settings loadSettings(const std::string &path, std::vector<std::string> &warnings,
                      std::string &text, bool &readable);
// The command line over the settings: what it gives wins.
void applyCommandLine(const CommandLine &commandLine, Settings &settings);
// The settings in force and where each came from: a line each, for --settings.
std::string describeSettings(const Settings &settings, const std::string &path);
// The file's text with the given settings set to their values in settings: the line that set
// one is rewritten in place, one that was not there is added at the end; everything else stays.
std::string updateSettingsText(const std::string &text, const Settings &settings,
                               const std::vector<SettingId> &changed);

// Writes a whole file so that it is either its old or its new self, whatever happens: a
// temporary file in the same folder, written, flushed to disk and renamed over it; the folder
// (and its parents) made first. False with why set.
bool writeFileWhole(const std::string &path, const std::string &content, std::string &why);

// The key map the window's callbacks use.
void setKeyBindings(const Settings &settings);
// The action a key is bound to; false when none.
bool boundAction(WindowKey key, KeyAction &action);
// The key an action is bound to now.
WindowKey keyOf(KeyAction action);
// How the file and the help name a key: "w", "up", "f5", "space".
std::string keyName(WindowKey key);

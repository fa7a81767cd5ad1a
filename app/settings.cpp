/*
 * Reads, merges and rewrites the player's settings as lines of "key = value" text, and keeps the
 * table of keys bound to the game's actions. loadSettings starts from the built-in defaults and
 * lets parseSettings lay the file's lines over them; applyCommandLine, called after it, overrides
 * both. Beside each value goes its origin, which describeSettings prints. To save,
 * updateSettingsText edits the text that was loaded and writeFileWhole puts it in place in one
 * step. The key lookups at the end read a shared table that setKeyBindings fills, not the Settings
 * themselves.
 */
#include "app/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/gl.h"
#include "common/outside_file.h"
#include "game/recording.h"

namespace {

// Indexed by SettingId, so the order must match that enum. The key settings come last, in
// KeyAction order: the name of an action's key is at SettingId::firstKey plus the action.
const char *const kSettingNames[SETTING_COUNT] = {
    "sensitivity", "invert-y",   "mute",        "classic",     "name",        "window-size",
    "full-screen", "key-forward", "key-back",   "key-left",    "key-right",   "key-plain",
    "key-grippy",  "key-sticky",  "key-bouncy", "key-pause",   "key-sound",   "key-help",
};
// In KeyAction order, like the "key-" names above: 'w' goes with key-forward, 'h' with key-help.
const char kDefaultKeys[KEY_ACTION_COUNT] = {'w', 's', 'a', 'd', 'z', 'x', 'c', 'v', 'p', 'm', 'h'};
const std::size_t kNameLimit = 40; // characters of a player's name

// Special keys by the names the file gives them. F1, F11 and Esc belong to the window.
struct SpecialKeyName {
    const char *name;
    int code;
};
// Read both ways: parseKey goes from name to code, keyName from code to name. A key added here can
// be read and written back, but the list in setSetting's refusal is a text of its own and needs
// the name too.
const SpecialKeyName kSpecialKeys[] = {
    {"up", GLUT_KEY_UP},          {"down", GLUT_KEY_DOWN},          {"left", GLUT_KEY_LEFT},
    {"right", GLUT_KEY_RIGHT},    {"page-up", GLUT_KEY_PAGE_UP},    {"page-down", GLUT_KEY_PAGE_DOWN},
    {"home", GLUT_KEY_HOME},      {"end", GLUT_KEY_END},            {"insert", GLUT_KEY_INSERT},
    {"f2", GLUT_KEY_F2},          {"f3", GLUT_KEY_F3},              {"f4", GLUT_KEY_F4},
    {"f5", GLUT_KEY_F5},          {"f6", GLUT_KEY_F6},              {"f7", GLUT_KEY_F7},
    {"f8", GLUT_KEY_F8},          {"f9", GLUT_KEY_F9},              {"f10", GLUT_KEY_F10},
    {"f12", GLUT_KEY_F12},
};

// The bindings in force, indexed by KeyAction. They are a copy, so a change to a Settings has no
// effect here until setKeyBindings is called.
WindowKey gBindings[KEY_ACTION_COUNT];
bool gBindingsSet = false;

// Counts '\r' as a blank, so a file with CRLF line ends reads like any other. Text of blanks alone
// gives an empty string.
std::string trim(const std::string &text)
{
    const char *blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Matches the whole word in lower case; "Yes" is refused. value is left alone when the result is
// false.
bool parseBool(const std::string &text, bool &value)
{
    for (const char *yes : {"yes", "true", "on", "1"})
        if (text == yes)
            return value = true;
    for (const char *no : {"no", "false", "off", "0"})
        if (text == no) {
            value = false;
            return true;
        }
    return false;
}

// A whole positive number of at most WINDOW_SIDE_LIMIT, digits only.
bool parseSide(const std::string &text, int &side)
{
    // Five digits at most keep atoi far from overflow. Leading zeros count towards the five:
    // "00640" is 640, "000640" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    side = std::atoi(text.c_str());
    return side > 0 && side <= WINDOW_SIDE_LIMIT;
}

bool parseKey(const std::string &text, WindowKey &key)
{
    // Spelled out because a real space after the '=' is trimmed away before it gets here.
    if (text == "space") {
        key = {false, ' '};
        return true;
    }
    for (const SpecialKeyName &special : kSpecialKeys)
        if (text == special.name) {
            key = {true, special.code};
            return true;
        }
    // One printable character; '#' would read as a comment.
    if (text.size() == 1 && text[0] > ' ' && text[0] < 127 && text[0] != '#') {
        key = {false, static_cast<unsigned char>(text[0])};
        return true;
    }
    return false;
}

// Sets one setting from the text after '='; false with what it takes in why.
bool setSetting(SettingId id, const std::string &value, Settings &out, std::string &why)
{
    switch (id) {
    case SettingId::sensitivity: {
        char *end = nullptr;
        // strtof sets errno on overflow or underflow but never clears it, so an old ERANGE would
        // otherwise refuse a good number.
        errno = 0;
        const float number = value.empty() ? 0 : std::strtof(value.c_str(), &end);
        // The empty test must come first: end is still null then. A number with anything after it,
        // such as "0.2x", leaves end on the 'x' and is refused.
        if (value.empty() || *end != '\0' || errno == ERANGE || !isLookSensitivity(number)) {
            why = std::string("degrees per pixel: ") + LOOK_SENSITIVITY_RULE;
            return false;
        }
        out.sensitivity = number;
        return true;
    }
    case SettingId::invertY: case SettingId::mute: case SettingId::classic:
    case SettingId::fullScreen: {
        bool flag = false;
        if (!parseBool(value, flag)) {
            why = "yes or no";
            return false;
        }
        (id == SettingId::invertY ? out.invertY
         : id == SettingId::mute  ? out.mute
         : id == SettingId::classic ? out.classic
                                    : out.fullScreen) = flag;
        return true;
    }
    case SettingId::name:
        // The cast matters where char is signed: the bytes of a UTF-8 letter would be negative and
        // pass for control characters.
        for (char c : value)
            if (static_cast<unsigned char>(c) < ' ' || c == 127) {
                why = "a name without control characters";
                return false;
            }
        if (value.size() > kNameLimit) {
            why = "a name of at most " + std::to_string(kNameLimit) + " characters";
            return false;
        }
        out.name = value;
        return true;
    case SettingId::windowSize: {
        // Split at the first 'x': "1280x720" gives 1280 and 720, while in "1x2x3" the height "2x3"
        // fails for not being digits. Both sides are read into locals, so a bad height does not
        // leave a new width behind.
        const std::size_t x = value.find('x');
        int width = 0, height = 0;
        if (x == std::string::npos || !parseSide(value.substr(0, x), width) ||
            !parseSide(value.substr(x + 1), height)) {
            why = "WIDTHxHEIGHT in pixels, each from 1 to " + std::to_string(WINDOW_SIDE_LIMIT);
            return false;
        }
        out.windowWidth = width;
        out.windowHeight = height;
        return true;
    }
    // Every id not named above is a key setting, so a new setting of another kind needs its own
    // case here and in settingValue.
    default: {
        WindowKey key;
        if (!parseKey(value, key)) {
            why = "one character, space, up, down, left, right, page-up, page-down, home, end, "
                  "insert or f2 to f10 or f12";
            return false;
        }
        out.keys[int(id) - int(SettingId::firstKey)] = key;
        return true;
    }
    }
}

bool findSetting(const std::string &name, SettingId &id)
{
    for (int i = 0; i < SETTING_COUNT; ++i)
        if (name == kSettingNames[i]) {
            id = SettingId(i);
            return true;
        }
    return false;
}

// A line of the file: its key and value, or false when it holds none (blank or comment). Text
// from a '#' on is a comment.
bool splitLine(const std::string &raw, std::string &key, std::string &value, bool &wellFormed)
{
    const std::string line = raw.substr(0, raw.find('#'));
    wellFormed = true;
    if (trim(line).empty())
        return false;
    // The first '=' divides the line, so "name = a=b" has the value "a=b". A line with text but no
    // '=' returns true with wellFormed false; callers must check that before they use key and
    // value.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        wellFormed = false;
        return true;
    }
    key = trim(line.substr(0, equals));
    value = trim(line.substr(equals + 1));
    return true;
}

std::string where(const std::string &fileName, int line)
{
    return fileName + ":" + std::to_string(line);
}

} // namespace

Settings::Settings()
{
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        keys[i] = {false, static_cast<unsigned char>(kDefaultKeys[i])};
}

unsigned char gameKeyOf(KeyAction action)
{
    // Relies on KeyAction's order: actions up to pause answer with their default key whatever the
    // player has bound, those after it with 0.
    return int(action) <= int(KeyAction::pause) ? static_cast<unsigned char>(kDefaultKeys[int(action)])
                                                 : 0;
}

const char *settingName(SettingId id)
{
    return kSettingNames[int(id)];
}

std::string keyName(WindowKey key)
{
    if (key.special) {
        for (const SpecialKeyName &special : kSpecialKeys)
            if (special.code == key.code)
                return special.name;
        return "?";
    }
    if (key.code == ' ')
        return "space";
    return std::string(1, char(key.code));
}

// The text setSetting would read back to the same value. parseSettings depends on this to restore
// a default, and updateSettingsText to write a line.
std::string settingValue(const Settings &s, SettingId id)
{
    switch (id) {
    case SettingId::sensitivity: {
        char text[32];
        // Six significant digits hide the float's rounding: 0.15f widened to double prints as
        // "0.15", not 0.150000006.
        std::snprintf(text, sizeof text, "%g", double(s.sensitivity));
        return text;
    }
    case SettingId::invertY: return s.invertY ? "yes" : "no";
    case SettingId::mute: return s.mute ? "yes" : "no";
    case SettingId::classic: return s.classic ? "yes" : "no";
    case SettingId::fullScreen: return s.fullScreen ? "yes" : "no";
    case SettingId::name: return s.name;
    case SettingId::windowSize:
        return std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight);
    default: return keyName(s.keys[int(id) - int(SettingId::firstKey)]);
    }
}

std::string settingsPath()
{
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A relative XDG_CONFIG_HOME is passed over as if unset. With HOME=/home/a the result is
    // /home/a/.config/fortress/fortress.conf; without an absolute HOME either, it is empty, which
    // loadSettings takes as no file.
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return std::string();
        folder = std::string(home) + "/.config";
    }
    return folder + "/fortress/fortress.conf";
}

void parseSettings(const std::string &text, const std::string &fileName, Settings &out,
                   std::vector<std::string> &warnings)
{
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string raw = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so warnings give the number an
        // editor shows.
        ++lineNumber;
        std::string key, value, why;
        bool wellFormed = true;
        if (!splitLine(raw, key, value, wellFormed))
            continue;
        const std::string at = where(fileName, lineNumber);
        SettingId id;
        if (!wellFormed) {
            warnings.push_back(at + ": not a 'key = value' line; ignored");
        } else if (!findSetting(key, id)) {
            // Only what is printable goes into the warning.
            std::string shown;
            for (char c : key.substr(0, 40))
                shown += (c >= ' ' && c < 127) ? c : '?';
            warnings.push_back(at + ": unknown setting '" + shown + "'; ignored");
        } else if (!setSetting(id, value, out, why)) {
            warnings.push_back(at + ": " + key + " takes " + why + "; the default " +
                               settingValue(Settings(), id) + " stays");
            // The default, even over an earlier good line of the same key.
            Settings defaults;
            // The default goes through its text form, so one call serves settings of every type.
            // This overwrites nothing in why, as a default is accepted, and the warning above has
            // used it already.
            setSetting(id, settingValue(defaults, id), out, why);
            out.origin[int(id)] = SettingOrigin::byDefault;
        } else {
            out.origin[int(id)] = SettingOrigin::file;
            out.line[int(id)] = lineNumber;
        }
    }
    // Two actions on one key: which was meant cannot be told, so every key is as it was at first.
    for (int a = 0; a < KEY_ACTION_COUNT; ++a)
        for (int b = a + 1; b < KEY_ACTION_COUNT; ++b)
            if (out.keys[a] == out.keys[b]) {
                // Keys left at their default count too: "key-sound = w" alone clashes with
                // key-forward, still on 'w'. The warning is built before the reset below, which
                // would replace the key it names.
                warnings.push_back(fileName + ": " + kSettingNames[int(SettingId::firstKey) + a] +
                                   " and " + kSettingNames[int(SettingId::firstKey) + b] +
                                   " share the key '" + keyName(out.keys[a]) +
                                   "'; every key stays at its default");
                const Settings defaults;
                for (int i = 0; i < KEY_ACTION_COUNT; ++i) {
                    out.keys[i] = defaults.keys[i];
                    out.origin[int(SettingId::firstKey) + i] = SettingOrigin::byDefault;
                }
                // With all keys back at their defaults the other pairs need no look, so one
                // warning is given however many clashed.
                return;
            }
}

Settings loadSettings(const std::string &path, std::vector<std::string> &warnings,
                      std::string &text, bool &readable)
{
    Settings settings;
    text.clear();
    readable = false;
    if (path.empty())
        return settings;
    std::string why;
    if (!readOutsideFile(path, text, why, SETTINGS_FILE_LIMIT)) {
        // errno must still be the one the failed read left, so nothing may come between that call
        // and this test.
        if (errno == ENOENT) {
            readable = true; // none yet: one may be made
            return settings;
        }
        warnings.push_back(path + ": cannot be read (" + why + "); the defaults stand");
        text.clear();
        return settings;
    }
    if (text.find('\0') != std::string::npos) {
        warnings.push_back(path + ": not a text file; the defaults stand");
        text.clear();
        return settings;
    }
    readable = true;
    parseSettings(text, path, settings, warnings);
    return settings;
}

// Must run after the file is loaded, since it overwrites values and origins. What the command line
// leaves out keeps the value and origin it had.
void applyCommandLine(const CommandLine &commandLine, Settings &settings)
{
    auto given = [&settings](SettingId id) { settings.origin[int(id)] = SettingOrigin::commandLine; };
    if (commandLine.sensitivityGiven) {
        settings.sensitivity = commandLine.sensitivity;
        given(SettingId::sensitivity);
    }
    // Flags can only turn these on.
    if (commandLine.invertY) {
        settings.invertY = true;
        given(SettingId::invertY);
    }
    if (commandLine.mute) {
        settings.mute = true;
        given(SettingId::mute);
    }
    if (commandLine.classic) {
        settings.classic = true;
        given(SettingId::classic);
    }
    if (commandLine.nameGiven) {
        settings.name = commandLine.name;
        given(SettingId::name);
    }
}

std::string describeSettings(const Settings &settings, const std::string &path)
{
    std::string text = "settings file: " + (path.empty() ? std::string("none (no HOME)") : path) + "\n";
    for (int i = 0; i < SETTING_COUNT; ++i) {
        std::string line = std::string(kSettingNames[i]) + " = " + settingValue(settings, SettingId(i));
        // Pads to column 28 so the origins line up; a longer line still gets two spaces before its
        // origin.
        line.resize(std::max<std::size_t>(line.size() + 2, 28), ' ');
        switch (settings.origin[i]) {
        case SettingOrigin::byDefault: line += "default"; break;
        case SettingOrigin::file: line += where(path, settings.line[i]); break;
        case SettingOrigin::commandLine: line += "command line"; break;
        }
        text += line + "\n";
    }
    return text;
}

// Only the lines of the changed settings are touched; other lines, comments among them, keep their
// text and order. A setting the text lacks is added at the end, and each line of the result ends
// in a newline.
std::string updateSettingsText(const std::string &text, const Settings &settings,
                               const std::vector<SettingId> &changed)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (SettingId id : changed) {
        const std::string newLine = std::string(settingName(id)) + " = " + settingValue(settings, id);
        // The last line naming the setting is the one in force.
        int found = -1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string key, value;
            bool wellFormed = true;
            if (splitLine(lines[i], key, value, wellFormed) && wellFormed && key == settingName(id))
                found = int(i);
        }
        if (found >= 0)
            lines[std::size_t(found)] = newLine;
        else
            lines.push_back(newLine);
    }
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

bool writeFileWhole(const std::string &path, const std::string &content, std::string &why)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // The folder and its parents, each as the user's own.
    for (std::size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/')
            if (::mkdir(folder.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) {
                why = "cannot make folder '" + folder.substr(0, at) + "': " + std::strerror(errno);
                return false;
            }
    // Made in the target's own folder because rename replaces a file in one step only within one
    // file system. mkstemp writes the real name over the X's.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        why = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    std::size_t written = 0;
    while (written < content.size()) {
        const ::ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    // The data must be on disk before the rename, or a power cut could leave the new name on an
    // empty file. errno is saved next because close may change it.
    const bool whole = written == content.size() && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) {
        why = std::string("cannot write: ") + std::strerror(whole ? errno : error);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

void setKeyBindings(const Settings &settings)
{
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        gBindings[i] = settings.keys[i];
    gBindingsSet = true;
}

WindowKey keyOf(KeyAction action)
{
    // A lookup before any setKeyBindings call gets the default keys instead of an empty table.
    if (!gBindingsSet)
        setKeyBindings(Settings());
    return gBindings[int(action)];
}

// Gives the first action bound to the key, and leaves action alone when there is none.
bool boundAction(WindowKey key, KeyAction &action)
{
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        if (keyOf(KeyAction(i)) == key) {
            action = KeyAction(i);
            return true;
        }
    return false;
}

/*
 * Turns argv into a CommandLine in one pass, driven by a table whose rows pair an option's name
 * and help text with the function that reads it. The parser looks each argument up in that table,
 * gathers its value if there is one, and calls the row's function, which checks the value and
 * stores it or fills in a one-line error that ends the parse. Arguments not in the table are
 * offered to GLUT before being refused. Options that modify a model act on the last one read, so
 * their order matters, while conflicts between options are judged after the last argument. The
 * same table produces the --help text, built once during static initialisation.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/glut_options.h"
#include "game/projectiles.h"
#include "game/recording.h"
#include "net/coop.h"

namespace {

// An option's value as the command line gave it.
struct OptionValue {
    bool given = false;  ///< joined (--option=value) or a next argument was there
    bool joined = false; ///< given after '=' in the option's own argument
    std::string text;
};

// What an option does to the command line read so far; false with a one-line reason in error.
using OptionAction = bool (*)(const char *name, const OptionValue &value, CommandLine &out,
                              std::string &error);

// One of the game's options: how --help shows it and how it is read. Options with an argument
// take their value from the next argument or after '=' in their own.
struct GameOption {
    const char *name;
    const char *argument; ///< as --help names the value; null for an option that takes none
    const char *help;     ///< --help's text, lines separated by '\n'
    OptionAction apply;
    // Compared with the whole argument; since only arguments starting with "--" are split at '=',
    // a short alias cannot carry a joined value.
    const char *alias = nullptr; ///< another name that reads the same (never joined to a value)
    bool valueOptional = false;  ///< the value may be left out: a next argument starting with '-' is not it
};

// Three finite numbers separated by commas, nothing else.
bool parsePoint(const std::string &text, NxVec3 &point)
{
    // Collected locally so that point keeps its old value when a later number turns out to be bad.
    float values[3];
    const char *p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        // strtof skips leading white space by itself, so it has to be refused here; the check runs
        // for each number, which makes "1, 2,3" fail at the space after the comma.
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p)))
            return false;
        char *end = nullptr;
        // strtof sets errno on a range error but does not clear it on success, so a stale ERANGE
        // would refuse a good number.
        errno = 0;
        values[i] = std::strtof(p, &end);
        // strtof also reads "inf" and "nan" as valid input, without a range error; isfinite turns
        // those away.
        if (end == p || errno == ERANGE || !std::isfinite(values[i]))
            return false;
        p = end;
        // Steps over the comma after the first two numbers. After the third the test
        // short-circuits, leaving p on whatever follows it for the end check below.
        if (i < 2 && *p++ != ',')
            return false;
    }
    // Refuses trailing text, such as the ",4" of "1,2,3,4".
    if (*p != '\0')
        return false;
    point = NxVec3(values[0], values[1], values[2]);
    return true;
}

// One number, nothing else, that the rule takes.
bool parseNumber(const std::string &text, bool (*takes)(float), float &number)
{
    const char *p = text.c_str();
    if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p)))
        return false;
    char *end = nullptr;
    errno = 0;
    const float value = std::strtof(p, &end);
    // Unlike parsePoint there is no finiteness test: "inf" and "nan" get as far as takes, so the
    // rule itself has to decide on them.
    if (end == p || *end != '\0' || errno == ERANGE || !takes(value))
        return false;
    // Written only once the text has passed, so callers may hand in a field that holds a default
    // and keep it on failure.
    number = value;
    return true;
}

// ", not 'VALUE'" after a refusal of a value that was given.
std::string notValue(const OptionValue &value)
{
    // Empty when no value was given, so the message ends after the rule instead of quoting
    // nothing.
    return value.given ? ", not '" + value.text + "'" : std::string();
}

// The model the option applies to: the last one named before it.
ModelPlacement *currentModel(const char *name, CommandLine &out, std::string &error)
{
    if (out.models.empty()) {
        error = std::string(name) + " belongs after the --model it applies to";
        return nullptr;
    }
    // The pointer goes into the vector's storage and is invalidated when the next --model grows
    // it; use it within one option's reader and do not keep it.
    return &out.models.back();
}

// Returns true so that a reader can set its flag and report success in one expression.
bool setFlag(bool &flag)
{
    flag = true;
    return true;
}

// Flag readers ignore the value, because the parser has already refused one joined to an option
// without an argument. Repeating such a flag is accepted and changes nothing.
bool readHelp(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.help);
}

bool readMute(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.mute);
}

bool readInvertY(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.invertY);
}

bool readClassic(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.classic);
}

bool readSettings(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.showSettings);
}

bool readScores(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.showScores);
}

bool readHeadless(const char *, const OptionValue &, CommandLine &out, std::string &)
{
    return setFlag(out.headless);
}

// Shared by the options that name a file. A non-empty path is the mark that the option was already
// given, which is why an empty name has to be refused. The result is read from error, so error
// must be empty on entry.
bool readFilePath(const char *name, const OptionValue &value, std::string &path, std::string &error)
{
    if (!path.empty())
        error = std::string(name) + " is given twice";
    else if (value.text.empty())
        error = std::string(name) + " needs a file name";
    else
        path = value.text;
    return error.empty();
}

bool readRecord(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    return readFilePath(name, value, out.recordPath, error);
}

bool readReplay(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    return readFilePath(name, value, out.replayPath, error);
}

bool readSensitivity(const char *name, const OptionValue &value, CommandLine &out,
                     std::string &error)
{
    // The field starts at a valid 0.8, so its value cannot tell whether the option was given; a
    // separate flag does, and checkReplayOptions relies on it too.
    if (out.sensitivityGiven) {
        error = std::string(name) + " is given twice";
        return false;
    }
    // Parses straight into the field, which is sound because parseNumber leaves it alone on
    // failure.
    if (!value.given || !parseNumber(value.text, isLookSensitivity, out.sensitivity)) {
        error = std::string(name) + " takes degrees per pixel D: " + LOOK_SENSITIVITY_RULE +
                notValue(value);
        return false;
    }
    out.sensitivityGiven = true;
    return true;
}

bool readModel(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    if (!value.given || (value.joined && value.text.empty())) {
        error = std::string(name) + " needs a file name";
        return false;
    }
    // The new entry becomes the one that --static, --at, --size, --scale and --up apply to until
    // the next --model, and its fresh fields are what their "given twice" checks look at.
    out.models.push_back(ModelPlacement());
    out.models.back().path = value.text;
    return true;
}

bool readStatic(const char *name, const OptionValue &, CommandLine &out, std::string &error)
{
    ModelPlacement *model = currentModel(name, out, error);
    // With no model yet, the null pointer short-circuits to false and the error set by
    // currentModel stands.
    return model && setFlag(model->isStatic);
}

bool readAt(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    ModelPlacement *model = currentModel(name, out, error);
    if (!model)
        return false;
    // Repeats are counted per model, so two models may each have their own --at, but one model may
    // not have two.
    if (model->placed) {
        error = std::string(name) + " is given twice for " + model->path;
        return false;
    }
    if (!value.given || !parsePoint(value.text, model->at)) {
        error = std::string(name) + " takes X,Y,Z: three numbers separated by commas" +
                notValue(value);
        return false;
    }
    // Set only after the point has parsed; it distinguishes a point that was asked for from the
    // default placement.
    model->placed = true;
    return true;
}

// --size or --scale: the one field of the model's sizing this option sets.
bool readSizing(const char *name, const char *takes, float ModelPlacement::*field,
                const OptionValue &value, CommandLine &out, std::string &error)
{
    // field is a pointer to member choosing size or scale, so both options share the same checks;
    // takes is the middle of the error message and starts with a space because it directly follows
    // the option's name.
    ModelPlacement *model = currentModel(name, out, error);
    if (!model)
        return false;
    // A positive value doubles as the "already given" mark, so this depends on isModelSizing
    // accepting only numbers above 0.
    if (model->*field > 0) {
        error = std::string(name) + " is given twice for " + model->path;
        return false;
    }
    float number = 0;
    if (!value.given || !parseNumber(value.text, isModelSizing, number)) {
        error = std::string(name) + takes + ": a number greater than 0" + notValue(value);
        return false;
    }
    model->*field = number;
    // Checked after the store, so the pair is caught in either order: with size 5 already stored,
    // --scale 2 makes both positive and is refused.
    if (model->size > 0 && model->scale > 0) {
        error = "--size and --scale are both given for " + model->path + ": give one";
        return false;
    }
    return true;
}

bool readSize(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    return readSizing(name, " takes a length L", &ModelPlacement::size, value, out, error);
}

bool readScale(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    return readSizing(name, " takes a factor S", &ModelPlacement::scale, value, out, error);
}

bool readUp(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    ModelPlacement *model = currentModel(name, out, error);
    if (!model)
        return false;
    if (model->upGiven) {
        error = std::string(name) + " is given twice for " + model->path;
        return false;
    }
    // The length test comes first, so text[0] is read only when there is exactly one character.
    if (!value.given || value.text.size() != 1 || !isUpAxis(value.text[0])) {
        error = std::string(name) + " takes the axis that points up: y, z or x" + notValue(value);
        return false;
    }
    model->upAxis = value.text[0];
    model->upGiven = true;
    return true;
}

// A port number, 1 to 65535, digits only.
bool parsePort(const std::string &text, std::uint16_t &port)
{
    // strtol would accept leading blanks and a sign, so only digits are let through. Five of them
    // give at most 99999, which fits a long, so no overflow check is needed.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Zero is refused because a port of 0 in CommandLine stands for the default port.
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// "NAME:PORT", "NAME" or, when portAlone, "PORT": a name or address and a port; an IPv6 address
// goes in brackets when a port follows it ("[::1]:47600").
bool parseAddress(const std::string &text, bool portAlone, std::string &name, std::uint16_t &port)
{
    // Digits alone are a port, never a host.
    if (portAlone && !text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return parsePort(text, port);
    // Without a port the whole text is the host and port is left untouched. hasPort is kept apart
    // from portText so that "host:" is refused for its empty port rather than read as having none.
    std::string host = text, portText;
    bool hasPort = false;
    // For "[::1]:47600" the bracket closes at index 4, so host is the 3 characters "::1", rest is
    // ":47600" and portText "47600". Anything other than a colon after the bracket is refused.
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.substr(1);
            hasPort = true;
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        // Exactly one colon separates a name from a port. A bare IPv6 address such as "::1" has
        // more, so it skips this branch and is taken whole as the host.
        const std::size_t colon = text.find(':');
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        hasPort = true;
    }
    // Catches an empty host, as in ":47600" or "[]", and names containing blanks or a slash, such
    // as a pasted URL.
    if (host.empty() || host.find_first_of(" \t\n/") != std::string::npos)
        return false;
    // The port is checked before name is assigned, so a bad port leaves both outputs as they were.
    if (hasPort && !parsePort(portText, port))
        return false;
    name = host;
    return true;
}

bool readHost(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    if (out.host) {
        error = std::string(name) + " is given twice";
        return false;
    }
    out.host = true;
    // The value is optional: a plain --host keeps address empty and port 0, meaning every
    // interface and the default port. "--host=" does count as given, and its empty text is
    // refused.
    if (value.given && !parseAddress(value.text, true, out.address, out.port)) {
        error = std::string(name) + " takes a port, or an address and a port (127.0.0.1:" +
                std::to_string(COOP_DEFAULT_PORT) + ")" + notValue(value);
        return false;
    }
    return true;
}

bool readJoin(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    if (out.join) {
        error = std::string(name) + " is given twice";
        return false;
    }
    out.join = true;
    // Passes false for portAlone, so an all-digit value is read as a host name here, where --host
    // would read it as a port.
    if (!value.given || !parseAddress(value.text, false, out.address, out.port)) {
        error = std::string(name) + " takes the host's name or address, with :PORT when it is not " +
                std::to_string(COOP_DEFAULT_PORT) + notValue(value);
        return false;
    }
    return true;
}

bool readName(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    if (out.nameGiven) {
        error = std::string(name) + " is given twice";
        return false;
    }
    // A limit in bytes, so a UTF-8 name with multi-byte characters can hold fewer than 32 of them.
    const std::size_t kNameBytes = 32; // as every player sees it, in the overlay and the lines
    bool plain = value.given && !value.text.empty() && value.text.size() <= kNameBytes;
    // The cast to unsigned char keeps bytes from 0x80 up, which UTF-8 uses, from comparing as
    // negative and being taken for control characters; 127 is DEL, the one control character above
    // the space in ASCII.
    for (char c : value.text)
        plain = plain && static_cast<unsigned char>(c) >= ' ' && c != 127;
    if (!plain) {
        error = std::string(name) + " takes a name of 1 to " + std::to_string(kNameBytes) +
                " bytes without control characters" + notValue(value);
        return false;
    }
    out.name = value.text;
    out.nameGiven = true;
    return true;
}

bool readBot(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    return readFilePath(name, value, out.botPath, error);
}

bool readPlayers(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    // Zero can serve as "not given" because the smallest accepted count is 2.
    if (out.players != 0) {
        error = std::string(name) + " is given twice";
        return false;
    }
    // Compares a single character, which works only while MAX_PLAYERS is a single digit; a limit
    // of 10 or more needs a real number parse here.
    if (!value.given || value.text.size() != 1 || value.text[0] < '2' ||
        value.text[0] > char('0' + MAX_PLAYERS)) {
        error = std::string(name) + " takes a number of players, 2 to " +
                std::to_string(MAX_PLAYERS) + notValue(value);
        return false;
    }
    out.players = value.text[0] - '0';
    return true;
}

// Every option of the game, in the order --help lists them.
const GameOption kGameOptions[] = {
    {"--model", "FILE.obj", "put the model on the battlefield as a dynamic convex body", readModel},
    {"--static", nullptr, "... as a static triangle mesh instead (after its --model)", readStatic},
    {"--at", "X,Y,Z",
     "... at this point, in world units (default: a free spot on the\n"
     "ground in front of the fortress)",
     readAt},
    {"--size", "L", "... with its longest side L world units long", readSize},
    {"--scale", "S",
     "... S times its usual size (the model's own units enlarged by\n"
     "half); without either, a model longer than 30 units is shown\n"
     "30 units long, and one shorter than 0.5 units 0.5 units long",
     readScale},
    {"--up", "y|z|x",
     "... whose file has this axis pointing up (default y, as OBJ and\n"
     "glTF have it): a model made Z-up stands upright with --up z",
     readUp},
    {"--sensitivity", "D",
     "turn the view D degrees per pixel of mouse motion, above 0\n"
     "and at most 100 (default 0.8)",
     readSensitivity},
    {"--invert-y", nullptr, "moving the mouse up looks down", readInvertY},
    {"--classic", nullptr,
     "draw the HUD alone, as the game first drew it: no charge meter,\n"
     "projectile name, enemy ring, hit and loss marks or help",
     readClassic},
    {"--mute", nullptr, "start with the sound off (m turns it on and off)", readMute},
    {"--record", "FILE",
     "write the game to FILE as it is played (its models, options and\n"
     "every tick's input); Esc closes it",
     readRecord},
    {"--replay", "FILE",
     "play a recorded game again in the window, with its own models\n"
     "and options: p pauses it, Esc ends it",
     readReplay},
    {"--headless", nullptr,
     "with --replay: no window, as fast as it goes; prints how the game\n"
     "ended in one line. With --bot and --host or --join: a player\n"
     "with no window",
     readHeadless},
    {"--host", "[[ADDRESS:]PORT]",
     "open a game for up to 4 players\n"
     "on PORT (default 47600) of every network interface, unless\n"
     "ADDRESS names one (127.0.0.1: this machine only); Enter\n"
     "begins it",
     readHost, nullptr, true},
    {"--join", "HOST[:PORT]", "join the game HOST opened", readJoin},
    {"--name", "NAME",
     "the name the other players see and the best games keep\n"
     "(default: the settings file's, or your login name)",
     readName},
    {"--players", "N", "with --host: begin as soon as N players (this one too) are in", readPlayers},
    {"--bot", "FILE",
     "with --host or --join: play this player from the ticks of a\n"
     "recorded game instead of the mouse and keys",
     readBot},
    {"--settings", nullptr,
     "print the settings in force (defaults, the settings file, this\n"
     "command line) and where each comes from, and exit",
     readSettings},
    {"--scores", nullptr, "print the ten best games and exit", readScores},
    {"--help", nullptr, "print this text and exit", readHelp, "-h"},
};

const char kUsageSynopsis[] =
    "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]\n"
    "                 [--up y|z|x]]...\n"
    "                [--sensitivity D] [--invert-y] [--classic] [--mute] [--record FILE]\n"
    "                [GLUT options]\n"
    "       fortress [--headless] --replay FILE [--classic] [--mute] [GLUT options]\n"
    "       fortress --host [[ADDRESS:]PORT] [--players N] [game options]\n"
    "       fortress --join HOST[:PORT] [--name NAME] [--sensitivity D] [--invert-y]\n"
    "\n";

// The controls before and after the projectile types' line, which names the types of the table.
const char kUsageControls[] =
    "  -geometry WxH     the window's size in pixels (default 1024x768); GLUT's other\n"
    "                    options (-display, -iconic, ...) are understood too.\n"
    "\n"
    "controls:\n"
    "  mouse                  turn the view\n"
    "  mouse button, held     charge a shot; release to fire (one round)\n"
    "  w / s, a / d           walk forward / back, step left / right\n"
    "  z, x, c, v             projectile type 1 to 4:";
// Starts with a newline to end the line of projectile names that gameUsage appends before it.
const char kUsageTail[] =
    "\n"
    "  p                      pause and resume\n"
    "  h                      show or hide the help (shown for the first 5 s of play)\n"
    "  m                      sound off and on\n"
    "  F1                     show or hide the frame rate\n"
    "  F11                    full screen on or off\n"
    "  Esc                    quit\n";

const std::size_t kHelpColumn = 20; // where each option's text starts in --help
const std::size_t kUsageWidth = 80; // characters on a line of the joined-value note

// --help from the table: the synopsis, a line or more per option, the options that take a
// value joined with '=', then GLUT's options and the controls.
std::string gameUsage()
{
    // joined is the line being filled, starting with a two-space indent; a size above 2 therefore
    // means it already holds an entry.
    std::string usage = kUsageSynopsis, joinedLines, joined = "  ";
    for (const GameOption &option : kGameOptions) {
        std::string line = std::string("  ") + option.name;
        if (option.argument)
            line += std::string(" ") + option.argument;
        // Pads to column 20 but leaves at least two spaces. "  --static" is 10 long and is padded
        // to 20; "  --host [[ADDRESS:]PORT]" is 25 long and becomes 27, so its first help line
        // starts further right than the ones below it.
        line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
        // Takes one line of help per turn; the last has no '\n', so its length comes from strlen
        // and text then stops on the terminator.
        for (const char *text = option.help; *text;) {
            const char *end = std::strchr(text, '\n');
            const std::size_t length = end ? std::size_t(end - text) : std::strlen(text);
            usage += line + std::string(text, length) + '\n';
            // From the second line on, the option's name is replaced by plain indentation.
            line.assign(kHelpColumn, ' ');
            text += end ? length + 1 : length;
        }
        if (!option.argument)
            continue;
        const std::string form = std::string(option.name) + '=' + option.argument + ',';
        // The 1 is the space put between entries. The size test keeps an entry too wide for any
        // line from first flushing a line that is only indent.
        if (joined.size() > 2 && joined.size() + 1 + form.size() > kUsageWidth) {
            joinedLines += joined + '\n';
            joined = "  ";
        }
        joined += (joined.size() > 2 ? " " : "") + form;
    }
    // Replaces the comma after the last entry with a space, so the sentence runs on into "work
    // too."
    joined.back() = ' ';
    usage += joinedLines + joined + "work too.\n" + kUsageControls;
    // Types are numbered from 1 for the player and from 0 in the table. The first name is preceded
    // by a space alone, since it follows the colon that ends kUsageControls.
    for (int type = 1; type <= PROJECTILE_TYPE_COUNT; ++type)
        usage += std::string(type > 1 ? ", " : " ") + PROJECTILE_TYPES[type - 1].name;
    return usage + kUsageTail;
}

// Names must match in full; abbreviations are not accepted. Null means the argument is not the
// game's own, and the parser then tries GLUT. The pointer refers to the static table and stays
// valid.
const GameOption *findGameOption(const std::string &name)
{
    for (const GameOption &option : kGameOptions)
        if (name == option.name || (option.alias && name == option.alias))
            return &option;
    return nullptr;
}

// A game played together: hosted or joined, not both nor replayed; a joiner plays the host's
// models; a bot plays only there, and a player with no window only as a bot.
bool checkTogetherOptions(const CommandLine &out, std::string &error)
{
    // The tests below form one chain, so only the first conflict is reported, and later messages
    // can rely on earlier cases being ruled out: --host or --join is named without ambiguity
    // because having both was caught first.
    const bool together = out.host || out.join;
    if (out.host && out.join)
        error = "--host and --join cannot go together";
    else if (together && !out.replayPath.empty())
        error = std::string(out.host ? "--host" : "--join") + " cannot go with --replay";
    else if (out.join && !out.models.empty())
        error = "--model cannot go with --join: the host's game brings its models";
    else if (!out.botPath.empty() && !together)
        error = "--bot goes with --host or --join";
    else if (out.players != 0 && !out.host)
        error = "--players goes with --host";
    else if (together && out.headless && out.botPath.empty())
        error = "--headless with " + std::string(out.host ? "--host" : "--join") +
                " needs --bot FILE: a player with no window plays from a recording";
    // As in readFilePath, success is read from error, which must therefore be empty when the parse
    // begins.
    return error.empty();
}

// A replay brings its own models and look settings; it cannot be recorded again.
bool checkReplayOptions(const CommandLine &out, std::string &error)
{
    // Runs first, so a replay combined with a game played together has already been refused when
    // the tests below are reached.
    if (!checkTogetherOptions(out, error))
        return false;
    // Without a replay only a lone --headless is wrong here; the next branch then accepts
    // everything else, so the remaining tests concern replays alone.
    if (out.headless && out.replayPath.empty() && !out.host && !out.join)
        error = "--headless goes with --replay FILE";
    else if (out.replayPath.empty())
        return true;
    else if (!out.recordPath.empty())
        error = "--record and --replay cannot go together";
    else if (!out.models.empty())
        error = "--model cannot go with --replay: the recording brings its own models";
    else if (out.sensitivityGiven || out.invertY)
        error = std::string(out.invertY ? "--invert-y" : "--sensitivity") +
                " cannot go with --replay: the recording keeps the look settings it was played with";
    return error.empty();
}

// Has to stay above GAME_USAGE: objects in one translation unit are initialised in order of
// definition, and the pointer is taken from this string.
const std::string kGameUsage = gameUsage();

} // namespace

// Points into kGameUsage's buffer, which stays put because the string is const. It is set during
// dynamic initialisation, so a static initialiser in another translation unit must not count on
// it.
const char *const GAME_USAGE = kGameUsage.c_str();

// Looks for the exact word among the arguments kept for GLUT, so the answer is meaningful only
// after parseCommandLine has filled them.
bool CommandLine::hasGlutGeometry() const
{
    for (const std::string &argument : glutArguments)
        if (argument == "-geometry")
            return true;
    return false;
}

bool parseCommandLine(int argc, const char *const *argv, CommandLine &out, std::string &error)
{
    // Drops whatever an earlier parse left in out. error is not cleared, so the caller should pass
    // an empty string.
    out = CommandLine();
    // glutInit expects the program's name as the first argument, so one is supplied even when argv
    // is empty.
    out.glutArguments.push_back(argc > 0 ? argv[0] : "fortress");
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --option=value is the same as --option value for the game's options that take one.
        OptionValue value;
        const std::size_t equals = arg.find('=');
        // Only arguments starting with "--" are split, and at the first '=', so a value may
        // contain more of them: "--record=a=b" gives "--record" and "a=b".
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value.text = arg.substr(equals + 1);
            arg.erase(equals);
            value.given = value.joined = true;
        }
        const GameOption *option = findGameOption(arg);
        if (option) {
            // Turns away forms such as "--mute=1" before the reader, which would ignore the value,
            // is called.
            if (value.joined && !option->argument) {
                error = arg + " takes no value";
                return false;
            }
            // A required value is taken even if it starts with '-', which lets "--at -5,0,3" work.
            // For --host, whose value may be left out, "--host --mute" leaves --mute to be read as
            // the next option.
            if (option->argument && !value.joined && i + 1 < argc &&
                !(option->valueOptional && argv[i + 1][0] == '-')) {
                value.given = true;
                // Advances the loop's own index, so the value is not read again as an argument.
                value.text = argv[++i];
            }
            // The first failure ends the parse; out then still holds what was read before it and
            // should not be used.
            if (!option->apply(arg.c_str(), value, out, error))
                return false;
            continue;
        }
        // arg has lost its value by now, so an unknown joined option is refused here instead of
        // being offered to GLUT.
        if (value.joined) {
            error = "unknown option '" + arg + "' (see fortress --help)";
            return false;
        }
        // Inside the switch, continue goes on to the next argument of the loop, while break leaves
        // only the switch and falls through to the error below.
        switch (takeGlutOption(argc, argv, i, out.glutArguments)) {
        case GlutTake::taken:
            continue;
        case GlutTake::missingValue:
            error = arg + " needs a value";
            return false;
        case GlutTake::notGlut:
            break;
        }
        // The empty test must come first; an empty argument is reported as unexpected rather than
        // as an unknown option.
        error = (arg.empty() || arg[0] != '-' ? "unexpected argument '" : "unknown option '") +
                arg + "' (see fortress --help)";
        return false;
    }
    // Conflicts are checked only after the last argument, so the result does not depend on which
    // of two clashing options came first.
    return checkReplayOptions(out, error);
}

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
    const char *alias = nullptr; ///< another name that reads the same (never joined to a value)
};

// Three finite numbers separated by commas, nothing else.
bool parsePoint(const std::string &text, NxVec3 &point)
{
    float values[3];
    const char *p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        if (*p == '\0' || std::isspace(static_cast<unsigned char>(*p)))
            return false;
        char *end = nullptr;
        errno = 0;
        values[i] = std::strtof(p, &end);
        if (end == p || errno == ERANGE || !std::isfinite(values[i]))
            return false;
        p = end;
        if (i < 2 && *p++ != ',')
            return false;
    }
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
    if (end == p || *end != '\0' || errno == ERANGE || !takes(value))
        return false;
    number = value;
    return true;
}

// ", not 'VALUE'" after a refusal of a value that was given.
std::string notValue(const OptionValue &value)
{
    return value.given ? ", not '" + value.text + "'" : std::string();
}

// The model the option applies to: the last one named before it.
ModelPlacement *currentModel(const char *name, CommandLine &out, std::string &error)
{
    if (out.models.empty()) {
        error = std::string(name) + " belongs after the --model it applies to";
        return nullptr;
    }
    return &out.models.back();
}

bool setFlag(bool &flag)
{
    flag = true;
    return true;
}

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
    if (out.sensitivityGiven) {
        error = std::string(name) + " is given twice";
        return false;
    }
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
    out.models.push_back(ModelPlacement());
    out.models.back().path = value.text;
    return true;
}

bool readStatic(const char *name, const OptionValue &, CommandLine &out, std::string &error)
{
    ModelPlacement *model = currentModel(name, out, error);
    return model && setFlag(model->isStatic);
}

bool readAt(const char *name, const OptionValue &value, CommandLine &out, std::string &error)
{
    ModelPlacement *model = currentModel(name, out, error);
    if (!model)
        return false;
    if (model->placed) {
        error = std::string(name) + " is given twice for " + model->path;
        return false;
    }
    if (!value.given || !parsePoint(value.text, model->at)) {
        error = std::string(name) + " takes X,Y,Z: three numbers separated by commas" +
                notValue(value);
        return false;
    }
    model->placed = true;
    return true;
}

// --size or --scale: the one field of the model's sizing this option sets.
bool readSizing(const char *name, const char *takes, float ModelPlacement::*field,
                const OptionValue &value, CommandLine &out, std::string &error)
{
    ModelPlacement *model = currentModel(name, out, error);
    if (!model)
        return false;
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
    if (!value.given || value.text.size() != 1 || !isUpAxis(value.text[0])) {
        error = std::string(name) + " takes the axis that points up: y, z or x" + notValue(value);
        return false;
    }
    model->upAxis = value.text[0];
    model->upGiven = true;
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
     "ended in one line",
     readHeadless},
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
    std::string usage = kUsageSynopsis, joinedLines, joined = "  ";
    for (const GameOption &option : kGameOptions) {
        std::string line = std::string("  ") + option.name;
        if (option.argument)
            line += std::string(" ") + option.argument;
        line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
        for (const char *text = option.help; *text;) {
            const char *end = std::strchr(text, '\n');
            const std::size_t length = end ? std::size_t(end - text) : std::strlen(text);
            usage += line + std::string(text, length) + '\n';
            line.assign(kHelpColumn, ' ');
            text += end ? length + 1 : length;
        }
        if (!option.argument)
            continue;
        const std::string form = std::string(option.name) + '=' + option.argument + ',';
        if (joined.size() > 2 && joined.size() + 1 + form.size() > kUsageWidth) {
            joinedLines += joined + '\n';
            joined = "  ";
        }
        joined += (joined.size() > 2 ? " " : "") + form;
    }
    joined.back() = ' ';
    usage += joinedLines + joined + "work too.\n" + kUsageControls;
    for (int type = 1; type <= PROJECTILE_TYPE_COUNT; ++type)
        usage += std::string(type > 1 ? ", " : " ") + PROJECTILE_TYPES[type - 1].name;
    return usage + kUsageTail;
}

const GameOption *findGameOption(const std::string &name)
{
    for (const GameOption &option : kGameOptions)
        if (name == option.name || (option.alias && name == option.alias))
            return &option;
    return nullptr;
}

// A replay brings its own models and look settings; it cannot be recorded again.
bool checkReplayOptions(const CommandLine &out, std::string &error)
{
    if (out.headless && out.replayPath.empty())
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

const std::string kGameUsage = gameUsage();

} // namespace

const char *const GAME_USAGE = kGameUsage.c_str();

bool CommandLine::hasGlutGeometry() const
{
    for (const std::string &argument : glutArguments)
        if (argument == "-geometry")
            return true;
    return false;
}

bool parseCommandLine(int argc, const char *const *argv, CommandLine &out, std::string &error)
{
    out = CommandLine();
    out.glutArguments.push_back(argc > 0 ? argv[0] : "fortress");
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // --option=value is the same as --option value for the game's options that take one.
        OptionValue value;
        const std::size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value.text = arg.substr(equals + 1);
            arg.erase(equals);
            value.given = value.joined = true;
        }
        const GameOption *option = findGameOption(arg);
        if (option) {
            if (value.joined && !option->argument) {
                error = arg + " takes no value";
                return false;
            }
            if (option->argument && !value.joined && i + 1 < argc) {
                value.given = true;
                value.text = argv[++i];
            }
            if (!option->apply(arg.c_str(), value, out, error))
                return false;
            continue;
        }
        if (value.joined) {
            error = "unknown option '" + arg + "' (see fortress --help)";
            return false;
        }
        switch (takeGlutOption(argc, argv, i, out.glutArguments)) {
        case GlutTake::taken:
            continue;
        case GlutTake::missingValue:
            error = arg + " needs a value";
            return false;
        case GlutTake::notGlut:
            break;
        }
        error = (arg.empty() || arg[0] != '-' ? "unexpected argument '" : "unknown option '") +
                arg + "' (see fortress --help)";
        return false;
    }
    return checkReplayOptions(out, error);
}

#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/recording.h"

const char *const GAME_USAGE =
    "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z] [--size L | --scale S]]...\n"
    "                [--sensitivity D] [--invert-y] [--classic] [--mute] [--record FILE]\n"
    "                [GLUT options]\n"
    "       fortress [--headless] --replay FILE [--classic] [--mute] [GLUT options]\n"
    "\n"
    "  --model FILE.obj  put the model on the battlefield as a dynamic convex body\n"
    "  --static          ... as a static triangle mesh instead (after its --model)\n"
    "  --at X,Y,Z        ... at this point, in world units (default: a free spot on the\n"
    "                    ground in front of the fortress)\n"
    "  --size L          ... with its longest side L world units long\n"
    "  --scale S         ... S times its usual size (the model's own units enlarged by\n"
    "                    half); without either, a model longer than 30 units is shown\n"
    "                    30 units long\n"
    "  --sensitivity D   turn the view D degrees per pixel of mouse motion, above 0\n"
    "                    and at most 100 (default 0.8)\n"
    "  --invert-y        moving the mouse up looks down\n"
    "  --classic         draw the HUD alone, as the game first drew it: no charge meter,\n"
    "                    projectile name, enemy ring, hit and loss marks or help\n"
    "  --mute            start with the sound off (m turns it on and off)\n"
    "  --record FILE     write the game to FILE as it is played (its models, options and\n"
    "                    every tick's input); Esc closes it\n"
    "  --replay FILE     play a recorded game again in the window, with its own models\n"
    "                    and options: p pauses it, Esc ends it\n"
    "  --headless        with --replay: no window, as fast as it goes; prints how the game\n"
    "                    ended in one line\n"
    "  --help            print this text and exit\n"
    "  --model=FILE.obj, --at=X,Y,Z, --size=L, --scale=S, --sensitivity=D,\n"
    "  --record=FILE, --replay=FILE work too.\n"
    "  GLUT's own options (-display, -geometry, -iconic, ...) are understood too.\n"
    "\n"
    "controls:\n"
    "  mouse                  turn the view\n"
    "  mouse button, held     charge a shot; release to fire (one round)\n"
    "  w / s, a / d           walk forward / back, step left / right\n"
    "  z, x, c, v             projectile type 1 to 4: plain, grippy, sticky, bouncy\n"
    "  p                      pause and resume\n"
    "  h                      show or hide the help (shown for the first 5 s of play)\n"
    "  m                      sound off and on\n"
    "  F1                     show or hide the frame rate\n"
    "  F11                    full screen on or off\n"
    "  Esc                    quit\n";

namespace {

// GLUT's options, and whether each takes a value.
struct GlutOption {
    const char *name;
    bool takesValue;
};
const GlutOption kGlutOptions[] = {
    {"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
    {"-iconic", false}, {"-gldebug", false}, {"-sync", false},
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

} // namespace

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
        bool joined = false;
        std::string joinedValue;
        const std::size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            joinedValue = arg.substr(equals + 1);
            arg.erase(equals);
            joined = true;
        }
        const bool hasValue = joined || i + 1 < argc;
        // The option's value, taken from the argument itself or from the next one.
        auto takeValue = [&]() { return joined ? joinedValue : std::string(argv[++i]); };
        auto currentModel = [&](const char *option) -> ModelPlacement * {
            if (out.models.empty()) {
                error = std::string(option) + " belongs after the --model it applies to";
                return nullptr;
            }
            return &out.models.back();
        };
        if (joined && arg != "--model" && arg != "--at" && arg != "--size" && arg != "--scale" &&
            arg != "--sensitivity" && arg != "--record" && arg != "--replay") {
            error = arg == "--help" || arg == "--static" || arg == "--invert-y" ||
                            arg == "--classic" || arg == "--mute" || arg == "--headless"
                        ? arg + " takes no value"
                        : "unknown option '" + arg + "' (see fortress --help)";
            return false;
        }
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--mute") {
            out.mute = true;
        } else if (arg == "--invert-y") {
            out.invertY = true;
        } else if (arg == "--classic") {
            out.classic = true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--record" || arg == "--replay") {
            std::string &path = arg == "--record" ? out.recordPath : out.replayPath;
            if (!path.empty()) {
                error = arg + " is given twice";
                return false;
            }
            const std::string value = hasValue ? takeValue() : std::string();
            if (value.empty()) {
                error = arg + " needs a file name";
                return false;
            }
            path = value;
        } else if (arg == "--sensitivity") {
            if (out.sensitivityGiven) {
                error = "--sensitivity is given twice";
                return false;
            }
            const std::string value = hasValue ? takeValue() : std::string();
            if (!hasValue || !parseNumber(value, isLookSensitivity, out.sensitivity)) {
                error = std::string("--sensitivity takes degrees per pixel D: ") +
                        LOOK_SENSITIVITY_RULE +
                        (hasValue ? ", not '" + value + "'" : std::string());
                return false;
            }
            out.sensitivityGiven = true;
        } else if (arg == "--model") {
            if (!hasValue || (joined && joinedValue.empty())) {
                error = "--model needs a file name";
                return false;
            }
            out.models.push_back(ModelPlacement());
            out.models.back().path = takeValue();
        } else if (arg == "--static") {
            ModelPlacement *model = currentModel("--static");
            if (!model)
                return false;
            model->isStatic = true;
        } else if (arg == "--at") {
            ModelPlacement *model = currentModel("--at");
            if (!model)
                return false;
            if (model->placed) {
                error = "--at is given twice for " + model->path;
                return false;
            }
            const std::string value = hasValue ? takeValue() : std::string();
            if (!hasValue || !parsePoint(value, model->at)) {
                error = "--at takes X,Y,Z: three numbers separated by commas" +
                        (hasValue ? ", not '" + value + "'" : std::string());
                return false;
            }
            model->placed = true;
        } else if (arg == "--size" || arg == "--scale") {
            ModelPlacement *model = currentModel(arg.c_str());
            if (!model)
                return false;
            const bool isSize = arg == "--size";
            if ((isSize ? model->size : model->scale) > 0) {
                error = arg + " is given twice for " + model->path;
                return false;
            }
            const std::string value = hasValue ? takeValue() : std::string();
            float number = 0;
            if (!hasValue || !parseNumber(value, isModelSizing, number)) {
                error = arg + (isSize ? " takes a length L" : " takes a factor S") +
                        ": a number greater than 0" +
                        (hasValue ? ", not '" + value + "'" : std::string());
                return false;
            }
            (isSize ? model->size : model->scale) = number;
            if (model->size > 0 && model->scale > 0) {
                error = "--size and --scale are both given for " + model->path + ": give one";
                return false;
            }
        } else {
            const GlutOption *glut = nullptr;
            for (const GlutOption &option : kGlutOptions)
                if (arg == option.name)
                    glut = &option;
            if (!glut) {
                error = (arg.empty() || arg[0] != '-' ? "unexpected argument '" : "unknown option '") +
                        arg + "' (see fortress --help)";
                return false;
            }
            out.glutArguments.push_back(arg);
            if (glut->takesValue) {
                if (!hasValue) {
                    error = arg + " needs a value";
                    return false;
                }
                out.glutArguments.push_back(argv[++i]);
            }
        }
    }
    return checkReplayOptions(out, error);
}

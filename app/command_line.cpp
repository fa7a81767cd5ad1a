#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char *const GAME_USAGE =
    "usage: fortress [--model FILE.obj [--static] [--at X,Y,Z]]... [GLUT options]\n"
    "\n"
    "  --model FILE.obj  put the model on the battlefield as a dynamic convex body\n"
    "  --static          ... as a static triangle mesh instead (after its --model)\n"
    "  --at X,Y,Z        ... at this point, in world units (default: a free spot on the\n"
    "                    ground in front of the fortress)\n"
    "  --help            print this text and exit\n"
    "  GLUT's own options (-display, -geometry, -iconic, ...) are understood too.\n"
    "\n"
    "controls:\n"
    "  mouse                  turn the view\n"
    "  mouse button, held     charge a shot; release to fire (one round)\n"
    "  w / s, a / d           walk forward / back, step left / right\n"
    "  z, x, c, v             projectile type 1 to 4\n"
    "  p                      pause and resume\n"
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
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--model") {
            if (!hasValue) {
                error = "--model needs a file name";
                return false;
            }
            out.models.push_back(ModelRequest());
            out.models.back().path = argv[++i];
        } else if (arg == "--static") {
            if (out.models.empty()) {
                error = "--static belongs after the --model it applies to";
                return false;
            }
            out.models.back().isStatic = true;
        } else if (arg == "--at") {
            if (out.models.empty()) {
                error = "--at belongs after the --model it applies to";
                return false;
            }
            ModelRequest &model = out.models.back();
            if (model.placed) {
                error = "--at is given twice for " + model.path;
                return false;
            }
            if (!hasValue || !parsePoint(argv[i + 1], model.at)) {
                error = "--at takes X,Y,Z: three numbers separated by commas" +
                        (hasValue ? std::string(", not '") + argv[i + 1] + "'" : std::string());
                return false;
            }
            model.placed = true;
            ++i;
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
    return true;
}

// GLUT's own command-line options, which the game and modelview hand on to glutInit untouched:
// each program reads its command line before GLUT opens the display, and passes these through.
#pragma once

#include <cstring>
#include <string>
#include <vector>

struct GlutOption {
    const char *name;
    bool takesValue; ///< the next argument is its value (-display :0, -geometry 640x480+0+0)
};

inline const GlutOption GLUT_OPTIONS[] = {
    {"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
    {"-iconic", false}, {"-gldebug", false}, {"-sync", false},
};

// GLUT's option of that name, or null.
inline const GlutOption *findGlutOption(const char *argument)
{
    for (const GlutOption &option : GLUT_OPTIONS)
        if (std::strcmp(argument, option.name) == 0)
            return &option;
    return nullptr;
}

enum class GlutTake {
    notGlut,      ///< argv[i] is not one of GLUT's options: nothing taken
    taken,        ///< the option, and its value if it takes one, appended; i at the last taken
    missingValue, ///< the option takes a value and none follows: nothing taken
};

// Takes argv[i] for glutInit when it is one of GLUT's options, with its value.
inline GlutTake takeGlutOption(int argc, const char *const *argv, int &i,
                               std::vector<std::string> &glutArguments)
{
    const GlutOption *option = findGlutOption(argv[i]);
    if (!option)
        return GlutTake::notGlut;
    if (option->takesValue && i + 1 >= argc)
        return GlutTake::missingValue;
    glutArguments.push_back(argv[i]);
    if (option->takesValue)
        glutArguments.push_back(argv[++i]);
    return GlutTake::taken;
}

// The arguments as glutInit takes them: pointers into the strings, then a null. glutInit may
// reorder or drop the pointers it reads; the strings stay where they are.
inline std::vector<char *> glutArgv(std::vector<std::string> &glutArguments)
{
    std::vector<char *> argv;
    for (std::string &argument : glutArguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return argv;
}

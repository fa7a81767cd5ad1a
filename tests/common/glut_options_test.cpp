// GLUT's options as the game and modelview hand them on: each with its value, untouched, and
// nothing else taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/glut_options.h"

TEST(GlutOptions, EachIsTakenWithItsValueOnly)
{
    struct Case {
        std::vector<const char *> args; // after the program name; the first is the one read
        GlutTake result;
        std::vector<std::string> taken;
        int last; ///< i afterwards: the last argument taken, or the option itself when none
    };
    const Case cases[] = {
        {{"-display", ":3", "x"}, GlutTake::taken, {"-display", ":3"}, 2},
        {{"-geometry", "640x480+0+0"}, GlutTake::taken, {"-geometry", "640x480+0+0"}, 2},
        {{"-geometry", "--model"}, GlutTake::taken, {"-geometry", "--model"}, 2},
        {{"-direct", "-sync"}, GlutTake::taken, {"-direct"}, 1},
        {{"-indirect"}, GlutTake::taken, {"-indirect"}, 1},
        {{"-iconic"}, GlutTake::taken, {"-iconic"}, 1},
        {{"-gldebug"}, GlutTake::taken, {"-gldebug"}, 1},
        {{"-sync"}, GlutTake::taken, {"-sync"}, 1},
        {{"-display"}, GlutTake::missingValue, {}, 1},
        {{"-geometry"}, GlutTake::missingValue, {}, 1},
        {{"--display", ":3"}, GlutTake::notGlut, {}, 1},
        {{"-iconic=1"}, GlutTake::notGlut, {}, 1},
        {{"-h"}, GlutTake::notGlut, {}, 1},
        {{""}, GlutTake::notGlut, {}, 1},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"program"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> glut;
        int i = 1;
        EXPECT_EQ(takeGlutOption(int(argv.size()), argv.data(), i, glut), c.result) << c.args[0];
        EXPECT_EQ(glut, c.taken) << c.args[0];
        EXPECT_EQ(i, c.last) << c.args[0];
    }
}

TEST(GlutOptions, GlutInitGetsTheStringsThenANull)
{
    std::vector<std::string> arguments = {"fortress", "-display", ":3"};
    std::vector<char *> argv = glutArgv(arguments);
    ASSERT_EQ(argv.size(), 4u);
    for (std::size_t k = 0; k < arguments.size(); ++k)
        EXPECT_EQ(argv[k], arguments[k].c_str());
    EXPECT_EQ(argv[3], nullptr);
}

// Linked into a copy of the game: a static object that reports, when it is destroyed at exit,
// whether the scene and the SDK were already released.
#include <cstdio>

#include "physics/scene.h"

namespace {
struct ExitProbe {
    ~ExitProbe()
    {
        std::printf("at static destruction: scene %s, sdk %s\n", gScene ? "alive" : "released",
                    gPhysicsSDK ? "alive" : "released");
        std::fflush(stdout);
    }
} gExitProbe;
} // namespace

// Frames with a large textured model on the battlefield, drawn as the game draws a dynamic model
// body (the model, and the flat shadow of its cooked hull), against the floor: the same
// triangles in one glDrawArrays with one texture bound. Needs the bench's window and GL state.
#pragma once

#include <string>

struct ModelFrameFigure {
    int triangles = 0;      ///< triangles of the model as loaded
    double gameMs = 0;      ///< median milliseconds per game-drawn frame
    double floorMs = 0;     ///< median milliseconds per floor frame
    double ratio() const { return floorMs > 0 ? gameMs / floorMs : 0; }
};

// Writes a bumpy textured sphere of about `triangles` triangles into folder, loads it the way
// the game loads --model, and times frames of both kinds in turns (`turns` rounds of about
// turnMs each), every frame ending with a buffer swap. False with a reason in error when the
// model cannot be made or loaded.
bool measureModelFrames(const std::string &folder, int triangles, int turns, double turnMs,
                        ModelFrameFigure &figure, std::string &error);

// The game's fixed drawing state and a camera placed the way the game places it, for pixel
// tests of the actor drawing; world points are mapped to the window pixels they land on.
#pragma once

#include <gtest/gtest.h>

#include "physics/nx/NxFoundation.h"
#include "tests/support/gl_window.h"

namespace view {

using testwin::Rgb;

// Eye position and view angles in degrees, applied as the game does: pitch about X, then yaw
// about Y, then the eye translation. Pitch 90 looks straight down with world -z at the top.
struct Camera {
    NxVec3 eye;
    float yaw = 0;
    float pitch = 0;
};

inline Camera lookingDown(float x, float y, float z) { return Camera{NxVec3(x, y, z), 0, 90}; }

const int WIDTH = 400;
const int HEIGHT = 300;

// Opens the window, sets the game's state (depth test, colour material, back-face culling,
// GL_LIGHT0 with the game's colours), clears to black, loads the game's perspective and the
// camera, and switches lighting on as the frame does before drawing the world.
void beginFrame(const Camera &camera);

struct Pixel {
    int x = 0, yFromTop = 0;
};
// Where a world point lands in the window under the camera of the last beginFrame.
Pixel project(const NxVec3 &world);
Rgb colourAt(const testwin::Pixels &pixels, const NxVec3 &world);

// Colour of a surface whose material colour is rgb under the game's lights, with nDotL the
// cosine between light and normal times the normal's length (normals are not renormalised).
Rgb lit(const float rgb[3], float nDotL);
// Colour of an unlit surface.
Rgb unlit(float r, float g, float b);

const Rgb BLACK{0, 0, 0};
const float STATIC_COLOUR[3] = {0.2f, 0.2f, 0.2f};
const float SLEEPING_COLOUR[3] = {0.5f, 0.5f, 0.5f};
const float AWAKE_COLOUR[3] = {0.43f, 0.5f, 0.56f};
inline Rgb shadowColour() { return unlit(0.05f, 0.1f, 0.15f); }
inline Rgb groundColour() { return unlit(0.1f, 0.2f, 0.3f); }

// The pixel a world point lands on has the expected colour, each channel within tolerance.
::testing::AssertionResult shows(const testwin::Pixels &pixels, const NxVec3 &world, const Rgb &expected,
                                 int tolerance = 2);
// Something is drawn where the world point lands: the pixel is not the black background.
::testing::AssertionResult covered(const testwin::Pixels &pixels, const NxVec3 &world);

} // namespace view

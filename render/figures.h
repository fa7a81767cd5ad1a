// The other players of a game played together, drawn where they stand: legs, a torso, a head
// that turns and tilts with the player's view and a visor on the side it looks to, in the
// player's own colour, lit as the actors are, with a flat shadow on the floor under them.
#pragma once

#include <vector>

#include "physics/nx/NxFoundation.h"

// The players' own colours by player number, as material colours (0 to 1 a channel) that the
// lights shade like the actors' state colours. None is near an enemy's grey, the fortress's dark
// grey or the ground's dark blue; each is told from the others by its hue alone.
const int PLAYER_COLOUR_COUNT = 4;
extern const float PLAYER_COLOURS[PLAYER_COLOUR_COUNT][3];
// The visor's material colour: pale, against every player's colour.
extern const float VISOR_COLOUR[3];
// The shadows' colour, unlit: darker than the fortress top is lit from any side.
extern const float FIGURE_SHADOW_COLOUR[3];

// Sizes, world units. The head's top is the eye; the torso hangs from the neck, under the head,
// and rests on the legs, which stand on the floor.
const float FIGURE_HEAD_RADIUS = 0.22f;
const float FIGURE_LEG_SHARE = 0.45f;       ///< of the height from the feet to the neck
const float FIGURE_LEGS_HALF_WIDTH = 0.14f; ///< along the player's right
const float FIGURE_LEGS_HALF_DEPTH = 0.1f;  ///< along the player's heading
const float FIGURE_TORSO_HALF_WIDTH = 0.3f;
const float FIGURE_TORSO_HALF_DEPTH = 0.17f;
const float FIGURE_VISOR_HALF[3] = {0.15f, 0.05f, 0.05f}; ///< right, up, ahead
// The shadow lies this far above the floor, so that it shows on top of it and never through.
const float FIGURE_SHADOW_LIFT = 0.02f;

// One figure: the player's eye and view, and the number that picks the colour.
struct PlayerFigure {
    NxVec3 eye;        ///< world units: the top of the head
    float yaw = 0;     ///< degrees, as the player keeps it: 0 looks toward -z, 90 toward +x
    float pitch = 360; ///< degrees, as the player keeps it: 360 level, more looks down
    int number = 0;    ///< player number; PLAYER_COLOURS[number % PLAYER_COLOUR_COUNT]
};

// What the figures stand on: a level rectangle (the fortress top). Their feet rest at its
// height; their shadows fall on it and stop at its edges.
struct FigureFloor {
    float height = 0;                             ///< world units
    float minX = -1e6f, maxX = 1e6f;              ///< world units
    float minZ = -1e6f, maxZ = 1e6f;              ///< world units
};

// Draws the figures and their shadows. Expects the camera transform in the model-view matrix
// and lighting on, as drawAllActors does; leaves lighting on and the colour white.
void drawFigures(const std::vector<PlayerFigure> &figures, const FigureFloor &floor);

// The least work that draws the actor pass's picture of a scene of spheres around the fortress:
// what drawAllActors draws there, with none of its per-actor cost. The spheres it draws lie
// pretransformed in one vertex buffer, drawn with one call, and their shadows with another; the
// ground square and grid leave out the same bottom rows as the pass. Needs a window's GL
// context with the game's fixed state.
#pragma once

#include <string>
#include <vector>

#include "common/gl.h"

class ActorFloor {
public:
    // Built from gScene as the camera in the model-view matrix sees it: the ground plane, boxes
    // and spheres, as the actor pass would draw them in this view (a shape or a shadow that it
    // skips is left out here too). False with the reason in error for any other shape.
    bool build(std::string &error);
    ~ActorFloor();

    // The picture, in the order of the pass: ground square, grid, boxes with their shadows, then
    // every sphere in actor order and every shadow. Expects the camera in place and lighting on;
    // leaves lighting on.
    void draw() const;

    int spheresDrawn() const { return sphereCount_; }
    int shadowsDrawn() const { return shadowCount_; }

private:
    struct Box {
        float pose[16];       ///< column-major, world units
        float halfExtents[3]; ///< world units
        const float *colour;  ///< of its actor's motion state
        bool shown, shadow;   ///< whether the pass draws the box and its shadow
    };
    void drawGround() const;
    void drawBoxes() const;

    bool ground_ = false;
    int squareRows_ = 0, gridRows_ = 0; ///< bottom rows of the viewport the fortress hides
    std::vector<Box> boxes_;
    int sphereCount_ = 0, shadowCount_ = 0;
    GLsizei sphereIndexCount_ = 0, shadowIndexCount_ = 0, gridVertexCount_ = 0;
    // Positions, normals and colours of the spheres; their indices; shadow positions and
    // indices; the grid's line ends.
    enum { POSITIONS, NORMALS, COLOURS, INDICES, SHADOW_POSITIONS, SHADOW_INDICES, GRID, BUFFERS };
    GLuint buffers_[BUFFERS] = {};
};

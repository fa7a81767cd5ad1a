// A fixture for model window tests: a 64 x 64 window, empty registries, textured drawing, and a
// view lit head-on by light 0 (from +z) with no ambient light, so that a face facing the viewer
// shows its diffuse colour, or its texture's colours, exactly.
#pragma once

#include "common/gl.h"
#include "model/draw.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

class LitHeadOn : public ModelRegistries {
protected:
    void SetUp() override
    {
        testwin::open(64, 64); // the size every model window test uses
        ModelRegistries::SetUp();
        ModoDesenho('t');
        MostraNormais(false);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        const GLfloat none[4] = {0, 0, 0, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    }
    void TearDown() override
    {
        glDisable(GL_LIGHTING);
        ModelRegistries::TearDown();
    }
};

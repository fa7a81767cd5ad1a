// glTF models drawn in a real window: each textured square fills it, and its image shows the
// right way up (glTF's v runs down the image, the library's up) whether the picture came from a
// file beside the model, a data URI or the glb's own buffer, as PNG or JPEG.
#include <gtest/gtest.h>

#include <cmath>

#include "common/gl.h"
#include "model/draw.h"
#include "model/obj.h"
#include "tests/model/lit_head_on.h"
#include "tests/model/model_support.h"
#include "tests/support/gl_window.h"

namespace {

class GltfDrawn : public LitHeadOn {
protected:
    void SetUp() override
    {
        LitHeadOn::SetUp();
        glClearColor(0, 0, 0, 1);
    }
};

bool near(testwin::Rgb a, testwin::Rgb b, int tolerance = 12)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

std::string rgb(testwin::Rgb c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST_F(GltfDrawn, TexturesShowTheRightWayUp)
{
    const testwin::Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255},
        black{0, 0, 0};
    const struct {
        const char *file;
        testwin::Rgb topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"quad_u8.gltf", red, green, blue, white},   // quadrants.png beside the model
        {"quad_u16.gltf", red, green, blue, white},  // the same PNG in a data URI
        {"quad_u32.glb", red, green, blue, white},   // in the glb's buffer
        {"quad_none.gltf", white, white, black, black}, // top_white.jpg: a JPEG
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        OBJ *model = nullptr;
        const std::string out = consoleOf(
            [&] { model = loadObjectTolerant(fixture(std::string("gltf/") + c.file), false); });
        ASSERT_NE(nullptr, model) << out;
        EXPECT_EQ(std::string::npos, out.find("Aviso!")) << out;
        ASSERT_EQ(1u, gTextures.size());
        glClear(GL_COLOR_BUFFER_BIT);
        DesenhaObjeto(model);
        const testwin::Pixels p = testwin::readBack();
        EXPECT_TRUE(near(c.topLeft, p.atTop(16, 16))) << rgb(p.atTop(16, 16));
        EXPECT_TRUE(near(c.topRight, p.atTop(48, 16))) << rgb(p.atTop(48, 16));
        EXPECT_TRUE(near(c.bottomLeft, p.atTop(16, 48))) << rgb(p.atTop(16, 48));
        EXPECT_TRUE(near(c.bottomRight, p.atTop(48, 48))) << rgb(p.atTop(48, 48));
        clear();
    }
}

// The same model read twice shares its texture, as an OBJ's textures are shared by path.
TEST_F(GltfDrawn, EmbeddedImageIsRegisteredOnce)
{
    OBJ *a = nullptr, *b = nullptr;
    consoleOf([&] {
        a = loadObjectTolerant(fixture("gltf/quad_u32.glb"), true);
        b = loadObjectTolerant(fixture("gltf/quad_u32.glb"), true);
    });
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(1u, gTextures.size());
    EXPECT_EQ(fixture("gltf/quad_u32.glb") + "#image 0", gTextures[0]->name);
}

} // namespace

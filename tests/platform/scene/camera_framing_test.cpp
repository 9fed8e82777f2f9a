#include "pv/camera_framing.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "pv/camera.h"
#include "pv/scene_file.h"

namespace pv {
namespace {

// Every corner of the box lands inside the image, in front of the camera, and
// the box fills a fair part of the narrower side: a house, a chair and a
// street, in portrait, landscape and square images.
TEST(CameraFraming, TheWholeBoxIsSeenAndFillsTheImage) {
    struct Case {
        Point3f lo, hi;
        int width, height;
    };
    const Case cases[] = {
        {{-500, -400, 0}, {500, 400, 900}, 640, 480},
        {{10, 20, 0}, {60, 70, 90}, 480, 640},
        {{-20000, -500, 0}, {20000, 500, 1500}, 1000, 1000},
        {{0, 0, 0}, {0, 0, 0}, 320, 240},  // a single point still gives a camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const CameraDesc desc = frame_bounds(c.lo, c.hi, c.width, c.height, 50.0f);
        Camera cam;
        const char* why = nullptr;
        ASSERT_TRUE(Camera::create(desc, c.width, c.height, &cam, &why)) << why;
        float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
        for (int k = 0; k < 8; ++k) {
            const Point3f p{k & 1 ? c.hi.x : c.lo.x, k & 2 ? c.hi.y : c.lo.y,
                            k & 4 ? c.hi.z : c.lo.z};
            const Point3f r = cam.world_to_raster(p);
            EXPECT_GT(r.z, 0.0f);
            x0 = std::min(x0, r.x), x1 = std::max(x1, r.x);
            y0 = std::min(y0, r.y), y1 = std::max(y1, r.y);
        }
        EXPECT_GE(x0, 0.0f);
        EXPECT_LE(x1, float(c.width));
        EXPECT_GE(y0, 0.0f);
        EXPECT_LE(y1, float(c.height));
        if (c.hi.x > c.lo.x) {
            const float fill = std::max((x1 - x0) / float(c.width), (y1 - y0) / float(c.height));
            EXPECT_GT(fill, 0.5f);
        }
        // Seen from the front (-y), the left (-x) and above.
        EXPECT_LT(desc.position.y, desc.look_at.y);
        EXPECT_LT(desc.position.x, desc.look_at.x);
        EXPECT_GT(desc.position.z, desc.look_at.z);
    }
}

// A scene without "camera" is framed (and says so through camera_framed); a
// scene with one keeps it; a new image size frames the objects again.
TEST(CameraFraming, ScenesWithoutACameraFrameTheirObjects) {
    const std::string objects =
        R"("objects": [{"mesh": "builtin:facade", "transform": {"translate": [5000, 0, 0]}}])";
    SceneDescription framed, given;
    std::string error;
    ASSERT_TRUE(parse_scene_text("{" + objects + "}", "framed.json", "", &framed, &error)) << error;
    ASSERT_TRUE(parse_scene_text(
        R"({"camera": {"position": [0, -800, 170], "look_at": [0, 0, 150]},)" + objects + "}",
        "given.json", "", &given, &error))
        << error;
    EXPECT_TRUE(framed.camera_framed);
    EXPECT_FALSE(given.camera_framed);
    EXPECT_EQ(given.camera.position.x, 0.0f);
    // The facade was moved 50 m along x: the framing camera looks at it.
    EXPECT_GT(framed.camera.look_at.x, 4000.0f);

    const CameraDesc landscape = framed.camera;
    set_image_size(&framed, 200, 800);
    EXPECT_NE(framed.camera.position.y, landscape.position.y);
    const CameraDesc kept = given.camera;
    set_image_size(&given, 200, 800);
    EXPECT_EQ(given.camera.position.y, kept.position.y);
    EXPECT_EQ(given.width, 200);
}

}  // namespace
}  // namespace pv

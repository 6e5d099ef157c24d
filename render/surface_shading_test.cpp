// Lighting on a rendered floor: a point light lights the floor over the
// whole way to it and no further (a surface beyond the light casts no
// shadow), a blocker between them shadows it, and a light of intensity 0 is
// accepted and lights nothing.
#include <cmath>

#include <gtest/gtest.h>

#include "render/film.h"

namespace vek::render {
namespace {

// Seen from straight above through an orthographic camera 4 wide on a 40 x 40
// film: pixel (c, r) lies at x = -2 + (c + 0.5) / 10, y = 2 - (r + 0.5) / 10.
// A point light hangs at (0.05, -0.05, 1), over pixel (20, 20).
//   Pixel (4, 20), at (-1.55, -0.05): the light is 1.6 along x and 1 up; the
//   same line goes on past the light to (1.65, -0.05, 2), where a small
//   ceiling hangs.
//   Pixel (20, 35), at (0.05, -1.55): a ball sits halfway to the light.
// The distant light straight down has intensity 0.
constexpr const char *scene_text = R"({
  "camera": { "type": "orthographic", "position": [0, 0, 5], "look_at": [0, 0, 0], "width": 4 },
  "objects": { "square": { "type": "plane" }, "ball": { "type": "sphere", "radius": 0.1 } },
  "materials": {
    "paint": { "nodes": { "c": { "shader": "Vek_Replace_Alpha", "params": { "input_color": [0.5, 0.25, 1, 1] } } },
               "output": "c" }
  },
  "instances": {
    "floor": { "object": "square", "material": "paint", "scale": [2, 2, 1] },
    "ceiling": { "object": "square", "material": "paint", "translate": [1.65, -0.05, 2], "scale": [0.3, 0.3, 1] },
    "blocker": { "object": "ball", "material": "paint", "translate": [0.05, -0.8, 0.5] }
  },
  "lights": [ { "type": "point", "position": [0.05, -0.05, 1], "intensity": 1 },
              { "type": "distant", "direction": [0, 0, -1], "intensity": 0 } ],
  "ambient": [0.1, 0.1, 0.1]
})";

TEST(Lighting, PointLightReachesAsFarAsItselfAndZeroLightsNothing) {
    const scene::Scene scene = scene::read_scene_text(scene_text, "lights.json", {{VEK_PLUGIN_DIR}});
    ASSERT_EQ(scene.lights.size(), 2u);
    EXPECT_EQ(scene.lights[1].intensity, 0.0f);
    Settings settings;
    settings.width = settings.height = 40;
    const image::Image image = render_scene(scene, settings);
    const int r = image.find("R"), id = image.find("id");
    const float paint = 0.5f, ambient = 0.1f;

    // Beyond the light: lit as if the ceiling were not there, by the cosine
    // over the squared distance (the shadow ray starts a hair off the floor).
    ASSERT_EQ(image.at(4, 20)[id], 1.0f);  // the floor, seen
    const double d2 = 1.6 * 1.6 + 1, cosine = 1 / std::sqrt(d2);
    EXPECT_NEAR(image.at(4, 20)[r], paint * (ambient + cosine / d2), 1e-4);

    // Behind the ball: the ambient term alone, to the bit; the zero light adds nothing.
    ASSERT_EQ(image.at(20, 35)[id], 1.0f);
    EXPECT_EQ(image.at(20, 35)[r], paint * ambient);
}

}  // namespace
}  // namespace vek::render

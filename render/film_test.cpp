// The film: a lit and a shadowed pixel against values worked out by hand, the
// unlit colour, the geometry channels and the background, the same bits for
// any thread count, and the bounds refused before the film is allocated.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "render/film.h"

namespace vek::render {
namespace {

// Looking straight down at a plane (the square of half size 1.9 at z = 0)
// through an orthographic camera 4 wide on a 40 x 40 film: pixel column c lies
// at x = -2 + (c + 0.5) / 10. The light travels along (1, 0, -1); a ball of
// radius 0.5 at (-1, 0, 2) casts its shadow round (1, 0, 0).
constexpr const char *scene_text = R"({
  "camera": { "type": "orthographic", "position": [0, 0, 5], "look_at": [0, 0, 0], "width": 4 },
  "objects": { "floor": { "type": "plane" }, "ball": { "type": "sphere", "radius": 0.5 } },
  "materials": {
    "paint": { "nodes": { "c": { "shader": "Vek_Replace_Alpha", "params": { "input_color": [0.5, 0.25, 1, 1], "alpha": 0.75 } } },
               "output": "c" }
  },
  "instances": {
    "floor": { "object": "floor", "material": "paint", "scale": [1.9, 1.9, 1] },
    "ball": { "object": "ball", "material": "paint", "translate": [-1, 0, 2] }
  },
  "lights": [ { "type": "distant", "direction": [1, 0, -1], "intensity": 2 } ],
  "background": [0.2, 0.3, 0.4, 0],
  "ambient": [0.1, 0.1, 0.1]
})";

scene::Scene test_scene() { return scene::read_scene_text(scene_text, "film.json", {{VEK_PLUGIN_DIR}}); }

float channel(const image::Image &image, int x, int y, const char *name) {
    const int c = image.find(name);
    EXPECT_GE(c, 0) << name;
    return c < 0 ? NAN : image.at(x, y)[c];
}

TEST(Film, LitShadowedUnlitAndBackgroundPixels) {
    const scene::Scene scene = test_scene();
    Settings settings;
    settings.width = settings.height = 40;
    const image::Image lit = render_scene(scene, settings);
    settings.unlit = true;
    const image::Image unlit = render_scene(scene, settings);

    const float paint[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    const float cosine = 1.0f / std::sqrt(2.0f);  // the floor's normal against the light
    const struct {
        const char *name;
        int x, y;
        float light;
    } pixels[] = {{"in the light", 2, 20, 0.1f + 2.0f * cosine}, {"in the ball's shadow", 30, 20, 0.1f}};
    const char *rgb[3] = {"R", "G", "B"};
    for (const auto &p : pixels) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(channel(lit, p.x, p.y, rgb[c]), paint[c] * p.light) << p.name << " " << rgb[c];
            EXPECT_EQ(channel(unlit, p.x, p.y, rgb[c]), paint[c]) << p.name;
        }
        EXPECT_EQ(channel(lit, p.x, p.y, "A"), 1.0f);
        EXPECT_EQ(channel(unlit, p.x, p.y, "A"), 0.75f);
        EXPECT_EQ(channel(lit, p.x, p.y, "shader.A"), 0.75f);  // the raw output, whatever the light
        EXPECT_EQ(channel(lit, p.x, p.y, "id"), 1.0f);          // the floor, tag 1
        EXPECT_FLOAT_EQ(channel(lit, p.x, p.y, "Z"), 5.0f);
        EXPECT_EQ(channel(lit, p.x, p.y, "N.Z"), 1.0f);
        EXPECT_NEAR(channel(lit, p.x, p.y, "P.X"), -2.0f + (p.x + 0.5f) / 10, 1e-6f);
    }
    // The ball seen from above, 0.05 off its top along x and y: id 2, nearer than the floor.
    EXPECT_EQ(channel(lit, 10, 20, "id"), 2.0f);
    EXPECT_NEAR(channel(lit, 10, 20, "Z"), 5 - (2 + std::sqrt(0.25 - 2 * 0.05 * 0.05)), 1e-5);
    // The corner lies beyond the floor: background, no surface.
    EXPECT_EQ(channel(lit, 0, 0, "R"), 0.2f);
    EXPECT_EQ(channel(lit, 0, 0, "A"), 0.0f);
    EXPECT_EQ(channel(lit, 0, 0, "id"), 0.0f);
    EXPECT_EQ(channel(lit, 0, 0, "Z"), std::numeric_limits<float>::infinity());
}

// A red pane of opacity 0.25 at z = 1 over a blue floor at z = 0 (the left
// half of the frame only), seen from above, unlit: over the floor
// 0.25 * red + 0.75 * blue; beside it 0.25 * red + 0.75 * the background.
TEST(Film, SeeThroughSurfacesCompositeFrontToBack) {
    const scene::Scene scene = scene::read_scene_text(R"({
      "camera": { "type": "orthographic", "position": [0, 0, 5], "look_at": [0, 0, 0], "width": 4 },
      "objects": { "square": { "type": "plane" } },
      "materials": {
        "pane": { "nodes": { "c": { "shader": "Vek_Replace_Alpha", "params": {
                    "input_color": [1, 0, 0, 1], "set_opacity": true, "opacity": 0.25 } } }, "output": "c" },
        "blue": { "nodes": { "c": { "shader": "Vek_Replace_Alpha", "params": { "input_color": [0, 0, 1, 1] } } },
                  "output": "c" }
      },
      "instances": {
        "pane": { "object": "square", "material": "pane", "translate": [0, 0, 1], "scale": [3, 3, 1] },
        "floor": { "object": "square", "material": "blue", "translate": [-1, 0, 0], "scale": [1, 3, 1] }
      },
      "background": [0, 0.5, 0.5, 0.5]
    })", "layers.json", {{VEK_PLUGIN_DIR}});
    Settings settings;
    settings.width = settings.height = 40;
    settings.unlit = true;
    const image::Image image = render_scene(scene, settings);
    const struct {
        const char *name;
        int x;
        float rgba[4];
    } cases[] = {
        {"over the floor", 10, {0.25f, 0, 0.75f, 1}},
        {"over the background", 30, {0.25f, 0.75f * 0.5f, 0.75f * 0.5f, 0.25f + 0.75f * 0.5f}},
    };
    const char *names[4] = {"R", "G", "B", "A"};
    for (const auto &c : cases)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(channel(image, c.x, 20, names[i]), c.rgba[i]) << c.name << " " << names[i];
    // The geometry channels are the pane's, the first surface.
    EXPECT_EQ(channel(image, 10, 20, "id"), 1.0f);
    EXPECT_EQ(channel(image, 10, 20, "shader.R"), 1.0f);
}

// The orthographic view is `width` wide and as high as the image's aspect
// makes it, for wide and tall images: pixels stay square, 4 / w world units.
TEST(Film, OrthographicViewHeightFollowsTheAspect) {
    const scene::Scene scene = scene::read_scene_text(R"({
      "camera": { "type": "orthographic", "position": [0, 0, 5], "look_at": [0, 0, 0], "width": 4 },
      "objects": { "floor": { "type": "plane" } },
      "materials": { "m": { "nodes": { "c": { "shader": "Vek_Replace_Alpha" } }, "output": "c" } },
      "instances": { "floor": { "object": "floor", "material": "m", "scale": [5, 5, 1] } }
    })", "aspect.json", {{VEK_PLUGIN_DIR}});
    for (const auto &[w, h] : {std::pair{40, 20}, std::pair{20, 40}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Settings settings;
        settings.width = w, settings.height = h;
        const image::Image image = render_scene(scene, settings);
        const double pixel = 4.0 / w, half_height = 2.0 * h / w;
        EXPECT_NEAR(channel(image, 0, 0, "P.X"), -2 + pixel / 2, 1e-6);
        EXPECT_NEAR(channel(image, w - 1, 0, "P.X"), 2 - pixel / 2, 1e-6);
        EXPECT_NEAR(channel(image, 0, 0, "P.Y"), half_height - pixel / 2, 1e-6);
        EXPECT_NEAR(channel(image, 0, h - 1, "P.Y"), -half_height + pixel / 2, 1e-6);
    }
}

// Seventeen panes of opacity 0.5 stacked under the camera: fifteen black, the
// sixteenth red, the seventeenth green, a blue background. The sixteenth is
// the last composited (red 0.5^16) and what it lets through is dropped: no
// green, no blue.
TEST(Film, SeeThroughSurfacesStopAtSixteenLayers) {
    std::string instances;
    for (int i = 1; i <= 17; ++i)
        instances += (i > 1 ? ", " : "") + std::string("\"p") + std::to_string(i) + "\": { \"object\": \"pane\", " +
                     "\"material\": \"" + (i < 16 ? "black" : i == 16 ? "red" : "green") +
                     "\", \"translate\": [0, 0, " + std::to_string(18 - i) + "] }";
    const auto pane = [](const char *rgb) {
        return std::string(R"({ "nodes": { "c": { "shader": "Vek_Replace_Alpha", "params": { "input_color": )") +
               rgb + R"(, "set_opacity": true, "opacity": 0.5 } } }, "output": "c" })";
    };
    const scene::Scene scene = scene::read_scene_text(
        R"({ "camera": { "type": "orthographic", "position": [0, 0, 20], "look_at": [0, 0, 0], "width": 1 },
             "objects": { "pane": { "type": "plane" } },
             "materials": { "black": )" + pane("[0, 0, 0, 1]") + R"(, "red": )" + pane("[1, 0, 0, 1]") +
            R"(, "green": )" + pane("[0, 1, 0, 1]") + R"( },
             "instances": { )" + instances + R"( },
             "background": [0, 0, 1, 1] })",
        "layers.json", {{VEK_PLUGIN_DIR}});
    Settings settings;
    settings.width = settings.height = 2;
    settings.unlit = true;
    const image::Image image = render_scene(scene, settings);
    EXPECT_EQ(channel(image, 1, 1, "R"), std::ldexp(1.0f, -16));
    EXPECT_EQ(channel(image, 1, 1, "G"), 0.0f);
    EXPECT_EQ(channel(image, 1, 1, "B"), 0.0f);
}

TEST(Film, SameBitsForAnyThreadCount) {
    const scene::Scene scene = test_scene();
    Settings settings;
    settings.width = 37;  // tiles cut short at both edges
    settings.height = 23;
    settings.samples = 3;
    settings.threads = 1;
    const image::Image one = render_scene(scene, settings);
    for (int threads : {2, 3}) {
        settings.threads = threads;
        const image::Image many = render_scene(scene, settings);
        ASSERT_EQ(many.pixels.size(), one.pixels.size());
        EXPECT_EQ(std::memcmp(many.pixels.data(), one.pixels.data(), one.pixels.size() * sizeof(float)), 0)
            << threads << " threads";
    }
}

// What a PNG is written from: the lit channels alone, the same bits as in the whole film.
TEST(Film, LitOnlyFilmIsTheWholeFilmsLitImage) {
    const scene::Scene scene = test_scene();
    Settings settings;
    settings.width = 37;
    settings.height = 23;
    settings.samples = 3;
    const image::Image whole = render_scene(scene, settings);
    settings.lit_only = true;
    const image::Image lit = render_scene(scene, settings);
    ASSERT_EQ(lit.channels, (std::vector<std::string>{"R", "G", "B", "A"}));
    for (int y = 0; y < lit.height; ++y)
        for (int x = 0; x < lit.width; ++x)
            ASSERT_EQ(std::memcmp(lit.at(x, y), whole.at(x, y), 4 * sizeof(float)), 0) << x << ", " << y;
}

TEST(Film, RefusesSettingsBeyondBoundsBeforeAllocating) {
    const scene::Scene scene = test_scene();
    const struct {
        int width, height, samples;
        const char *expected;
    } cases[] = {
        {0, 10, 1, "image size"},        {10, max_image_side + 1, 1, "image size"},
        {10, 10, 0, "samples"},          {10, 10, max_samples + 1, "samples"},
        {max_image_side, max_image_side, 1, "more than the bound"},
    };
    for (const auto &c : cases) {
        Settings s;
        s.width = c.width, s.height = c.height, s.samples = c.samples;
        try {
            render_scene(scene, s);
            ADD_FAILURE() << c.width << "x" << c.height << " samples " << c.samples;
        } catch (const RenderError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vek::render

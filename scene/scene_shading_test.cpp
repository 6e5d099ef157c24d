// Shading at real hits through the stand-in host: the distance shader between
// two scene instances, measured in the world, in the reference's frame and in
// the hit instance's object space, against distances worked out by hand. The
// reference comes first (tag 1), so a hit shaded as the swatch object's tag
// instead of its own instance's would measure from the wrong space. And
// texture space 1, the hit's point in its instance's object space.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "scene/ray_caster.h"
#include "scene/scene.h"

namespace vek::scene {
namespace {

// The ray meets the ball (radius 1, scaled by 2, a quarter turn about z) at
// world (0, 0, 2), its object point (0, 0, 1). The reference sits at (3, 4, 2)
// with scale (0.5, 1, 1):
//   world:     (0, 0, 2) - (3, 4, 2) = (-3, -4, 0)                 -> 5
//   reference: ((0 - 3) / 0.5, (0 - 4) / 1, 0) = (-6, -4, 0)       -> sqrt(52)
//   object:    the reference's origin in the ball's space, (3, 4, 2) turned back a
//              quarter (4, -3, 2) and halved (2, -1.5, 1); (0, 0, 1) - that
//              = (-2, 1.5, 0)                                      -> 2.5
constexpr const char *scene_text = R"({
  "objects": { "ball": { "type": "sphere" }, "crate": { "type": "box" } },
  "materials": {
    "world":     { "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 1,  "references": ["ref"] } } }, "output": "d" },
    "reference": { "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 11, "references": ["ref"] } } }, "output": "d" },
    "object":    { "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 21, "references": ["ref"] } } }, "output": "d" }
  },
  "instances": {
    "ref":  { "object": "crate", "material": "world", "translate": [3, 4, 2], "scale": [0.5, 1, 1] },
    "ball": { "object": "ball", "material": "world", "rotate": [0, 0, 90], "scale": [2, 2, 2] }
  }
})";

TEST(SceneShading, DistanceBetweenRealInstancesInEveryFrame) {
    const Scene scene = read_scene_text(scene_text, "distances.json", ReadOptions{{VEK_PLUGIN_DIR}});
    const RayCaster caster(scene);
    Hit hit;
    ASSERT_TRUE(caster.intersect({{0, 0, 10}, {0, 0, -1}}, &hit));
    ASSERT_EQ(scene.instances[hit.instance].name, "ball");
    const host::SurfaceHit surface{hit.point, static_cast<miTag>(hit.instance + 1), hit.u, hit.v, hit.object_point};

    const struct {
        const char *material;
        float distance;
    } frames[] = {{"world", 5.0f}, {"reference", std::sqrt(52.0f)}, {"object", 2.5f}};
    for (const auto &frame : frames) {
        const Material *material = nullptr;
        for (const Material &m : scene.materials)
            if (m.name == frame.material) material = &m;
        ASSERT_NE(material, nullptr);
        host::ShadingContext context(*material->network);
        float value = -1;
        context.shade(surface, &value);
        EXPECT_NEAR(value, frame.distance, 1e-5f) << frame.material;
    }
}

// A pattern laid in texture space 1 on a moved, turned and scaled ball is the
// same pattern laid on the ball's object space (the host's own conversion of
// the point), bit for bit; laid on world space it is another.
TEST(SceneShading, TextureSpaceOneIsThePointInTheInstancesObjectSpace) {
    const std::string grid = R"({ "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": {
        "pattern": 12, "cell_size": [0.3, 0.3, 0.3], "coordinate_source": )";
    const Scene scene = read_scene_text(R"({
      "objects": { "ball": { "type": "sphere" } },
      "materials": {
        "texture1": )" + grid + R"(2, "texture_space": 1 } } }, "output": "g.value" },
        "object":   )" + grid + R"(0 } } }, "output": "g.value" },
        "world":    )" + grid + R"(3 } } }, "output": "g.value" } },
      "instances": { "ball": { "object": "ball", "material": "texture1", "translate": [1, 2, 3],
                               "rotate": [30, 40, 50], "scale": [2, 1.5, 0.5] } } })",
                                        "texture_space.json", ReadOptions{{VEK_PLUGIN_DIR}});
    const RayCaster caster(scene);
    std::unique_ptr<host::ShadingContext> context[3];
    for (int m = 0; m < 3; ++m) context[m] = std::make_unique<host::ShadingContext>(*scene.materials[m].network);
    std::set<float> seen;
    int world_differs = 0;
    for (int i = 0; i < 25; ++i) {
        const Ray ray{{1 + 0.12f * (i % 5 - 2), 2 + 0.1f * (i / 5 - 2), 10}, {0, 0, -1}};
        Hit hit;
        ASSERT_TRUE(caster.intersect(ray, &hit)) << i;
        float value[3];
        for (int m = 0; m < 3; ++m) context[m]->shade(surface_hit(hit), &value[m]);
        EXPECT_EQ(value[0], value[1]) << "ray " << i;
        seen.insert(value[0]);
        world_differs += value[2] != value[0];
    }
    EXPECT_GT(seen.size(), 5u) << "the pattern should vary over the ball";
    EXPECT_GT(world_differs, 5) << "the fixture should tell object space from world space";
}

}  // namespace
}  // namespace vek::scene

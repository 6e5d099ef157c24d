// Shading at real hits through the stand-in host: the distance shader between
// two scene instances, measured in the world, in the reference's frame and in
// the hit instance's object space, against distances worked out by hand. The
// reference comes first (tag 1), so a hit shaded as the swatch object's tag
// instead of its own instance's would measure from the wrong space.
#include <cmath>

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

}  // namespace
}  // namespace vek::scene

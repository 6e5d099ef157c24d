// Image maps looked up at texture coordinates: texel centres, halfway
// between texels, the middle of four, and wrapping past every edge.
#include <gtest/gtest.h>

#include "scene/texture_map.h"

namespace vek::scene {
namespace {

TEST(TextureMap, BilinearBetweenTexelCentresAndWrapping) {
    // 2 x 2, red 0 1 on the top row (v = 1), 2 3 below.
    TextureMap map;
    map.width = map.height = 2;
    map.rgba = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const struct {
        float u, v, red;
    } cases[] = {
        {0.25f, 0.75f, 0},     // texel (0, 0)'s centre
        {0.75f, 0.25f, 3},     // texel (1, 1)'s centre
        {0.5f, 0.75f, 0.5f},   // halfway along the top row
        {0.5f, 0.5f, 1.5f},    // the middle of all four
        {0.0f, 0.75f, 0.5f},   // the left edge: halfway to texel (1, 0) across it
        {1.25f, 0.75f, 0},     // one map to the right: texel (0, 0) again
        {0.25f, -0.75f, 2},    // one map down: texel (0, 1)
    };
    for (const auto &c : cases) {
        const miColor got = map.lookup(c.u, c.v);
        EXPECT_EQ(got.r, c.red) << c.u << ", " << c.v;
        EXPECT_EQ(got.a, 1.0f);
    }
}

}  // namespace
}  // namespace vek::scene

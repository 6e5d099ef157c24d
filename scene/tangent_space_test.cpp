// Tangent frames against the analytic ones of a sphere: the direction of
// increasing longitude at every vertex, sign +1 for the scene's own layout and
// -1, with the tangent reversed, when the texture is mirrored; at the poles a
// unit tangent across the normal. (tangent_reference_test compares against the
// convention's reference implementation.)
#include <cmath>

#include <gtest/gtest.h>

#include "scene/tangent_space.h"
#include "scene/tangent_test_meshes.h"

namespace vek::scene {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(TangentSpace, SphereFramesFollowTheLongitude) {
    constexpr int slices = 48, stacks = 24;
    for (const bool mirrored : {false, true}) {
        Mesh m = testing::uv_sphere(slices, stacks);
        if (mirrored)
            for (std::size_t i = 0; i < m.uvs.size(); i += 2) m.uvs[i] = 1 - m.uvs[i];
        const std::vector<TangentFrame> frames = corner_tangents(m);
        ASSERT_EQ(frames.size(), m.triangles.size());
        for (std::size_t c = 0; c < frames.size(); ++c) {
            const std::uint32_t vertex = m.triangles[c];
            const miVector t = frames[c].tangent, n = m.normals[vertex];
            SCOPED_TRACE("mirrored " + std::to_string(mirrored) + ", corner " + std::to_string(c));
            EXPECT_NEAR(t.x * t.x + t.y * t.y + t.z * t.z, 1.0, 1e-5);
            EXPECT_NEAR(t.x * n.x + t.y * n.y + t.z * n.z, 0.0, 1e-5);
            // The poles have no longitude (and a pole corner of a collapsed
            // triangle alone gets the default frame).
            const int row = int(vertex) / (slices + 1);
            if (row == 0 || row == stacks) continue;
            EXPECT_EQ(frames[c].sign, mirrored ? -1.0f : 1.0f);
            const int column = int(vertex) % (slices + 1);
            const double lon = 2 * pi * column / slices;
            const double side = mirrored ? -1 : 1;
            // At the seam only the triangles of one side count: the frame
            // leans by about half a column's angle.
            const double within = column == 0 || column == slices ? pi / slices : 1e-4;
            EXPECT_NEAR(t.x, side * std::cos(lon), within);
            EXPECT_NEAR(t.y, 0, within);
            EXPECT_NEAR(t.z, side * -std::sin(lon), within);
        }
    }
}

}  // namespace
}  // namespace vek::scene

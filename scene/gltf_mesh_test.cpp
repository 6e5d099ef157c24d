// glTF transforms and conventions in the read mesh: normals through the
// inverse transpose (a non-uniform scale tilts them), a mirroring node keeps
// triangles facing their normals, a quaternion turns as glTF means it,
// normalised 16-bit texture coordinates with v turned up, and the file's
// chosen scene is the one read.
#include <cmath>

#include <gtest/gtest.h>

#include "scene/gltf_mesh.h"
#include "scene/gltf_test_files.h"

namespace vek::scene {
namespace {

using testing::GltfBuilder;

// One triangle in the x-y plane with a tilted normal, under one node.
GltfBuilder triangle(const nlohmann::json &node) {
    GltfBuilder b;
    const int p = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, 3);
    const float s = std::sqrt(0.5f);
    const int n = b.floats({s, 0, s, s, 0, s, s, 0, s}, 3);
    const std::uint16_t uv[6] = {0, 65535, 65535, 65535, 0, 0};
    const int t = b.accessor(uv, sizeof uv, 3, 5123, "VEC2");
    b.doc["accessors"][t]["normalized"] = true;
    b.doc["meshes"].push_back({{"primitives", {{{"attributes", {{"POSITION", p}, {"NORMAL", n}, {"TEXCOORD_0", t}}}}}}});
    nlohmann::json placed = node;
    placed["mesh"] = 0;
    b.doc["nodes"].push_back(placed);
    return b;
}

TEST(GltfMesh, TransformsCarryPositionsNormalsAndWinding) {
    const float h = std::sqrt(0.5f);
    const struct {
        const char *name;
        nlohmann::json node;
        miVector second, normal;  // where (1, 0, 0) lands; the first corner's normal
    } cases[] = {
        {"stretch", {{"scale", {2, 1, 1}}}, {2, 0, 0}, {1 / std::sqrt(5.0f), 0, 2 / std::sqrt(5.0f)}},
        {"mirror", {{"scale", {-1, 1, 1}}}, {-1, 0, 0}, {-h, 0, h}},
        {"quarter turn about z", {{"rotation", {0, 0, h, h}}}, {0, 1, 0}, {0, h, h}},
        {"matrix", {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}}}, {4, 4, 5}, {h, 0, h}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh m = read_gltf_bytes(triangle(c.node).glb(), "t.glb", "", "test");
        ASSERT_EQ(m.triangles.size(), 3u);
        // The corner that was (1, 0, 0), wherever the winding put it.
        int second = -1;
        for (int k = 0; k < 3; ++k) {
            const miVector &p = m.positions[m.triangles[k]];
            if (std::fabs(p.x - c.second.x) < 1e-6f && std::fabs(p.y - c.second.y) < 1e-6f &&
                std::fabs(p.z - c.second.z) < 1e-6f)
                second = k;
        }
        ASSERT_GE(second, 0);
        EXPECT_NEAR(m.uvs[2 * m.triangles[second]], 1.0f, 0);      // 65535 is 1
        EXPECT_NEAR(m.uvs[2 * m.triangles[second] + 1], 0.0f, 0);  // v = 1 read as 0
        const miVector n = m.normals[m.triangles[0]];
        EXPECT_NEAR(n.x, c.normal.x, 1e-6);
        EXPECT_NEAR(n.y, c.normal.y, 1e-6);
        EXPECT_NEAR(n.z, c.normal.z, 1e-6);
        // Counterclockwise about the normal.
        const miVector a = m.positions[m.triangles[0]], b = m.positions[m.triangles[1]], d = m.positions[m.triangles[2]];
        const miVector e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{d.x - a.x, d.y - a.y, d.z - a.z};
        const float facing = (e1.y * e2.z - e1.z * e2.y) * n.x + (e1.z * e2.x - e1.x * e2.z) * n.y +
                             (e1.x * e2.y - e1.y * e2.x) * n.z;
        EXPECT_GT(facing, 0);
    }
}

TEST(GltfMesh, ReadsTheFilesChosenScene) {
    GltfBuilder b = triangle({{"translation", {10, 0, 0}}});
    b.doc["nodes"].push_back({{"mesh", 0}, {"translation", {20, 0, 0}}});
    b.doc["scenes"] = {{{"nodes", {0}}}, {{"nodes", {1}}}};
    b.doc["scene"] = 1;
    Mesh m = read_gltf_bytes(b.gltf_embedded(), "t.gltf", "", "test");
    EXPECT_EQ(m.positions[0].x, 20.0f);
    // Without scenes: every node that is no other's child.
    b.doc.erase("scenes");
    b.doc.erase("scene");
    m = read_gltf_bytes(b.gltf_embedded(), "t.gltf", "", "test");
    EXPECT_EQ(m.triangles.size(), 6u);
}

}  // namespace
}  // namespace vek::scene

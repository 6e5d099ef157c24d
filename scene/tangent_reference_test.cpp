// Tangent frames against the convention's reference implementation (npm's
// `mikktspace`, compiled to WebAssembly, run under Node by
// tangent_reference/tangents.js) on meshes that exercise it: the shipped torus
// (unindexed, so equal corners must be joined by value), a sphere with a seam
// and poles, a texture mirrored at the middle of a strip, and degenerate
// triangles. Same tangents within a small tolerance, same signs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scene/obj_mesh.h"
#include "scene/tangent_space.h"
#include "scene/tangent_test_meshes.h"
#include "tests/support/tool_run.h"

namespace vek::scene {
namespace {

namespace fs = std::filesystem;

// Single-precision arithmetic in another order: a few units in the last place,
// grown by the normalisations.
constexpr float tolerance = 2e-5f;

fs::path scratch() {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "tangent_reference_test";
    fs::create_directories(dir);
    return dir;
}

// The reference's frames for the mesh's corners, four floats each; none when
// it could not be run.
std::vector<float> reference_frames(const Mesh &m, const std::string &name) {
    const std::uint32_t corners = static_cast<std::uint32_t>(m.triangles.size());
    std::vector<float> floats;
    for (std::uint32_t c : m.triangles) floats.insert(floats.end(), {m.positions[c].x, m.positions[c].y, m.positions[c].z});
    for (std::uint32_t c : m.triangles) floats.insert(floats.end(), {m.normals[c].x, m.normals[c].y, m.normals[c].z});
    for (std::uint32_t c : m.triangles) floats.insert(floats.end(), {m.uvs[2 * c], m.uvs[2 * c + 1]});
    const fs::path in = scratch() / (name + ".corners"), out = scratch() / (name + ".tangents");
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char *>(&corners), sizeof corners);
        f.write(reinterpret_cast<const char *>(floats.data()), std::streamsize(floats.size() * sizeof(float)));
    }
    fs::remove(out);
    const std::string script = std::string(VEK_SOURCE_DIR) + "/scene/tangent_reference/tangents.js";
    const auto run = vek::testing::run_tool("node", scratch(), "'" + script + "' '" + in.string() + "' '" + out.string() + "'");
    EXPECT_EQ(run.code, 0) << run.out;
    std::vector<float> frames(4 * std::size_t(corners));
    std::ifstream f(out, std::ios::binary);
    f.read(reinterpret_cast<char *>(frames.data()), std::streamsize(frames.size() * sizeof(float)));
    if (run.code != 0 || std::size_t(f.gcount()) != frames.size() * sizeof(float)) return {};
    return frames;
}

TEST(TangentReference, SameFramesAsTheReferenceImplementation) {
    const struct {
        const char *name;
        Mesh mesh;
    } cases[] = {
        {"torus", read_obj(std::string(VEK_SOURCE_DIR) + "/scenes/meshes/torus.obj", "torus")},
        {"sphere", testing::uv_sphere(24, 12)},
        {"mirrored", testing::mirrored_strip(16, 6)},
        {"degenerate", testing::strip_with_degenerates()},
    };
    for (const auto &c : cases) {
        const std::vector<TangentFrame> ours = corner_tangents(c.mesh);
        const std::vector<float> theirs = reference_frames(c.mesh, c.name);
        ASSERT_EQ(ours.size() * 4, theirs.size()) << c.name;
        int mirrored = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const float *r = &theirs[4 * i];
            SCOPED_TRACE(std::string(c.name) + ", corner " + std::to_string(i));
            EXPECT_NEAR(ours[i].tangent.x, r[0], tolerance);
            EXPECT_NEAR(ours[i].tangent.y, r[1], tolerance);
            EXPECT_NEAR(ours[i].tangent.z, r[2], tolerance);
            EXPECT_EQ(ours[i].sign, r[3]);
            mirrored += ours[i].sign < 0;
        }
        if (std::string(c.name) == "mirrored") {
            EXPECT_GT(mirrored, 0);  // both signs met
        }
    }
}

}  // namespace
}  // namespace vek::scene

// glTF meshes through `vek render`: a glTF written here (two primitives, one
// indexed with normals, one not indexed without; a node under a transformed
// parent) renders to the same position, normal and texture coordinates (an
// image map of a ramp shows them) as the same mesh given as OBJ, whether it is
// a .glb, a .gltf with its buffer in a data URI or beside it. Bad files are
// refused with one message naming the scene, the object and the file, exit
// code 1, and no output.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "image/image.h"
#include "scene/gltf_test_files.h"
#include "tests/support/command_messages.h"
#include "tests/support/tool_run.h"

namespace vek::render {
namespace {

namespace fs = std::filesystem;
using scene::testing::GltfBuilder;

fs::path scratch() {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "gltf_render_test" / "scenes";
    fs::create_directories(dir);
    return dir;
}

vek::testing::ToolRun render(const std::string &args) {
    return vek::testing::run_tool(fs::path(VEK_BINARY_DIR) / "bin" / "vek", scratch(), "render " + args);
}

void write_file(const std::string &name, const std::string &bytes) {
    std::ofstream(scratch() / name, std::ios::binary) << bytes;
}

// The scene: the mesh seen straight on through an orthographic camera, its
// material a ramp whose red is u and green is v.
void write_scene(const std::string &name, const std::string &mesh_file) {
    write_file(name, R"({
  "camera": { "type": "orthographic", "position": [0.5, 0.25, 5], "look_at": [0.5, 0.25, -1], "width": 3 },
  "objects": { "m": { "type": "mesh", "file": ")" + mesh_file + R"(" } },
  "materials": { "ramp": { "image": "ramp.exr" } },
  "instances": { "i": { "object": "m", "material": "ramp" } }
})");
}

void write_ramp() {
    constexpr int side = 32;
    image::Image ramp(side, side, {"R", "G", "B", "A"});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float *p = &ramp.pixels[(std::size_t(y) * side + x) * 4];
            p[0] = (x + 0.5f) / side;
            p[1] = 1 - (y + 0.5f) / side;  // row 0 at v = 1
            p[3] = 1;
        }
    image::write_exr((scratch() / "ramp.exr").string(), ramp);
}

// The mesh in glTF's own terms: a square (indexed, with normals) and a
// triangle in front of it (neither), texture coordinates with v down. The
// child node turns it a quarter about z and halves it; its parent moves it
// and doubles it back: every position stays exact.
GltfBuilder two_primitives() {
    GltfBuilder b;
    const int square_p = b.floats({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, 3);
    const int square_n = b.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, 3);
    const int square_uv = b.floats({0, 1, 1, 1, 1, 0, 0, 0}, 2);
    const int square_i = b.indices({0, 1, 2, 0, 2, 3});
    const int tri_p = b.floats({-0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0, 0.75f, 0.5f}, 3);
    const int tri_uv = b.floats({0.25f, 0.75f, 0.75f, 0.75f, 0.5f, 0.25f}, 2);
    b.doc["meshes"].push_back(
        {{"primitives",
          {{{"attributes", {{"POSITION", square_p}, {"NORMAL", square_n}, {"TEXCOORD_0", square_uv}}},
            {"indices", square_i}},
           {{"attributes", {{"POSITION", tri_p}, {"TEXCOORD_0", tri_uv}}}, {"mode", 4}}}}});
    b.doc["nodes"].push_back({{"translation", {0.5, 0.25, -1}}, {"scale", {2, 2, 2}}, {"rotation", {0, 0, 0, 1}},
                              {"children", {1}}});
    b.doc["nodes"].push_back({{"mesh", 0}, {"matrix", {0, 0.5, 0, 0, -0.5, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1}}});
    b.doc["scenes"] = {{{"nodes", {0}}}};
    b.doc["scene"] = 0;
    return b;
}

// The same mesh as OBJ, placed by hand: (x, y, z) -> (0.5 - y, 0.25 + x, z - 1),
// v turned up.
const char *two_primitives_obj = R"(v -0.5 -0.75 -1
v 1.5 -0.75 -1
v 1.5 1.25 -1
v -0.5 1.25 -1
vn 0 0 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 2/1/1 3/2/1 4/3/1
f 2/1/1 4/3/1 1/4/1
v 1 -0.25 -0.5
v 1 0.75 -0.5
v -0.25 0.25 -0.5
vt 0.25 0.25
vt 0.75 0.25
vt 0.5 0.75
f 5/5 6/6 7/7
)";

TEST(GltfRender, SameSurfaceAsTheObjMesh) {
    write_ramp();
    write_file("two.obj", two_primitives_obj);
    write_scene("obj.json", "two.obj");
    ASSERT_EQ(render("obj.json -o obj.exr --size 24x24").code, 0);
    const image::Image want = image::read_exr((scratch() / "obj.exr").string());
    ASSERT_GT(want.at(12, 12)[want.find("id")], 0.0f);  // the mesh fills the middle

    GltfBuilder b = two_primitives();
    write_file("two.glb", b.glb());
    write_file("embedded.gltf", b.gltf_embedded());
    write_file("two.bin", b.bin);
    write_file("beside.gltf", b.json_text("two.bin"));
    for (const char *file : {"two.glb", "embedded.gltf", "beside.gltf"}) {
        write_scene("gltf.json", file);
        fs::remove(scratch() / "gltf.exr");
        const auto r = render("gltf.json -o gltf.exr --size 24x24");
        ASSERT_EQ(r.code, 0) << file << ": " << r.out;
        const image::Image got = image::read_exr((scratch() / "gltf.exr").string());
        for (const char *c : {"P.X", "P.Y", "P.Z", "N.X", "N.Y", "N.Z", "shader.R", "shader.G", "id"}) {
            const int g = got.find(c), w = want.find(c);
            ASSERT_GE(g, 0) << c;
            int differ = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) differ += got.at(x, y)[g] != want.at(x, y)[w];
            EXPECT_EQ(differ, 0) << file << ": channel " << c;
        }
    }
}

TEST(GltfRender, BadFilesAreRefusedWithOneMessage) {
    GltfBuilder good = two_primitives();
    const std::string glb = good.glb();
    const std::string outside_bin = fs::path(VEK_BINARY_DIR) / "gltf_render_test" / "outside.bin";
    std::ofstream(outside_bin, std::ios::binary) << good.bin;

    const auto with = [&](const std::function<void(GltfBuilder &)> &change, const std::string &uri) {
        GltfBuilder b = two_primitives();
        change(b);
        return b.json_text(uri);
    };
    const auto same = [](GltfBuilder &) {};
    const auto two_vertices = [](GltfBuilder &b) {  // the square's indices reach past them
        for (int a : {0, 1, 2}) b.doc["accessors"][a]["count"] = 2;
    };
    const std::string data_uri = "data:application/octet-stream;base64,";
    nlohmann::json huge = nlohmann::json::parse(good.json_text(data_uri + "AAAA"));
    huge["buffers"][0]["byteLength"] = 1000000000000ull;
    nlohmann::json deep = nlohmann::json::parse(good.gltf_embedded());
    nlohmann::json *at = &deep["asset"];
    for (int i = 0; i < 100; ++i) at = &((*at)["extras"] = nlohmann::json::object());

    const struct {
        const char *file;
        std::string bytes, expected;
    } cases[] = {
        {"malformed.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [", "malformed JSON"},
        {"truncated.glb", glb.substr(0, glb.size() / 2), "truncated"},
        {"notglb.glb", "glTF\x01\0\0\0", "truncated"},
        {"escape.gltf", with(same, "../outside.bin"), "lies outside the scene's folder"},
        {"escape_encoded.gltf", with(same, "%2e%2e/outside.bin"), "lies outside the scene's folder"},
        {"absolute.gltf", with(same, outside_bin), "must be relative"},
        {"image.gltf", with([](GltfBuilder &b) { b.doc["images"] = {{{"uri", "../../secret.png"}}}; }, "two.bin"),
         "image 0"},
        {"missing.gltf", with(same, "nothing.bin"), "nothing.bin"},
        {"absurd.gltf", huge.dump(), "larger than 512 MiB"},
        {"long_uri.gltf", with(same, data_uri + std::string(4 << 20, 'A')), "holds more than its byteLength"},
        {"deep.gltf", deep.dump(), "nested more than 64 levels"},
        {"lines.gltf", with([](GltfBuilder &b) { b.doc["meshes"][0]["primitives"][1]["mode"] = 1; }, "two.bin"),
         "mesh 0 primitive 1: mode 1 (lines) is not read: only triangles"},
        {"strip.gltf", with([](GltfBuilder &b) { b.doc["meshes"][0]["primitives"][0]["mode"] = 5; }, "two.bin"),
         "mode 5 (a triangle strip)"},
        {"past.gltf", with([](GltfBuilder &b) { b.doc["accessors"][0]["count"] = 400; }, "two.bin"),
         "elements run past its buffer view"},
        {"index.gltf", with(two_vertices, "two.bin"), "index 2 is past its 2 vertices"},
        {"cycle.gltf", with([](GltfBuilder &b) { b.doc["nodes"][1]["children"] = {0}; }, "two.bin"),
         "node 0 is reached twice"},
        {"empty.gltf", with([](GltfBuilder &b) { b.doc["scenes"] = {{{"nodes", nlohmann::json::array()}}}; }, "two.bin"),
         "has no triangles"},
        // A node's scale that carries a vertex past what the ray caster takes.
        {"huge.gltf", with([](GltfBuilder &b) { b.doc["nodes"][1]["matrix"][0] = 1e30; }, "two.bin"),
         "placed by its nodes, must be numbers from -1e6 to 1e6"},
    };
    write_file("two.bin", good.bin);
    for (const auto &c : cases) {
        write_file(c.file, c.bytes);
        write_scene("bad.json", c.file);
        fs::remove(scratch() / "out.exr");
        const auto r = render("bad.json -o out.exr --size 8x8");
        EXPECT_EQ(r.code, 1) << c.file << ": " << r.out;
        EXPECT_TRUE(vek::testing::prefixed_once(r.out, "render")) << c.file;
        EXPECT_NE(r.out.find("bad.json: object \"m\": field \"file\": glTF \""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.file), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.file << "\n  gave: " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_FALSE(fs::exists(scratch() / "out.exr")) << c.file;
    }

    // Larger than any glTF is read: refused by its size alone (a sparse file).
    {
        std::ofstream(scratch() / "big.glb", std::ios::binary) << glb;
    }
    fs::resize_file(scratch() / "big.glb", (512u << 20) + 1);
    write_scene("bad.json", "big.glb");
    const auto r = render("bad.json -o out.exr --size 8x8");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("big.glb\": cannot be read: larger than 512 MiB"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(scratch() / "out.exr"));
    fs::remove(scratch() / "big.glb");
}

}  // namespace
}  // namespace vek::render

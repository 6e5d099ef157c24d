// Scene files into records: a whole scene, the primitives' triangles, OBJ
// meshes (given, generated and refused parts), a network read as a swatch
// scene, and the faults, each named by file, entry and field.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/obj_mesh.h"
#include "scene/scene.h"

namespace vek::scene {
namespace {

namespace fs = std::filesystem;

// A folder of its own per test, for scene files and the meshes they name.
class SceneFiles : public ::testing::Test {
protected:
    // The folder name combines the test name and the process id, so concurrent test processes do
    // not share files.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vek_scene_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        // A subfolder for mesh files that scenes name by relative paths, such as
        // "meshes/full.obj".
        fs::create_directories(dir_ / "meshes");
    }
    // Removes the whole folder after each test, including every scene and mesh written.
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string &name, const std::string &text) {
        const fs::path p = dir_ / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // any read.
        std::ofstream(p) << text;
        return p.string();
    }
    // Each call overwrites scene.json in the test's folder.
    Scene read(const std::string &text) { return read_scene(write("scene.json", text), options()); }
    // The plug-ins for the materials' shaders are looked up in the directory named by the
    // VEK_PLUGIN_DIR macro.
    static ReadOptions options() { return ReadOptions{{VEK_PLUGIN_DIR}}; }
    fs::path dir_;
};

// Covers all four primitive types, a locator instance and both kinds of light. The "near" material
// names "crate1", an instance declared after it in the file.
constexpr const char *two_objects = R"({
  "camera": { "type": "perspective", "position": [0, 1, 6], "look_at": [0, 0, 0], "up": [0, 1, 0], "fov": 30 },
  "objects": { "ball": { "type": "sphere", "radius": 0.5 }, "crate": { "type": "box", "size": [1, 2, 3] },
               "floor": { "type": "plane" }, "coin": { "type": "disc", "radius": 2 } },
  "materials": {
    "near": { "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 1, "references": ["crate1"] } } },
              "output": "d" },
    "grid": { "nodes": { "g": { "shader": "Vek_Grid_MultiOut" } }, "output": "g.color" }
  },
  "instances": {
    "ball1": { "object": "ball", "material": "near", "translate": [1, 0, 0] },
    "crate1": { "object": "crate", "material": "grid", "rotate": [0, 90, 0], "scale": [2, 2, 2] },
    "marker": { "translate": [0, 3, 0] }
  },
  "lights": [ { "type": "distant", "direction": [0, -1, 0], "intensity": 2 },
              { "type": "point", "position": [1, 2, 3], "color": [1, 0.5, 0] } ],
  "background": [0.1, 0.2, 0.3],
  "ambient": [0.05, 0.05, 0.05]
})";

TEST_F(SceneFiles, ReadsEveryPartIntoRecords) {
    const Scene s = read(two_objects);
    EXPECT_EQ(s.camera.projection, Camera::Projection::perspective);
    EXPECT_EQ(s.camera.fov_degrees, 30.0f);
    ASSERT_EQ(s.objects.size(), 4u);
    EXPECT_EQ(s.objects[0].shape, Object::Shape::sphere);
    EXPECT_EQ(s.objects[0].radius, 0.5f);
    // Box: 6 faces times 2 triangles times 3 indices gives 36.
    EXPECT_EQ(s.objects[1].mesh.triangles.size(), 36u);  // six faces of two triangles
    // Plane: two triangles of three indices.
    EXPECT_EQ(s.objects[2].mesh.triangles.size(), 6u);
    EXPECT_EQ(s.objects[3].shape, Object::Shape::disc);

    ASSERT_EQ(s.instances.size(), 3u);
    ASSERT_EQ(s.placements.size(), 3u);
    EXPECT_EQ(s.instances[0].object, 0);
    // The material names come back through the indices resolved after the materials were loaded.
    EXPECT_EQ(s.materials[s.instances[0].material].name, "near");
    EXPECT_EQ(s.materials[s.instances[1].material].name, "grid");
    EXPECT_EQ(s.instances[2].object, -1);  // a locator
    EXPECT_EQ(s.instances[2].material, -1);
    // Tags run 1, 2, 3 in the file's order.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.placements[i].tag, i + 1);
    // ball1's translate of [1, 0, 0] shows in element 12.
    EXPECT_EQ(s.placements[0].local_to_world[12], 1.0f);
    // marker is moved by +3 in y, so its inverse moves by -3 in element 13.
    EXPECT_EQ(s.placements[2].world_to_local[13], -3.0f);

    // The distance material's reference is the scene's crate, by its tag.
    const host::Network &near = *s.materials[s.instances[0].material].network;
    // The network sees all three instances, including ones it does not reference.
    EXPECT_EQ(near.instances().size(), 3u);
    // crate1 is the second instance, so its tag is 2.
    EXPECT_EQ(near.instance_tag("crate1"), 2u);

    ASSERT_EQ(s.lights.size(), 2u);
    EXPECT_EQ(s.lights[0].kind, Light::Kind::distant);
    EXPECT_EQ(s.lights[0].intensity, 2.0f);
    EXPECT_EQ(s.lights[1].kind, Light::Kind::point);
    EXPECT_EQ(s.lights[1].color.g, 0.5f);
    EXPECT_EQ(s.background.b, 0.3f);
    // The background was given with 3 numbers, so alpha defaults to 1.
    EXPECT_EQ(s.background.a, 1.0f);
    EXPECT_EQ(s.ambient.r, 0.05f);
}

// Every box triangle winds counter-clockwise seen from outside, agreeing with
// its vertices' normals, and reaches the box's faces.
TEST_F(SceneFiles, BoxTrianglesFaceOutwards) {
    const Scene s = read(R"({"objects": {"b": {"type": "box", "size": [1, 2, 3]}}})");
    const Mesh &m = s.objects[0].mesh;
    // Steps one triangle, three indices, at a time.
    for (std::size_t t = 0; t < m.triangles.size(); t += 3) {
        const miVector &a = m.positions[m.triangles[t]], &b = m.positions[m.triangles[t + 1]],
                       &c = m.positions[m.triangles[t + 2]];
        const miVector e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        // e1 x e2 points to the side from which the corners turn counter-clockwise. A positive dot
        // product with the corner's normal means the two agree.
        const miVector n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const miVector &vn = m.normals[m.triangles[t]];
        EXPECT_GT(n.x * vn.x + n.y * vn.y + n.z * vn.z, 0.0f) << "triangle " << t / 3;
        // The corner's coordinate along the normal is the half size on that axis.
        EXPECT_EQ(a.x * vn.x + a.y * vn.y + a.z * vn.z, vn.x != 0 ? 0.5f : vn.y != 0 ? 1.0f : 1.5f);
    }
}

TEST_F(SceneFiles, ObjMeshesKeepTheirAttributesOrGetThemGenerated) {
    // One vn and one vt shared by all three corners of the single face.
    write("meshes/full.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0.25 0.5\nf 1/1/1 2/1/1 3/1/1\n");
    // A quad (two triangles), then a degenerate triangle along a line: skipped.
    write("meshes/bare.obj", "v 0 0 0\nv 2 0 0\nv 2 4 0\nv 0 4 0\nv 1 0 0\nf 1 2 3 4\nf 1 5 2\n");
    const Scene s = read(R"({"objects": {"full": {"type": "mesh", "file": "meshes/full.obj"},
                                         "bare": {"type": "mesh", "file": "meshes/bare.obj"}}})");
    const Mesh &full = s.objects[0].mesh;
    // Three indices: one triangle.
    ASSERT_EQ(full.triangles.size(), 3u);
    // Corner 1's texture coordinates sit at uvs[2] and uvs[3] and equal the vt (0.25, 0.5).
    EXPECT_EQ(full.normals[1].z, 1.0f);
    EXPECT_EQ(full.uvs[2], 0.25f);
    EXPECT_EQ(full.uvs[3], 0.5f);

    const Mesh &bare = s.objects[1].mesh;
    // Six indices: the quad is split into two triangles and the collinear face 1 5 2 is dropped.
    ASSERT_EQ(bare.triangles.size(), 6u);
    for (std::size_t i = 0; i < bare.positions.size(); ++i) {
        EXPECT_EQ(bare.normals[i].z, 1.0f);
        // The positions span x from 0 to 2 and y from 0 to 4, so the generated u is x / 2 and v is
        // y / 4.
        EXPECT_EQ(bare.uvs[2 * i], bare.positions[i].x / 2);  // the x-y projection of the bounds
        EXPECT_EQ(bare.uvs[2 * i + 1], bare.positions[i].y / 4);
    }
}

// A normal of zero length gives no direction to shade by: the face's own
// normal takes its place, with a warning; a normal given stays as it is.
TEST_F(SceneFiles, ObjNormalsOfZeroLengthAreTheFacesNormal) {
    // Corners 1 and 3 use the zero normal, which makes the "2 corners" of the warning. Corner 2
    // uses (0, 0.5, 0.5), kept unnormalised as given.
    write("meshes/zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 0\nvn 0 0.5 0.5\nf 1//1 2//2 3//1\n");
    ::testing::internal::CaptureStderr();
    const Scene s = read(R"({"objects": {"m": {"type": "mesh", "file": "meshes/zero.obj"}}})");
    const std::string warning = ::testing::internal::GetCapturedStderr();
    const Mesh &m = s.objects[0].mesh;
    ASSERT_EQ(m.normals.size(), 3u);
    // The triangle lies in z = 0 and winds counter-clockwise seen from +z, so its face normal is
    // +z.
    for (int k : {0, 2}) EXPECT_EQ(m.normals[k].z, 1.0f) << k;
    EXPECT_EQ(m.normals[1].y, 0.5f);
    EXPECT_NE(warning.find("zero.obj\": 2 corners with a normal of zero length: the face's normal used"),
              std::string::npos)
        << warning;
}

// A network file of the swatch renderer where a scene is expected: its rect
// becomes a plane seen from straight above, its instances locators after it.
TEST_F(SceneFiles, NetworkFileIsASwatchScene) {
    // Has "nodes" and no "objects", so it is read as a swatch scene.
    const Scene s = read(R"({
      "instances": { "ref": { "translate": [0.5, 0.5, 0] } },
      "swatch": { "rect": [-1, 0, 3, 2] },
      "nodes": { "d": { "shader": "Vek_Distance", "params": { "references": ["ref"] } } },
      "output": "d" })");
    EXPECT_EQ(s.camera.projection, Camera::Projection::orthographic);
    // The rect's width is 3 - (-1) = 4. Its centre is (1, 1).
    EXPECT_EQ(s.camera.width, 4.0f);
    EXPECT_EQ(s.camera.position.x, 1.0f);
    EXPECT_EQ(s.camera.position.y, 1.0f);
    ASSERT_EQ(s.instances.size(), 2u);
    EXPECT_EQ(s.objects[s.instances[0].object].shape, Object::Shape::plane);
    // The half width 2 scales the plane's x.
    EXPECT_EQ(s.placements[0].local_to_world[0], 2.0f);  // the plane's [-1, 1] over the rect's width 4
    // The half height (2 - 0) / 2 = 1 scales the plane's y.
    EXPECT_EQ(s.placements[0].local_to_world[5], 1.0f);
    EXPECT_EQ(s.instances[1].object, -1);
    // The swatch plane holds tag 1, so "ref" comes next with tag 2.
    EXPECT_EQ(s.materials[0].network->instance_tag("ref"), 2u);
}

// Every number of the format against its bounds, as the float it is stored
// in: too large for a float, beyond the bound, vanishing; and the bound itself
// is taken. One entry of each kind, each field changed on its own.
TEST_F(SceneFiles, EveryNumberIsHeldToItsBounds) {
    // A valid scene in which each case changes one number through its JSON pointer.
    const nlohmann::json base = nlohmann::json::parse(R"({
      "camera": { "position": [0, 0, 5], "look_at": [0, 0, 0], "up": [0, 1, 0], "fov": 40, "width": 2 },
      "objects": { "s": { "type": "sphere", "radius": 1 }, "d": { "type": "disc", "radius": 1 },
                   "b": { "type": "box", "size": [1, 1, 1] } },
      "materials": { "m": { "nodes": { "g": { "shader": "Vek_Grid_MultiOut" } }, "output": "g.color" } },
      "instances": { "i": { "object": "s", "material": "m", "translate": [0, 0, 0], "rotate": [0, 0, 0],
                            "scale": [1, 1, 1] } },
      "lights": [ { "type": "distant", "direction": [0, -1, 0], "color": [1, 1, 1], "intensity": 1 },
                  { "type": "point", "position": [0, 2, 0], "color": [1, 1, 1], "intensity": 1 } ],
      "background": [0, 0, 0, 1], "ambient": [0.1, 0.1, 0.1] })");
    // refused lists the values expected to fail. taken is the value at the bound, which must be
    // accepted.
    struct Case {
        const char *pointer;  // the number changed
        std::vector<double> refused;
        double taken;  // at the bound
        const char *entry_and_field;
    } cases[] = {
        {"/camera/position/0", {1e39, 1.5e6}, -1e6, "camera: field \"position\""},
        {"/camera/look_at/2", {-1e39, 2e6}, 1e6, "camera: field \"look_at\""},
        {"/camera/up/0", {1e39, -2e6}, 1e6, "camera: field \"up\""},
        {"/camera/up/1", {}, 1e-5, "camera: field \"up\""},
        {"/camera/fov", {1e39, 1e-39, 5e-4}, 1e-3, "camera: field \"fov\""},
        {"/camera/width", {1e39, 1e-39, 2e5, 5e-6}, 1e5, "camera: field \"width\""},
        {"/objects/s/radius", {1e39, 1e-39, 2e5}, 1e5, "object \"s\": field \"radius\""},
        {"/objects/d/radius", {1e-39, 5e-6}, 1e-5, "object \"d\": field \"radius\""},
        {"/objects/b/size/2", {1e39, 1e-39, 2e5}, 1e-5, "object \"b\": field \"size\""},
        {"/instances/i/translate/0", {1e39, -1.5e6}, 1e6, "instance \"i\": field \"translate\""},
        {"/instances/i/rotate/1", {1e39, 2e7}, -1e7, "instance \"i\": field \"rotate\""},
        {"/instances/i/scale/0", {1e39, 1e-39, -1e-39, 2e5, -5e-6}, -1e-5, "instance \"i\": field \"scale\""},
        {"/instances/i/scale/2", {}, 1e5, "instance \"i\": field \"scale\""},
        {"/lights/0/direction/0", {1e39, 2e6}, 1e6, "light 0: field \"direction\""},
        {"/lights/1/position/1", {-1e39, 2e6}, 1e6, "light 1: field \"position\""},
        {"/lights/0/color/0", {1e39, 2e15}, -1e15, "light 0: field \"color\""},
        {"/lights/1/intensity", {1e39, 2e15}, 1e15, "light 1: field \"intensity\""},
        {"/background/3", {1e39, -2e15}, 1e15, "field \"background\""},
        {"/ambient/1", {-1e39, 2e15}, 1e15, "field \"ambient\""},
    };
    // Each case starts from the base, first reads the bound value alone, then each refused value
    // on the same copy.
    for (const Case &c : cases) {
        nlohmann::json scene = base;
        // json_pointer replaces the number in place, for example /camera/position/0 for the
        // camera's x.
        scene[nlohmann::json::json_pointer(c.pointer)] = c.taken;
        EXPECT_NO_THROW(read(scene.dump())) << c.pointer << " = " << c.taken;
        for (double value : c.refused) {
            scene[nlohmann::json::json_pointer(c.pointer)] = value;
            // The path is kept to check that the message starts with it.
            const std::string path = write("scene.json", scene.dump());
            try {
                read_scene(path, options());
                ADD_FAILURE() << "accepted " << c.pointer << " = " << value;
            } catch (const SceneError &e) {
                const std::string message = e.what();
                // An rfind at position 0 returning 0 means the message starts with the file, the
                // entry and the field, followed by "must".
                EXPECT_EQ(message.rfind(path + ": " + c.entry_and_field + ": must", 0), 0u)
                    << c.pointer << " = " << value << "\n  gave: " << message;
            }
        }
    }
    // A direction too short to give one; a rect that vanishes or mirrors.
    const std::pair<std::string, std::string> shapes[] = {
        {R"({"camera": {"up": [1e-6, 0, 0], "look_at": [0, 1, 5]}})", "camera: field \"up\": must not be zero"},
        {R"({"lights": [{"type": "distant", "direction": [0, -1e-39, 0]}]})", "light 0: field \"direction\": must not be zero"},
        {R"({"swatch": {"rect": [0, 0, 1e-39, 1e-39]}, "nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}})",
         "\"swatch\": \"rect\": its width and height must be numbers from 1e-4 to 1e5"},
        {R"({"swatch": {"rect": [0, 0, 1e39, 1]}, "nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}})",
         "\"swatch\": \"rect\" must be numbers from -1e6 to 1e6, got [0, 0, inf, 1] (too large for a float)"},
        {R"({"swatch": {"rect": [0, 1, 1, 0]}, "nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}})",
         "\"swatch\": \"rect\" must have x0 < x1 and y0 < y1"},
    };
    // Each text is expected to fail with a message that starts with the file and the given text.
    for (const auto &[text, expected] : shapes) {
        const std::string path = write("scene.json", text);
        try {
            read_scene(path, options());
            ADD_FAILURE() << "accepted " << text;
        } catch (const SceneError &e) {
            // A prefix match, so the tail of a message may carry further detail.
            EXPECT_EQ(std::string(e.what()).rfind(path + ": " + expected, 0), 0u) << e.what();
        }
    }
}

TEST_F(SceneFiles, FaultsNameFileEntryAndField) {
    // The face names vertices 2 and 3, which the file does not define.
    write("meshes/broken.obj", "v 0 0 0\nf 1 2 3\n");
    // Three collinear points form only a degenerate triangle.
    write("meshes/line.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n");
    // 1e39 overflows a float, so the y of vertex 2 reads as inf.
    write("meshes/huge.obj", "v 0 0 0\nv 1 1e39 0\nv 0 1 0\nf 1 2 3\n");
    // The vt's u of 2e6 lies beyond the bounds the message names.
    write("meshes/far_uv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 2e6 0\nf 1/1 2/1 3/1\n");
    write("meshes/huge_normal.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 -1e39\nf 1//1 2//1 3//1\n");
    // A materials collection that one case splices into its scene.
    const std::string grid = R"("materials": {"m": {"nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}, "output": "g"}})";
    struct Case {
        std::string scene, expected;
    } cases[] = {
        {"[1, 2]", "a scene must be a JSON object"},
        {"{\"objects\": ", "malformed JSON"},
        {R"({"cameras": {}})", "unknown field \"cameras\""},
        {R"({"camera": {"up": [0, 0, 2]}})", "camera: field \"up\": is parallel to the view direction"},
        {R"({"camera": {"look_at": [0, 0, 5]}})", "camera: field \"look_at\": must differ from the position"},
        {R"({"camera": {"fov": 180}})", "camera: field \"fov\": must be below 180"},
        {R"({"camera": {"type": "fisheye"}})", "camera: field \"type\": must be"},
        // Sizes the format calls positive refuse 0 itself.
        {R"({"camera": {"fov": 0}})", "camera: field \"fov\": must be greater than 0"},
        {R"({"camera": {"type": "orthographic", "width": 0}})", "camera: field \"width\": must be greater than 0"},
        {R"({"objects": {"s": {"type": "sphere", "radius": 0}}})", "object \"s\": field \"radius\": must be greater"},
        {R"({"objects": {"d": {"type": "disc", "radius": 0}}})", "object \"d\": field \"radius\": must be greater"},
        {R"({"lights": [{"type": "point", "intensity": -0.5}]})", "light 0: field \"intensity\": must not be negative"},
        {R"({"objects": {"b": {"type": "box", "size": [1, 0, 1]}}})", "object \"b\": field \"size\""},
        {R"({"objects": {"s": {"type": "sphere", "radius": -1}}})", "object \"s\": field \"radius\""},
        {R"({"objects": {"s": {"type": "cone"}}})", "object \"s\": field \"type\""},
        {R"({"objects": {"m": {"type": "mesh", "file": "missing.obj"}}})", "object \"m\": field \"file\": cannot read"},
        {R"({"objects": {"m": {"type": "mesh", "file": "meshes/broken.obj"}}})", "object \"m\": field \"file\""},
        {R"({"objects": {"m": {"type": "mesh", "file": "meshes/line.obj"}}})", "only degenerate triangles"},
        {R"({"objects": {"m": {"type": "mesh", "file": "meshes/huge.obj"}}})",
         "huge.obj\": v 2 must be numbers from -1e6 to 1e6, got [1, inf, 0] (too large for a float)"},
        {R"({"objects": {"m": {"type": "mesh", "file": "meshes/far_uv.obj"}}})",
         "far_uv.obj\": vt 1 must be numbers from -1e6 to 1e6, got [2000000, 0]"},
        {R"({"objects": {"m": {"type": "mesh", "file": "meshes/huge_normal.obj"}}})",
         "huge_normal.obj\": vn 1 must be numbers"},
        {R"({"objects": {"m": {"type": "mesh", "file": "../outside.obj"}}})", "outside the scene's folder"},
        {R"({"objects": {"m": {"type": "mesh", "file": "/etc/passwd"}}})", "must be relative"},
        {R"({"instances": {"i": {"object": "ghost", "material": "m"}}})", "instance \"i\": field \"object\": no object"},
        {R"({"objects": {"p": {"type": "plane"}}, "instances": {"i": {"object": "p", "material": "none"}}})",
         "instance \"i\": field \"material\": no material \"none\""},
        {R"({"instances": {"i": {"scale": [1, 0, 1]}}})", "instance \"i\": field \"scale\": must be numbers from 1e-5 to 1e5 in size"},
        {"{" + grid + R"(, "instances": {"i": {"rotate": [1, 2]}}})", "instance \"i\": field \"rotate\""},
        {R"({"materials": {"m": {"nodes": {"g": {"shader": "Vek_Nothing"}}, "output": "g"}}})",
         "material \"m\": node \"g\""},
        {R"({"materials": {"m": {"nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}, "output": "h"}}})",
         "material \"m\""},
        {R"({"materials": {"m": {"nodes": {"d": {"shader": "Vek_Distance", "params": {"references": ["x"]}}}, "output": "d"}}})",
         "unknown instance \"x\""},
        {R"({"materials": {"m": {"instances": {}, "nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}, "output": "g"}}})",
         "takes the scene's instances"},
        {R"({"materials": {"m": {"image": "../outside.exr"}}})", "material \"m\": field \"image\": \"../outside.exr\" lies outside"},
        {R"({"materials": {"m": {"image": "meshes/broken.obj"}}})", "material \"m\": field \"image\": cannot read"},
        {R"({"materials": {"m": {"image": "x.exr", "nodes": {}}}})", "material \"m\": unknown field \"nodes\""},
        {R"({"lights": [{"type": "spot"}]})", "light 0: field \"type\""},
        {R"({"lights": [{"type": "distant", "direction": [0, 0, 0]}]})", "light 0: field \"direction\""},
        {R"({"background": [1, 2]})", "field \"background\""},
        {R"({"nodes": {}, "object": {}})", "remove \"object\""},
    };
    // Each case must throw a SceneError whose message starts with the scene file's path and
    // contains the expected text.
    for (const Case &c : cases) {
        const std::string path = write("scene.json", c.scene);
        try {
            read_scene(path, options());
            ADD_FAILURE() << "accepted: " << c.scene;
        } catch (const SceneError &e) {
            const std::string message = e.what();
            // The check that the message starts with the path holds for every fault, including
            // mesh and material faults raised outside the Reader.
            EXPECT_EQ(message.rfind(path, 0), 0u) << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.scene << "\n  gave: " << message;
        }
    }
}

}  // namespace
}  // namespace vek::scene

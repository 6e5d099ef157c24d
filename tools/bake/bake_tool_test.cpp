// vek bake end to end: UDIM tiles named by the token, the overlap warning,
// and its faults: one message naming where, exit code 1, no output file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tool_run.h"
#include "tools/swatch/image.h"

namespace vek::bake {
namespace {

namespace fs = std::filesystem;

// Each test in a folder of its own: the tests may run at the same time.
fs::path scratch() {
    // The folder is named after the running test under the build directory; create_directories
    // leaves an existing folder as it is, so every call within one test returns the same folder,
    // and files from an earlier run stay there unless the test removes them.
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "bake_tool_test" /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

// Every command line starts with the subcommand bake, and the test's folder goes to run_tool with
// it; the relative names the tests pass (good.json, maps/...) are the files written into that
// folder.
vek::testing::ToolRun bake(const std::string &args) {
    return vek::testing::run_tool(fs::path(VEK_BINARY_DIR) / "bin" / "vek", scratch(), "bake " + args);
}

// The temporary ofstream is closed at the end of the full expression, so the file is complete
// before it is read back or the tool runs.
void write_file(const std::string &name, const std::string &text) { std::ofstream(scratch() / name) << text; }

// A network of one node whose output g.color is the material's result; every scene here uses it as
// material "m".
constexpr const char *grid = R"({ "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": {} } }, "output": "g.color" })";

// Two squares laid out in tiles 1001 and 1012, and a triangle without
// texture coordinates.
void write_meshes() {
    // The two faces share the four positions: the first face's coordinates lie within u and v 0 to
    // 1, tile 1001, and the second's within 1 to 2 on both axes, tile 1001 + 1 column + 10 × 1 row
    // = 1012.
    write_file("two_tiles.obj", R"(v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0.1 0.1
vt 0.9 0.1
vt 0.9 0.9
vt 0.1 0.9
vt 1.1 1.1
vt 1.9 1.1
vt 1.9 1.9
vt 1.1 1.9
f 1/1 2/2 3/3 4/4
f 1/5 2/6 3/7 4/8
)");
    // No vt lines and faces without "/": the mesh has no texture coordinates at all.
    write_file("bare.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // scene.json holds one mesh instance with a layout, one mesh without one, a box, a sphere, a
    // locator with only a translate, and a material "picture" whose image cannot be read.
    write_file("scene.json", std::string(R"({
      "objects": { "tiles": { "type": "mesh", "file": "two_tiles.obj" }, "bare": { "type": "mesh", "file": "bare.obj" },
                   "crate": { "type": "box" }, "ball": { "type": "sphere" } },
      "materials": { "m": )") + grid + R"(, "picture": { "image": "missing.exr" } },
      "instances": { "t": { "object": "tiles", "material": "m" }, "b": { "object": "bare", "material": "m" },
                     "c": { "object": "crate", "material": "m" }, "s": { "object": "ball", "material": "m" },
                     "spot": { "translate": [0, 1, 0] } } })");
    // The same without the image map, which cannot be read.
    std::ifstream in(scratch() / "scene.json");
    // The file is read back whole; write_file has already closed it.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string picture = R"(, "picture": { "image": "missing.exr" })";
    // The removed text begins with its comma, so what is left is still valid JSON whose only
    // material is "m".
    text.replace(text.find(picture), picture.size(), "");
    write_file("good.json", text);
}

TEST(BakeTool, UdimTilesOneFileEach) {
    write_meshes();
    // Outputs of an earlier run are removed first, so the checks below only see files this run
    // wrote.
    for (const char *f : {"t.1001.exr", "t.1012.exr", "t.1001.png", "t.1001.coverage.png"}) fs::remove(scratch() / f);
    vek::testing::ToolRun r = bake("good.json --instance t -o 't.<UDIM>.exr' --size 16x16 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char *f : {"t.1001.exr", "t.1012.exr"}) {
        const swatch::Image map = swatch::read_exr((scratch() / f).string());
        EXPECT_EQ(map.width, 16);
        // Texel (8, 8) is the middle of a 16 by 16 tile; both squares span 0.1 to 0.9 of their
        // tile, so that texel is covered and its coverage must be exactly 1.
        EXPECT_GE(map.find("coverage"), 0);
        EXPECT_EQ(map.at(8, 8)[map.find("coverage")], 1.0f) << f;
    }
    // PNG output puts coverage in a file of its own beside each tile's colour map, as
    // t.1012.coverage.png shows.
    r = bake("good.json --instance t -o 't.<UDIM>.png' --size 16x16 --png-bits 16 --linear -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(scratch() / "t.1001.png"));
    EXPECT_TRUE(fs::exists(scratch() / "t.1012.coverage.png"));
}

// The UDIM tiles reach u = 10 and v = 100: a triangle up to that corner is
// baked into the last tile of the last row, 2000, and no other; one past
// either edge is refused.
TEST(BakeTool, TheLastTileReachesItsEdges) {
    // With u = 10 and v = 100 the triangle runs from (9.5, 99.5) to the top right corner of column
    // 9, row 99, that is tile 1001 + 9 + 10 × 99 = 2000.
    const char *corner = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 9.5 99.5\nvt %s 99.5\nvt %s %s\nf 1/1 2/2 3/3\n";
    const struct {
        const char *name, *u, *v;
    } meshes[] = {{"edge", "10", "100"}, {"past_u", "10.25", "100"}, {"past_v", "10", "100.25"}};
    std::string objects, instances;
    for (const auto &m : meshes) {
        char text[128];
        // The format's three %s take u, u, v: the second corner becomes (u, 99.5), the third (u,
        // v).
        std::snprintf(text, sizeof text, corner, m.u, m.u, m.v);
        write_file(std::string(m.name) + ".obj", text);
        // Entries are joined with a comma before every one but the first.
        objects += std::string(objects.empty() ? "" : ", ") + "\"" + m.name + "\": { \"type\": \"mesh\", \"file\": \"" +
                   m.name + ".obj\" }";
        instances += std::string(instances.empty() ? "" : ", ") + "\"" + m.name + "\": { \"object\": \"" + m.name +
                     "\", \"material\": \"m\" }";
    }
    write_file("corner.json", "{ \"objects\": { " + objects + " }, \"materials\": { \"m\": " + grid +
                                  " }, \"instances\": { " + instances + " } }");
    // The folder is emptied so that the listing below counts only this test's files.
    fs::remove_all(scratch() / "maps");
    fs::create_directories(scratch() / "maps");
    // Padding 0 leaves empty texels at coverage 0, which the check at (0, 3) relies on.
    vek::testing::ToolRun r = bake("corner.json --instance edge -o 'maps/edge.<UDIM>.exr' --size 4x4 --padding 0 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("overlap"), std::string::npos) << "one triangle overlaps nothing: " << r.out;
    std::vector<std::string> written;
    for (const auto &entry : fs::directory_iterator(scratch() / "maps")) written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<std::string>{"edge.2000.exr"});
    const swatch::Image map = swatch::read_exr((scratch() / "maps" / "edge.2000.exr").string());
    const int coverage = map.find("coverage");
    // In a 4 by 4 tile the corners fall at texel units (2, 2), (4, 2) and (4, 0), t counting down
    // from v = 1, so the texel at column 3, row 1 has its centre (3.5, 1.5) past the edge s + t =
    // 4, inside the triangle.
    EXPECT_EQ(map.at(3, 1)[coverage], 1.0f);  // below the top right corner, inside
    EXPECT_EQ(map.at(0, 3)[coverage], 0.0f);
    for (const char *past : {"past_u", "past_v"}) {
        // Refused bakes aim at maps/ too, so any file they wrote would show in the count at the
        // end.
        r = bake(std::string("corner.json --instance ") + past + " -o 'maps/past.<UDIM>.exr' --size 4x4 -q");
        EXPECT_EQ(r.code, 1) << past << "\n" << r.out;
        EXPECT_NE(r.out.find("texture coordinates outside the UDIM tiles (u from 0 to 10, v from 0 to 100)"),
                  std::string::npos)
            << r.out;
    }
    // Only edge.2000.exr is left: neither refused bake wrote anything.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch() / "maps"), fs::directory_iterator()), 1);
}

TEST(BakeTool, OverlappingLayoutWarnsWithTheCount) {
    write_meshes();
    // 32 is every texel of the 8 by 4 map: the box's faces cover the whole map over one another.
    const vek::testing::ToolRun r = bake("good.json --instance c -o crate.exr --size 8x4 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("instance \"c\": its texture coordinates overlap: 32 texels written more than once"),
              std::string::npos)
        << r.out;
}

TEST(BakeTool, FaultsGiveOneMessageAndNoOutput) {
    write_meshes();
    const struct {
        const char *args, *message;
    } cases[] = {
        {"good.json --instance t -o out.exr", "laid out over the UDIM tiles 1001, 1012: put <UDIM> in the output's name"},
        {"good.json --instance b -o out.exr", "object \"bare\": the mesh has no texture coordinates to bake onto"},
        {"good.json --instance s -o out.exr", "instance \"s\": object \"ball\" is a sphere"},
        {"good.json --instance spot -o out.exr", "instance \"spot\": a locator has no surface"},
        {"good.json --instance nobody -o out.exr", "no instance \"nobody\""},
        {"good.json -o out.exr", "several instances: name one with --instance"},
        {"good.json --instance c --material nothing -o out.exr", "no material \"nothing\""},
        {"good.json --instance c --material m --network look.json -o out.exr",
         "--material and --network exclude each other"},
        {"good.json --instance c --network missing.json -o out.exr", "missing.json"},
        {"good.json --instance c -o out.tif", "the output must end in .exr or .png"},
        {"good.json --instance c -o out.png --mipmaps", "tiles and mip-maps are for EXR output"},
        {"good.json --instance c -o out.png --png-bits 12", "PNG bits must be 8 or 16"},
        {"good.json --instance c -o out.exr --size 20000x8", "the map size must be 1 to 16384"},
        {"good.json --instance c -o out.exr --size big", "--size must be WxH"},
        {"good.json --instance c -o out.exr --samples 17", "samples must be 1 to 16"},
        {"good.json --instance c -o out.exr --padding -1", "padding must be 0 to 1024"},
        {"good.json --instance c -o out.exr --exr-compression lzma", "unknown EXR compression"},
        {"scene.json --instance c -o out.exr", "material \"picture\": field \"image\": cannot read"},
        {"nowhere.json -o out.exr", "nowhere.json"},
    };
    // Each case clears the three possible outputs, then needs exit code 1, its own message, the
    // command's prefix and no output file.
    for (const auto &c : cases) {
        for (const char *f : {"out.exr", "out.png", "out.tif"}) fs::remove(scratch() / f);
        const vek::testing::ToolRun r = bake(std::string(c.args) + " -q");
        EXPECT_EQ(r.code, 1) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        // "vek bake: " is command_prefix("bake"), written both by add_command's handler and by
        // refuse_command_line, so this holds whichever of them reports the fault.
        EXPECT_NE(r.out.find("vek bake: "), std::string::npos) << r.out;
        for (const char *f : {"out.exr", "out.png", "out.tif"}) EXPECT_FALSE(fs::exists(scratch() / f)) << c.args;
    }
}

}  // namespace
}  // namespace vek::bake

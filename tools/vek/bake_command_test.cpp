// vek bake end to end: UDIM tiles named by the token, the overlap warning,
// and its faults: one message naming where, exit code 1, no output file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ImfFrameBuffer.h>
#include <ImfTiledInputFile.h>

#include "image/image.h"
#include "tests/support/command_messages.h"
#include "tests/support/tool_run.h"

namespace vek::bake {
namespace {

namespace fs = std::filesystem;

// Each test in a folder of its own: the tests may run at the same time.
fs::path scratch() {
    // Named after the running test, so tests run at the same time never touch each other's files.
    // Later calls in the same test return the same folder.
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "bake_tool_test" /
                         ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

vek::testing::ToolRun bake(const std::string &args) {
    // Runs the built vek with the test's scratch folder. The relative names in args, such as
    // good.json, are files written there.
    return vek::testing::run_tool(fs::path(VEK_BINARY_DIR) / "bin" / "vek", scratch(), "bake " + args);
}

// The temporary stream is flushed and closed at the end of the statement, before any bake reads
// the file.
void write_file(const std::string &name, const std::string &text) { std::ofstream(scratch() / name) << text; }

// A one-node network used as the material in every scene of these tests.
constexpr const char *grid = R"({ "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": {} } }, "output": "g.color" })";

// Two squares laid out in tiles 1001 and 1012, and a triangle without
// texture coordinates.
void write_meshes() {
    // Two quads share the four vertices but have their own texture coordinates: one inside 0..1
    // (tile 1001), the other at 1.1..1.9 on both axes, which by 1001 + floor(u) + 10 floor(v) is
    // tile 1012.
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
    // No vt lines, so this triangle has no texture coordinates.
    write_file("bare.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // Holds mesh, box and sphere instances, a locator, and a material whose image file does not
    // exist, so reading scene.json itself fails.
    write_file("scene.json", std::string(R"({
      "objects": { "tiles": { "type": "mesh", "file": "two_tiles.obj" }, "bare": { "type": "mesh", "file": "bare.obj" },
                   "crate": { "type": "box" }, "ball": { "type": "sphere" } },
      "materials": { "m": )") + grid + R"(, "picture": { "image": "missing.exr" } },
      "instances": { "t": { "object": "tiles", "material": "m" }, "b": { "object": "bare", "material": "m" },
                     "c": { "object": "crate", "material": "m" }, "s": { "object": "ball", "material": "m" },
                     "spot": { "translate": [0, 1, 0] } } })");
    // The same without the image map, which cannot be read.
    std::ifstream in(scratch() / "scene.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string picture = R"(, "picture": { "image": "missing.exr" })";
    // Cuts the picture material out of the text to make good.json, which reads cleanly.
    text.replace(text.find(picture), picture.size(), "");
    write_file("good.json", text);
}

TEST(BakeTool, UdimTilesOneFileEach) {
    write_meshes();
    // Outputs left from an earlier run are removed first so the checks below see only this run's
    // files.
    for (const char *f : {"t.1001.exr", "t.1012.exr", "t.1001.png", "t.1001.coverage.png"}) fs::remove(scratch() / f);
    vek::testing::ToolRun r = bake("good.json --instance t -o 't.<UDIM>.exr' --size 16x16 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    // The scene's mesh without texture coordinates is named, the one with them not.
    EXPECT_NE(r.out.find("bare.obj\" lacks texture coordinates"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("two_tiles.obj\" lacks texture"), std::string::npos) << r.out;
    for (const char *f : {"t.1001.exr", "t.1012.exr"}) {
        const image::Image map = image::read_exr((scratch() / f).string());
        EXPECT_EQ(map.width, 16);
        EXPECT_GE(map.find("coverage"), 0);
        // Texel (8, 8) lies at the middle of a 16x16 tile, inside the quad that spans 0.1 to 0.9
        // of it.
        EXPECT_EQ(map.at(8, 8)[map.find("coverage")], 1.0f) << f;
    }
    r = bake("good.json --instance t -o 't.<UDIM>.png' --size 16x16 --png-bits 16 --linear -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(scratch() / "t.1001.png"));
    EXPECT_TRUE(fs::exists(scratch() / "t.1012.coverage.png"));
}

// The UDIM tiles reach u = 10 and v = 100: a triangle up to that corner is
// baked into the last tile of the last row, 2000, and no other; one past
// either edge is refused.
TEST(BakeTool, TheLastTileReachesItsEdges) {
    // A triangle from (9.5, 99.5) to a far corner. floor(9.5) and floor(99.5) give tile 1001 + 9 +
    // 990 = 2000, and the corner u 10, v 100 is that tile's outer edge.
    const char *corner = "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 9.5 99.5\nvt %s 99.5\nvt %s %s\nf 1/1 2/2 3/3\n";
    const struct {
        const char *name, *u, *v;
    } meshes[] = {{"edge", "10", "100"}, {"past_u", "10.25", "100"}, {"past_v", "10", "100.25"}};
    std::string objects, instances;
    for (const auto &m : meshes) {
        char text[128];
        std::snprintf(text, sizeof text, corner, m.u, m.u, m.v);
        write_file(std::string(m.name) + ".obj", text);
        objects += std::string(objects.empty() ? "" : ", ") + "\"" + m.name + "\": { \"type\": \"mesh\", \"file\": \"" +
                   m.name + ".obj\" }";
        instances += std::string(instances.empty() ? "" : ", ") + "\"" + m.name + "\": { \"object\": \"" + m.name +
                     "\", \"material\": \"m\" }";
    }
    write_file("corner.json", "{ \"objects\": { " + objects + " }, \"materials\": { \"m\": " + grid +
                                  " }, \"instances\": { " + instances + " } }");
    fs::remove_all(scratch() / "maps");
    fs::create_directories(scratch() / "maps");
    // A single triangle is baked, so no overlap warning may appear.
    vek::testing::ToolRun r = bake("corner.json --instance edge -o 'maps/edge.<UDIM>.exr' --size 4x4 --padding 0 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("overlap"), std::string::npos) << "one triangle overlaps nothing: " << r.out;
    std::vector<std::string> written;
    for (const auto &entry : fs::directory_iterator(scratch() / "maps")) written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<std::string>{"edge.2000.exr"});
    const image::Image map = image::read_exr((scratch() / "maps" / "edge.2000.exr").string());
    const int coverage = map.find("coverage");
    // In the 4x4 tile the triangle spans (0.5, 0.5), (1, 0.5), (1, 1). Texel (3, 1) centres on u
    // 0.875, v 1 - 1.5/4 = 0.625, inside it; texel (0, 3) at u 0.125 is outside.
    EXPECT_EQ(map.at(3, 1)[coverage], 1.0f);  // below the top right corner, inside
    EXPECT_EQ(map.at(0, 3)[coverage], 0.0f);
    for (const char *past : {"past_u", "past_v"}) {
        r = bake(std::string("corner.json --instance ") + past + " -o 'maps/past.<UDIM>.exr' --size 4x4 -q");
        EXPECT_EQ(r.code, 1) << past << "\n" << r.out;
        EXPECT_NE(r.out.find("texture coordinates outside the UDIM tiles (u from 0 to 10, v from 0 to 100)"),
                  std::string::npos)
            << r.out;
    }
    // Only edge.2000.exr is there: the two refused bakes wrote nothing.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch() / "maps"), fs::directory_iterator()), 1);

    // Beside a locator, the scene's one instance with a surface needs no --instance.
    write_file("single.json", "{ \"objects\": { \"edge\": { \"type\": \"mesh\", \"file\": \"edge.obj\" } }, "
                              "\"materials\": { \"m\": " + std::string(grid) + " }, \"instances\": { "
                              "\"spot\": { \"translate\": [0, 1, 0] }, \"e\": { \"object\": \"edge\", \"material\": \"m\" } } }");
    // No --instance: the locator has no surface, so "e" is picked.
    r = bake("single.json -o 'maps/single.<UDIM>.exr' --size 4x4 -q");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(scratch() / "maps" / "single.2000.exr"));
}

// The warning says where: the tile, the texels and texture coordinates
// around the overlap, and the first pairs of triangles laid over each other.
TEST(BakeTool, OverlappingLayoutWarnsWhere) {
    write_meshes();
    // Every face of the box on the whole square.
    vek::testing::ToolRun r = bake("good.json --instance c -o crate.exr --size 8x4 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("vek bake: warning: instance \"c\": its texture coordinates overlap in tile 1001: 32 texels "
                         "written more than once, within texels x 0 to 7, y 0 to 3 (u 0 to 1, v 0 to 1); "
                         "triangles 0 and 2, 1 and 3 among them"),
              std::string::npos)
        << r.out;

    // A shell of two triangles laid over the corner of another in tile
    // 1002, and tile 1001 clean.
    write_file("folded.obj", R"(v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0.1 0.1
vt 0.9 0.1
vt 0.9 0.9
vt 0.1 0.9
vt 1.0 0.0
vt 1.5 0.0
vt 1.5 0.5
vt 1.0 0.5
vt 1.25 0.0
vt 1.75 0.0
vt 1.75 0.25
vt 1.25 0.25
f 1/1 2/2 3/3 4/4
f 1/5 2/6 3/7 4/8
f 1/9 2/10 3/11 4/12
)");
    write_file("folded.json", std::string(R"({ "objects": { "folded": { "type": "mesh", "file": "folded.obj" } },
      "materials": { "m": )") + grid + R"( }, "instances": { "f": { "object": "folded", "material": "m" } } })");
    // The second quad (u 1 to 1.5, v 0 to 0.5) and the third (u 1.25 to 1.75, v 0 to 0.25) overlap
    // in u 1.25 to 1.5, v 0 to 0.25. At 16x16 that is texels x 4 to 7, y 12 to 15, 16 texels,
    // among triangles 2 to 5.
    r = bake("folded.json -o 'f.<UDIM>.exr' --size 16x16 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("vek bake: warning: instance \"f\": its texture coordinates overlap in tile 1002: 16 texels "
                         "written more than once, within texels x 4 to 7, y 12 to 15 (u 1.25 to 1.5, v 0 to 0.25); "
                         "triangles 2 and 4, 3 and 4, 3 and 5 among them"),
              std::string::npos)
        << r.out;
    // Tile 1001 holds only the first quad, so it gets no warning.
    EXPECT_EQ(r.out.find("tile 1001"), std::string::npos) << r.out;
}

// One channel of one mip-map level of a tiled EXR, row by row.
std::vector<float> mip_level(const fs::path &file, const char *channel, int level, int &width, int &height) {
    // Opens the file as tiled, which the bakes with --mipmaps write.
    Imf::TiledInputFile in(file.c_str());
    width = in.levelWidth(level), height = in.levelHeight(level);
    std::vector<float> values(std::size_t(width) * height);
    Imf::FrameBuffer frame;
    // An x stride of one float and a y stride of one row lay the level out row by row, as the
    // index y * w + x below expects.
    frame.insert(channel, Imf::Slice(Imf::FLOAT, (char *)values.data(), sizeof(float), sizeof(float) * width));
    in.setFrameBuffer(frame);
    in.readTiles(0, in.numXTiles(level) - 1, 0, in.numYTiles(level) - 1, level);
    return values;
}

// A chart of one colour over part of the map. A renderer looks up a smaller
// level over the chart through the texels whose square holds some of the
// chart: with the map filled, they are the chart's colour; with a finite
// padding they blend in the transparent black beyond it along its edges.
TEST(BakeTool, MipLevelsKeepTheChartsColourAtItsSeams) {
    // One triangle over u and v 0.2 to 0.6, so much of the 64x64 map is not covered.
    write_file("chart.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.2 0.2\nvt 0.6 0.2\nvt 0.2 0.6\nf 1/1 2/2 3/3\n");
    write_file("chart.json", R"({ "objects": { "chart": { "type": "mesh", "file": "chart.obj" } },
      "materials": { "orange": { "nodes": { "c": { "shader": "Vek_Replace_Alpha",
        "params": { "input_color": [0.8, 0.4, 0.2, 1] } } }, "output": "c" } },
      "instances": { "c": { "object": "chart", "material": "orange" } } })");
    constexpr int side = 64;
    const struct {
        const char *padding;
        bool filled;
    } cases[] = {{"", true}, {"--padding fill", true}, {"--padding 3", false}};
    for (const auto &c : cases) {
        fs::remove(scratch() / "chart.exr");
        const vek::testing::ToolRun r =
            bake("chart.json -o chart.exr --size 64x64 --mipmaps -q " + std::string(c.padding));
        ASSERT_EQ(r.code, 0) << r.out;
        int w = 0, h = 0;
        const std::vector<float> covered = mip_level(scratch() / "chart.exr", "coverage", 0, w, h);
        ASSERT_EQ(w, side);
        // Levels 1 to 6 halve the 64 texels down to 1.
        for (int level = 1; level <= 6; ++level) {
            const std::vector<float> red = mip_level(scratch() / "chart.exr", "R", level, w, h);
            ASSERT_EQ(w, side >> level);
            const int span = 1 << level;
            float least = 1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    bool chart = false;
                    // A texel of this level stands for span x span texels of level 0. It lies over
                    // the chart if any of them is covered.
                    for (int sy = y * span; sy < (y + 1) * span; ++sy)
                        for (int sx = x * span; sx < (x + 1) * span; ++sx) chart |= covered[sy * side + sx] != 0;
                    if (chart) least = std::min(least, red[y * w + x]);
                }
            if (c.filled) {
                // Filled texels all carry the chart's red of 0.8, so averaging them keeps exactly
                // 0.8.
                EXPECT_EQ(least, 0.8f) << c.padding << ", level " << level;
            } else if (span > 2 * 3) {
                EXPECT_LT(least, 0.8f) << c.padding << ", level " << level;
            }
        }
    }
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
        {"good.json --instance c --material nothing -o out.exr", "no material \"nothing\" (the scene's materials: m)"},
        {"good.json --instance c --material M -o out.exr",
         "no material \"M\"; did you mean \"m\"? (the scene's materials: m)"},
        {"good.json --instance cc -o out.exr",
         "no instance \"cc\"; did you mean \"c\"? (instances with a surface: t, b, c, s)"},
        {"good.json --instance c --material m --network look.json -o out.exr",
         "--material and --network exclude each other"},
        {"good.json --instance c --network missing.json -o out.exr", "missing.json"},
        {"good.json --instance c -o out.tif", "the output must end in .exr or .png"},
        {"good.json --instance c -o out.png --mipmaps", "tiles and mip-maps are for EXR output"},
        {"good.json --instance c -o out.png --png-bits 12", "PNG bits must be 8 or 16"},
        {"good.json --instance c -o out.exr --size 20000x8", "the map size must be 1 to 16384"},
        {"good.json --instance c -o out.exr --size big", "--size must be WxH"},
        {"good.json --instance c -o out.exr --samples 17", "samples must be 1 to 16"},
        {"good.json --instance c -o out.exr --padding -1", "padding must be 0 to 1024 texels, or fill"},
        {"good.json --instance c -o out.exr --padding 8x", "--padding must be a number of texels or fill, got \"8x\""},
        {"good.json --instance c -o out.exr --exr-compression lzma", "unknown EXR compression"},
        {"scene.json --instance c -o out.exr", "material \"picture\": field \"image\": cannot read"},
        {"nowhere.json -o out.exr", "nowhere.json"},
    };
    // Each case starts with no output file, and each must fail with exit code 1, show its message
    // once under the bake prefix, and leave no output file.
    for (const auto &c : cases) {
        for (const char *f : {"out.exr", "out.png", "out.tif"}) fs::remove(scratch() / f);
        const vek::testing::ToolRun r = bake(std::string(c.args) + " -q");
        EXPECT_EQ(r.code, 1) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_TRUE(vek::testing::prefixed_once(r.out, "bake")) << c.args;
        for (const char *f : {"out.exr", "out.png", "out.tif"}) EXPECT_FALSE(fs::exists(scratch() / f)) << c.args;
    }
}

}  // namespace
}  // namespace vek::bake

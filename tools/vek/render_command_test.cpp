// `vek render` end to end: a scene and a network file rendered to EXR and PNG,
// and its faults: one message naming where, exit code 1, no output file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <ImfHeader.h>
#include <ImfInputFile.h>

#include "image/image.h"
#include "render/region_file.h"
#include "tests/support/command_messages.h"
#include "tests/support/tool_run.h"

namespace vek::render {
namespace {

namespace fs = std::filesystem;

// The build's bin folder, which holds vek.
const fs::path bin = fs::path(VEK_BINARY_DIR) / "bin";

// Creates on demand the working folder of every run here; relative file names in the arguments
// resolve inside it.
fs::path scratch() {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "render_tool_test";
    fs::create_directories(dir);
    return dir;
}

using vek::testing::ToolRun;

// `vek render`, or another subcommand of `vek`.
ToolRun run(const std::string &args, const char *command = "render") {
    // The subcommand goes first. Render is the default; the merge tests pass "merge".
    return vek::testing::run_tool(bin / "vek", scratch(), std::string(command) + " " + args);
}

// Writes a file into the scratch folder, where the runs will find it by its relative name.
void write_file(const std::string &name, const std::string &text) { std::ofstream(scratch() / name) << text; }

TEST(RenderTool, RendersTheExampleSceneAndANetworkFile) {
    const std::string ball = std::string(VEK_SOURCE_DIR) + "/scenes/shader_ball.json";
    fs::remove(scratch() / "ball.exr");
    // The path is quoted so that a source folder with spaces stays one argument.
    ToolRun r = run("'" + ball + "' -o ball.exr --size 32x24");
    ASSERT_EQ(r.code, 0) << r.out;
    const image::Image image = image::read_exr((scratch() / "ball.exr").string());
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 24);
    // find gives an index of at least 0 for each channel present. The EXR therefore holds the lit
    // image, the shader's own colour, depth, normals, positions and object ids.
    for (const char *c : {"R", "A", "shader.R", "Z", "N.X", "P.Z", "id"}) EXPECT_GE(image.find(c), 0) << c;

    // A network of today where a scene is expected: its swatch seen from above, unlit.
    write_file("network.json", R"({"nodes": {"c": {"shader": "Vek_Replace_Alpha",
        "params": {"input_color": [0.25, 0.5, 1, 1]}}}, "output": "c"})");
    // This removes the PNG, not the EXR, so the existence check further down can only pass if the
    // PNG render at the end writes the file.
    fs::remove(scratch() / "network.png");
    r = run("network.json -o network.exr --size 8x8 --unlit");
    ASSERT_EQ(r.code, 0) << r.out;
    const image::Image swatch = image::read_exr((scratch() / "network.exr").string());
    // The input colour's blue is 1, and --unlit keeps it exactly as computed, so B reads exactly
    // 1.0.
    EXPECT_EQ(swatch.at(3, 4)[swatch.find("B")], 1.0f);
    // The corner pixel still has id 1, so the swatch plane fills the frame to its edges.
    EXPECT_EQ(swatch.at(0, 0)[swatch.find("id")], 1.0f);  // the plane covers the whole frame
    r = run("network.json -o network.png --size 8x8");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(scratch() / "network.png"));
}

TEST(RenderTool, FaultsGiveOneMessageAndNoOutput) {
    // The instance points at an object named nothing, which the file never defines.
    write_file("bad_instance.json", R"({"instances": {"i": {"object": "nothing", "material": "m"}}})");
    write_file("good.json", R"({"objects": {"p": {"type": "plane"}}})");
    const std::string ball = R"({"objects": {"b": {"type": "sphere", "radius": RADIUS}}, "materials": {"m": {"nodes":
        {"c": {"shader": "Vek_Replace_Alpha"}}, "output": "c"}}, "instances": {"i": {"object": "b", "material": "m",
        "translate": [TRANSLATE, 0, 0], "scale": [1, SCALE, 1]}}, "camera": {"type": "orthographic",
        "position": [POSITION, 0, 5], "width": WIDTH}})";
    // Each placeholder is replaced once. The key asked for gets the value given; otherwise SCALE
    // becomes 1 and every other placeholder 2. For example, with("TRANSLATE", "1e39") gives radius
    // 2, translate [1e39, 0, 0], scale [1, 1, 1], position [2, 0, 5] and width 2.
    const auto with = [&ball](std::string key, const char *value) {
        std::string text = ball;
        for (const char *k : {"RADIUS", "TRANSLATE", "SCALE", "POSITION", "WIDTH"})
            text.replace(text.find(k), std::strlen(k), k == key ? value : k == std::string("SCALE") ? "1" : "2");
        return text;
    };
    // Each of these files pushes exactly one number out of range and keeps the rest valid, so each
    // refusal names one field.
    write_file("far.json", with("TRANSLATE", "1e39"));
    write_file("huge_ball.json", with("RADIUS", "1e39"));
    write_file("flat.json", with("SCALE", "1e-39"));
    write_file("wide.json", with("WIDTH", "1e39"));
    write_file("lost.json", with("POSITION", "-1e39"));
    // A swatch rect too small for a float to hold usefully, refused when the file is read.
    write_file("tiny_swatch.json", R"({"nodes": {"c": {"shader": "Vek_Replace_Alpha"}}, "output": "c",
        "swatch": {"rect": [0, 0, 1e-39, 1e-39]}})");
    const struct {
        std::string args, expected;
    } cases[] = {
        {"missing.json -o out.exr", "missing.json: cannot be read: no such file"},
        {". -o out.exr", ".: cannot be read: it is a folder"},
        {"good.json -o out.exr --bogus", "--bogus"},
        {"bad_instance.json -o out.exr", "bad_instance.json: instance \"i\": field \"object\": no object"},
        {"good.json -o out.tif", "must end in .exr or .png"},
        {"good.json -o out.exr --size 10", "--size must be WxH"},
        {"good.json -o out.exr --size 99999999999x2", "--size must be WxH"},
        {"good.json -o out.exr --size 20000x20", "image size"},
        {"good.json -o out.exr --samples 1000", "samples"},
        {"good.json -o out.exr --size 8x8 --region 4 4 9 6", "is not a part of the 8 x 8 frame"},
        {"good.json -o out.exr --size 8x8 --region 4 4 8 9", "is not a part of the 8 x 8 frame"},
        {"good.json -o out.exr --region 4 4 2 6", "--region must be x0 y0 x1 y1"},
        {"good.json -o out.exr --exr-compression lzma", "--exr-compression: unknown EXR compression 'lzma'"},
        // Numbers a float cannot hold, or that would carry a ray out of the
        // ray caster's range: once an abort inside it, or an empty picture.
        {"far.json -o out.exr", "far.json: instance \"i\": field \"translate\": must be numbers from -1e6 to 1e6"},
        {"huge_ball.json -o out.exr", "huge_ball.json: object \"b\": field \"radius\": must be a number from 1e-5"},
        {"flat.json -o out.exr", "flat.json: instance \"i\": field \"scale\": must be numbers from 1e-5 to 1e5"},
        {"wide.json -o out.exr", "wide.json: camera: field \"width\": must be a number from 1e-5 to 1e5, got inf"},
        {"lost.json -o out.exr", "lost.json: camera: field \"position\": must be numbers from -1e6 to 1e6"},
        {"tiny_swatch.json -o out.exr", "tiny_swatch.json: \"swatch\": \"rect\": its width and height must be"},
    };
    // Removing both outputs before each case lets the last checks prove that a refused run wrote
    // nothing.
    for (const auto &c : cases) {
        fs::remove(scratch() / "out.exr");
        fs::remove(scratch() / "out.tif");
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n  gave: " << r.out;
        // Exactly one newline: the refusal is a single line, with nothing else printed.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_TRUE(vek::testing::prefixed_once(r.out, "render")) << c.args;
        EXPECT_FALSE(fs::exists(scratch() / "out.exr")) << c.args;
        EXPECT_FALSE(fs::exists(scratch() / "out.tif")) << c.args;
    }
}

// What a render warns of, once each and under the command's prefix: a scene
// without lights (not when unlit, nor a network's swatch, which is meant to
// be seen in full ambient light), a mesh without normals or texture
// coordinates, a mode none of the shader's.
TEST(RenderTool, WarnsOnceUnderItsPrefix) {
    // One triangle with no normal or texture-coordinate lines, which makes both warnings about the
    // mesh appear.
    write_file("bare.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // No lights, and pattern 20 is beyond the pattern kinds. Each of these raises a warning of its
    // own.
    write_file("dark.json", R"({"objects": {"p": {"type": "plane"}, "m": {"type": "mesh", "file": "bare.obj"}},
        "materials": {"look": {"nodes": {"g": {"shader": "Vek_Grid_MultiOut", "params": {"pattern": 20}}},
                               "output": "g.color"}},
        "instances": {"a": {"object": "p", "material": "look"}, "b": {"object": "m", "material": "look"}}})");
    // With --unlit, the no-lights warning is left out. The network's swatch warns of nothing.
    const struct {
        std::string args;
        std::vector<std::string> warnings;  // in order, one line each
    } cases[] = {
        {"dark.json -o dark.exr --size 8x8",
         {"warning: dark.json: object \"m\": field \"file\": \"",
          "lacks texture coordinates",
          "warning: dark.json: material \"look\": node \"g\": parameter \"pattern\": 20 is none of the pattern "
          "kinds (0 to 13); the shader draws nothing",
          "warning: dark.json: the scene has no lights: it is lit by its ambient light alone"}},
        {"dark.json -o dark.exr --size 8x8 --unlit", {"lacks normals", "lacks texture coordinates", "pattern kinds"}},
        {"network.json -o swatch.exr --size 8x8", {}},
    };
    // Written before the loop, because the third case renders it.
    write_file("network.json", R"({"nodes": {"c": {"shader": "Vek_Replace_Alpha"}}, "output": "c"})");
    for (const auto &c : cases) {
        // -q turns off the progress bar, so the output holds the warnings alone.
        const ToolRun r = run(c.args + " -q");
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.out;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        // The line count must match, so each warning appears once and no other line appears.
        ASSERT_EQ(lines.size(), c.warnings.size()) << c.args << "\n" << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(lines[i].find(c.warnings[i]), std::string::npos) << c.args << "\n" << r.out;
        // The prefix is checked only where something was printed.
        if (!r.out.empty()) {
            EXPECT_TRUE(vek::testing::prefixed_once(r.out, "render")) << c.args;
        }
    }
}

// A frame split into three regions and merged has the bits of the frame
// rendered in one go; regions that overlap, leave a gap or come from another
// frame are refused without output.
TEST(RenderTool, RegionsMergeIntoTheWholeFrame) {
    const std::string scene = "'" + std::string(VEK_SOURCE_DIR) + "/scenes/shader_ball.json' --samples 2";
    const std::string ball = scene + " --size 40x30";
    ASSERT_EQ(run(ball + " -o full.exr").code, 0);
    // The three regions cover the 40x30 frame exactly once: rows 0 to 12 at full width (520
    // pixels), then rows 13 to 29 split at x = 25 (425 and 255 pixels), 1200 pixels in all.
    const char *regions[] = {"0 0 40 13", "0 13 25 30", "25 13 40 30"};
    for (int i = 0; i < 3; ++i) {
        const ToolRun r = run(ball + " --region " + regions[i] + " -o part" + std::to_string(i) + ".exr");
        ASSERT_EQ(r.code, 0) << r.out;
    }
    fs::remove(scratch() / "merged.exr");
    ToolRun r = run("part0.exr part1.exr part2.exr -o merged.exr", "merge");
    ASSERT_EQ(r.code, 0) << r.out;
    const image::Image full = image::read_exr((scratch() / "full.exr").string());
    const image::Image merged = image::read_exr((scratch() / "merged.exr").string());
    EXPECT_EQ(merged.channels, full.channels);
    ASSERT_EQ(merged.pixels.size(), full.pixels.size());
    // The bytes are compared, not values within a tolerance: the merge must reproduce the one-go
    // render bit for bit.
    EXPECT_EQ(std::memcmp(merged.pixels.data(), full.pixels.data(), full.pixels.size() * sizeof(float)), 0);

    // The same region taken from a 40x31 frame, so it carries another frame's fingerprint.
    ASSERT_EQ(run(scene + " --size 40x31 --region 0 0 40 13 -o other.exr").code, 0);
    const struct {
        std::string args, expected;
    } faults[] = {
        {"part0.exr part1.exr -o out.exr", "is in no region"},
        {"part0.exr part0.exr part1.exr part2.exr -o out.exr", "part0.exr: overlaps another region"},
        {"other.exr part1.exr part2.exr -o out.exr",
         "other.exr: a part of another frame than part1.exr, part2.exr: size 40x31, where they have size 40x30"},
        {"part0.exr missing.exr -o out.exr", "cannot read missing.exr"},
        {"-o out.exr", "regions is required"},
        {"part0.exr part1.exr full.exr -o out.exr", "full.exr: carries no frame fingerprint"},
        {"part0.exr part1.exr part2.exr -o out.tif", "must end in .exr or .png"},
    };
    // out.exr is removed each time, so the last check proves that each refused merge wrote
    // nothing.
    for (const auto &f : faults) {
        fs::remove(scratch() / "out.exr");
        r = run(f.args, "merge");
        EXPECT_EQ(r.code, 1) << f.args;
        EXPECT_NE(r.out.find(f.expected), std::string::npos) << f.args << "\n  gave: " << r.out;
        EXPECT_TRUE(vek::testing::prefixed_once(r.out, "merge")) << f.args;
        EXPECT_FALSE(fs::exists(scratch() / "out.exr")) << f.args;
    }
}

// An image map without an alpha channel is opaque: its A reads 1.
TEST(RenderTool, ImageMapWithoutAlphaIsOpaque) {
    // Only R, G and B, with no A channel, all at 0.5.
    image::Image rgb(2, 2, {"R", "G", "B"});
    for (float &v : rgb.pixels) v = 0.5f;
    image::write_exr((scratch() / "rgb.exr").string(), rgb);
    write_file("mapped.json", R"({ "camera": { "type": "orthographic", "position": [0, 0, 1], "look_at": [0, 0, 0] },
      "objects": { "p": { "type": "plane" } }, "materials": { "m": { "image": "rgb.exr" } },
      "instances": { "p": { "object": "p", "material": "m" } } })");
    // The orthographic camera looks straight down at the plane, and --unlit keeps the map's 0.5
    // exact at an inner pixel.
    const ToolRun r = run("mapped.json -o mapped.exr --size 4x4 --unlit -q");
    ASSERT_EQ(r.code, 0) << r.out;
    const image::Image image = image::read_exr((scratch() / "mapped.exr").string());
    EXPECT_EQ(image.at(1, 1)[image.find("R")], 0.5f);
    EXPECT_EQ(image.at(1, 1)[image.find("A")], 1.0f);
    EXPECT_EQ(image.at(1, 1)[image.find("shader.A")], 1.0f);
}

// Region files whose region runs past the frame on any side, as no render
// writes them, are refused by `vek merge` without output.
TEST(RenderTool, MergeRefusesRegionsPastTheFrame) {
    // A 4x4 part; each region below is 4x4 too, but shifted one pixel or more past an edge of the
    // 8x8 frame.
    const image::Image part(4, 4, {"R", "G", "B", "A"});
    const struct {
        const char *name;
        Region region;
    } cases[] = {{"right", {5, 0, 9, 4}}, {"bottom", {0, 5, 4, 9}}, {"left", {-1, 0, 3, 4}}, {"top", {0, -1, 4, 3}}};
    for (const auto &c : cases) {
        const std::string file = std::string("past_") + c.name + ".exr";
        // Written directly, as no render would write such a file. Every part carries the same
        // fingerprint, so only the bounds can cause a refusal.
        write_region_exr((scratch() / file).string(), part, 8, 8, c.region, {"a frame"});
        fs::remove(scratch() / "out.exr");
        const ToolRun r = run(file + " -o out.exr", "merge");
        EXPECT_EQ(r.code, 1) << c.name;
        // The message must name the offending file.
        EXPECT_NE(r.out.find(file + ": its region lies outside the frame"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_FALSE(fs::exists(scratch() / "out.exr")) << c.name;
    }
}

// Reads only the header of a file in the scratch folder to learn how it was packed.
Imf::Compression compression_of(const std::string &file) {
    return Imf::InputFile((scratch() / file).c_str()).header().compression();
}

// Each part carries its frame's fingerprint: parts rendered with other
// samples or from another scene file are refused, the odd one named and what
// sets it apart. The whole frame goes out as PNG too, with the bytes of the
// PNG rendered in one go; parts are packed by default, whole frames not.
TEST(RenderTool, PartsOfAnotherFrameAreRefused) {
    const std::string scene = R"({"objects": {"b": {"type": "sphere"}}, "materials": {"m": {"nodes":
        {"g": {"shader": "Vek_Grid_MultiOut"}}, "output": "g.color"}}, "instances": {"i": {"object": "b",
        "material": "m"}}, "lights": [{"type": "distant", "direction": [0, -1, -1]}]})";
    write_file("frame.json", scene);
    // A trailing newline makes the file's bytes differ, and that alone is enough for its parts to
    // count as another frame.
    write_file("edited.json", scene + "\n");  // other bytes, the same picture: still another file
    const std::string size = " --size 24x16 -q";
    ASSERT_EQ(run("frame.json -o whole.png" + size).code, 0);
    ASSERT_EQ(run("frame.json -o whole.exr" + size).code, 0);
    // Three bands of full width: rows 0 to 4, 5 to 10 and 11 to 15 of the 16-row frame.
    const char *parts[] = {"0 0 24 5", "0 5 24 11", "0 11 24 16"};
    for (int i = 0; i < 3; ++i) {
        const std::string region = std::string(" --region ") + parts[i];
        // Parts f use the default samples, s use 2 samples, and e come from the edited file. The
        // same region is rendered for each.
        ASSERT_EQ(run("frame.json -o f" + std::to_string(i) + ".exr" + size + region).code, 0);
        ASSERT_EQ(run("frame.json -o s" + std::to_string(i) + ".exr --samples 2" + size + region).code, 0);
        ASSERT_EQ(run("edited.json -o e" + std::to_string(i) + ".exr" + size + region).code, 0);
    }
    // The first part again, written without compression, to show below that packing does not
    // matter to a merge.
    ASSERT_EQ(run("frame.json -o plain.exr --exr-compression none --region 0 0 24 5" + size).code, 0);
    // A region defaults to ZIP and a whole frame to none, while an explicit none is honoured for a
    // region.
    EXPECT_EQ(compression_of("f0.exr"), Imf::ZIP_COMPRESSION);
    EXPECT_EQ(compression_of("plain.exr"), Imf::NO_COMPRESSION);
    EXPECT_EQ(compression_of("whole.exr"), Imf::NO_COMPRESSION);

    const struct {
        std::string parts, expected;
    } faults[] = {
        {"f0.exr s1.exr f2.exr", "s1.exr: a part of another frame than f0.exr, f2.exr: samples 2, where they have "
                                 "samples 1"},
        {"e0.exr f1.exr f2.exr", "e0.exr: a part of another frame than f1.exr, f2.exr: its scene file differs"},
        {"f0.exr f1.exr e2.exr", "e2.exr: a part of another frame than f0.exr, f1.exr: its scene file differs"},
    };
    for (const auto &f : faults) {
        fs::remove(scratch() / "out.exr");
        const ToolRun r = run(f.parts + " -o out.exr", "merge");
        EXPECT_EQ(r.code, 1) << f.parts;
        // The whole output is compared: one line under the merge prefix.
        EXPECT_EQ(r.out, "vek merge: " + f.expected + "\n") << f.parts;
        EXPECT_FALSE(fs::exists(scratch() / "out.exr")) << f.parts;
    }

    // Parts of one frame, from one scene however they were packed, merge.
    fs::remove(scratch() / "merged.png");
    // An uncompressed part merges with zipped ones, and the merged PNG matches the PNG rendered in
    // one go, byte for byte.
    ToolRun r = run("plain.exr f1.exr f2.exr -o merged.png", "merge");
    ASSERT_EQ(r.code, 0) << r.out;
    const auto bytes = [](const char *file) {
        std::ifstream in(scratch() / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes("merged.png"), bytes("whole.png"));
    // The edited file's parts agree among themselves, so they merge, and the compression asked for
    // is the one written.
    r = run("e0.exr e1.exr e2.exr -o merged.exr --exr-compression piz", "merge");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(compression_of("merged.exr"), Imf::PIZ_COMPRESSION);
}

}  // namespace
}  // namespace vek::render

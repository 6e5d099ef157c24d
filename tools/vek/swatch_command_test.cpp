// The swatch tool end to end: its command line, its error paths (one message,
// a non-zero exit, no output file), and rendering through the stand-in host.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "image/decoded_png.h"
#include "image/image.h"
#include "image/image_files.h"
#include "image/srgb8.h"
#include "render/image_out.h"
#include "render/swatch.h"
#include "tests/support/command_messages.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/tool_run.h"

namespace vek::render {
namespace {

namespace fs = std::filesystem;

// The built vek binary; each test runs it as a separate process.
const fs::path tool = fs::path(VEK_BINARY_DIR) / "bin" / "vek";

// Creates the folder on every call. The tool runs with scratch() as its working folder, which is
// why relative -o names and default outputs are looked up here.
fs::path scratch() {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "swatch_tool_test";
    fs::create_directories(dir);
    return dir;
}

using vek::testing::ToolRun;

// `vek` with any arguments, and `vek swatch`.
ToolRun run_vek(const std::string &args) { return vek::testing::run_tool(tool, scratch(), args); }
// Prefixes the swatch subcommand. Paths are passed single-quoted, so folders with spaces survive
// the argument split.
ToolRun run(const std::string &args) { return run_vek("swatch " + args); }

// The temporary stream is closed at the end of the statement, so the file is complete before the
// path is returned. An existing file is overwritten.
fs::path write_file(const std::string &name, const std::string &text) {
    const fs::path path = scratch() / name;
    std::ofstream(path) << text;
    return path;
}

// Tests that need a plug-in skip, rather than fail, when its shared library is missing from the
// plug-in folder.
bool built(const char *shader) { return fs::exists(fs::path(VEK_PLUGIN_DIR) / (std::string(shader) + ".so")); }

// A one-node network that later tests reuse and change through --set. Its 8x4 swatch is the size
// used unless --size replaces it.
const char *alpha_network = R"({
  "nodes": { "ra": { "shader": "Vek_Replace_Alpha",
                     "params": { "input_color": [0.25, 0.5, 1.5, 0.75], "alpha": 0.125 } } },
  "output": "ra",
  "swatch": { "size": [8, 4] }
})";

TEST(SwatchTool, RendersANetworkWithOverridesToExr) {
    const fs::path net = write_file("alpha.json", alpha_network);
    const fs::path out = scratch() / "alpha.exr";
    fs::remove(out);
    // --size 5x3 overrides the file's 8x4, which the width and height checks below confirm.
    const ToolRun r = run("'" + net.string() + "' -o alpha.exr --set ra.average_alpha=true --size 5x3 --threads 2 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("alpha.exr"), std::string::npos) << "says where it wrote";
    const image::Image img = image::read_exr(out.string());
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 3);
    // (4, 2) is the last pixel of the 5x3 image.
    const float *px = img.at(4, 2);
    // Channels come back sorted by name: A, B, G, R. The override turned on the average.
    EXPECT_EQ(img.channels, (std::vector<std::string>{"A", "B", "G", "R"}));
    // With the average on, A is (R + G + B) / 3 taken in double: 0.25 + 0.5 + 1.5 = 2.25, and 2.25
    // / 3 = 0.75.
    EXPECT_EQ(px[0], static_cast<float>(static_cast<double>(0.25f + 0.5f + 1.5f) * 0.3333333333333333));
    // px[1] is B, which keeps its 1.5 above 1. px[3] is R, which comes through unchanged.
    EXPECT_EQ(px[1], 1.5f) << "unclamped";
    EXPECT_EQ(px[3], 0.25f);
}

// The PNG of a network with opacity gets a second file, <name>.opacity.png. The EXR carries the
// same values as a channel named "opacity".
TEST(SwatchTool, OpacityBecomesItsOwnChannelAndPngLayers) {
    const fs::path net = write_file("opacity.json", alpha_network);
    const ToolRun r = run("'" + net.string() + "' -o opacity.png --set ra.set_opacity=1 --set ra.opacity=0.5 -q");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(fs::exists(scratch() / "opacity.png"));
    EXPECT_TRUE(fs::exists(scratch() / "opacity.opacity.png")) << r.out;
    const ToolRun e = run("'" + net.string() + "' -o opacity.exr --set ra.set_opacity=1 --set ra.opacity=0.5 -q");
    ASSERT_EQ(e.code, 0) << e.out;
    const image::Image img = image::read_exr((scratch() / "opacity.exr").string());
    // find gives the channel's index, or a negative number when there is no such channel.
    const int o = img.find("opacity");
    ASSERT_GE(o, 0);
    EXPECT_EQ(img.at(0, 0)[o], 0.5f);
    // Without an opacity handed over there is no such channel.
    ASSERT_EQ(run("'" + net.string() + "' -o plain.exr -q").code, 0);
    EXPECT_LT(image::read_exr((scratch() / "plain.exr").string()).find("opacity"), 0);
}

// Each bad input: exit code 1, one message naming what is wrong, no output file.
TEST(SwatchTool, BadInputGivesOneMessageAndNoOutput) {
    // One bad-input case: the network text, extra arguments, and the pieces every one of which
    // must appear in the single output line.
    struct Case {
        const char *name;
        std::string network;  // empty: the file is not written
        std::string args;
        std::vector<std::string> message;  // all must appear
    };
    const std::string ra = R"("shader": "Vek_Replace_Alpha")";
    // The cases cover JSON faults, unknown or mistyped names with suggestions, bad types and
    // lengths, cycles, scene files, bad options, and sizes, sample counts, rects and values out of
    // range.
    const Case cases[] = {
        {"unknown_shader", R"({"nodes": {"n": {"shader": "Vek_Nothing"}}, "output": "n"})", "",
         {"unknown_shader.json", "n", "Vek_Nothing"}},
        {"unknown_parameter", R"({"nodes": {"n": {)" + ra + R"(, "params": {"alfa": 1}}}, "output": "n"})", "",
         {"unknown_parameter.json", "n", "alfa"}},
        // Mistyped names get the names meant.
        {"mistyped_shader", R"({"nodes": {"n": {"shader": "Vek_Replace_alpha"}}, "output": "n"})", "",
         {"node \"n\": unknown shader \"Vek_Replace_alpha\"", "did you mean \"Vek_Replace_Alpha\"?"}},
        {"mistyped_parameter", R"({"nodes": {"n": {)" + ra + R"(, "params": {"aplha": 1}}}, "output": "n"})", "",
         {"parameter \"aplha\": unknown parameter", "did you mean \"alpha\"?"}},
        {"mistyped_node",
         R"({"nodes": {"grid": {"shader": "Vek_Grid_MultiOut"}, "n": {)" + ra +
             R"(, "params": {"input_color": "=gird.color"}}}, "output": "n"})",
         "", {"there is no node \"gird\"; did you mean \"grid\"?"}},
        {"mistyped_member",
         R"({"nodes": {"grid": {"shader": "Vek_Grid_MultiOut"}, "n": {)" + ra +
             R"(, "params": {"input_color": "=grid.colour"}}}, "output": "n"})",
         "", {"no result member \"colour\"; did you mean \"color\"?"}},
        {"mistyped_output", R"({"nodes": {"grid": {"shader": "Vek_Grid_MultiOut"}}, "output": "grid.vale"})", "",
         {"no result member \"vale\"; did you mean \"value\"?"}},
        {"mistyped_override", alpha_network, "--set ar.alpha=1", {"unknown node; did you mean \"ra\"?"}},
        {"mistyped_mode",
         R"({"nodes": {"m": {"shader": "Vek_Mixer", "params": {"mix_mode": "multiplied"}}}, "output": "m"})", "",
         {"parameter \"mix_mode\": unknown mixing mode \"multiplied\"; did you mean \"multiply\"?"}},
        {"unknown_mode",
         R"({"nodes": {"d": {"shader": "Vek_Distance", "params": {"mode": "closest"}}}, "output": "d"})", "", {"unknown distance mode \"closest\" (the distance modes: world_full, world_yz_distance,"}},
        {"frameless_mode",
         R"({"nodes": {"d": {"shader": "Vek_Distance", "params": {"mode": "signed_y"}}}, "output": "d"})", "",
         {"did you mean \"world_signed_y\", \"reference_signed_y\" or \"object_signed_y\"?"}},
        // A network that fails warns of nothing: its one message is the fault.
        {"warning_then_fault",
         R"({"nodes": {"m": {"shader": "Vek_Mixer", "params": {"mix_mode": 99, "color1": "=mm"}}}, "output": "m"})",
         "", {"parameter \"color1\": connected to \"mm\", but there is no node \"mm\"; did you mean \"m\"?"}},
        {"scene", R"({"objects": {"p": {"type": "plane"}}, "instances": {"i": {"object": "p", "material": "m"}}})",
         "", {"scene.json: a scene (it has \"objects\"), not a network: render it with `vek render`"}},
        {"bad_instance_key", R"({"instances": {"ref": {"move": [1, 0, 0]}}, "nodes": {"n": {)" + ra + R"(}}})", "",
         {"bad_instance_key.json: instance \"ref\": unknown key \"move\""}},
        {"wrong_length", R"({"nodes": {"n": {)" + ra + R"(, "params": {"input_color": [1, 2]}}}, "output": "n"})",
         "", {"wrong_length.json", "n", "input_color"}},
        {"wrong_type", R"({"nodes": {"n": {)" + ra + R"(, "params": {"alpha": "much"}}}, "output": "n"})", "",
         {"wrong_type.json", "n", "alpha"}},
        {"missing_node",
         R"({"nodes": {"n": {)" + ra + R"(, "params": {"input_color": {"connect": "ghost"}}}}, "output": "n"})", "",
         {"missing_node.json", "n", "input_color", "ghost"}},
        {"cycle",
         R"({"nodes": {"a": {)" + ra + R"(, "params": {"input_color": "=b"}}, "b": {)" + ra +
             R"(, "params": {"input_color": "=a"}}}, "output": "a"})",
         "", {"cycle.json", "input_color"}},
        {"malformed", R"({"nodes": {"n": )", "", {"malformed.json"}},
        {"unreadable", "", "", {"unreadable.json: cannot be read: no such file"}},
        {"bad_override", alpha_network, "--set ra.nothing=1", {"bad_override.json", "ra", "nothing"}},
        {"bad_size", alpha_network, "--size 12", {"--size"}},
        {"bad_compression", alpha_network, "--exr-compression fast", {"--exr-compression", "fast", "rle"}},
        {"bad_swatch_key", R"({"nodes": {"n": {)" + ra + R"(}}, "output": "n", "swatch": {"size": [0, 3]}})", "",
         {"bad_swatch_key.json", "size"}},
        // Sizes and sample counts past the renderer's bounds, or so wide they would
        // wrap into range as an int, are refused before anything is allocated.
        {"huge_swatch", R"({"nodes": {"n": {)" + ra + R"(}}, "output": "n", "swatch": {"size": [100000, 100000]}})",
         "", {"huge_swatch.json", "size", "from 1 to 16384"}},
        {"wrapping_swatch", R"({"nodes": {"n": {)" + ra + R"(}}, "output": "n", "swatch": {"size": [4294967304, 8]}})",
         "", {"wrapping_swatch.json", "size"}},
        {"wrapping_samples", R"({"nodes": {"n": {)" + ra + R"(}}, "output": "n", "swatch": {"samples": 4294967297}})",
         "", {"wrapping_samples.json", "samples", "from 1 to 64"}},
        // A rect that vanishes in a float or lies beyond the world's bounds, in
        // the file or on the command line; a value a float cannot hold.
        {"vanishing_rect", R"({"nodes": {"n": {)" + ra + R"(}}, "output": "n", "swatch": {"rect": [0, 0, 1e-39, 1e-39]}})",
         "", {"vanishing_rect.json", "\"rect\": its width and height must be numbers from 1e-4 to 1e5"}},
        {"far_rect", alpha_network, "--rect 0 0 1 2e6", {"--rect: must be numbers from -1e6 to 1e6"}},
        {"infinite_value", R"({"nodes": {"n": {)" + ra + R"(, "params": {"alpha": 1e39}}}, "output": "n"})", "",
         {"infinite_value.json", "alpha", "within a float's range"}},
    };
    // The network and the expected output are removed first, so a file left by an earlier run can
    // neither stand in for a missing one nor look like output written by this run.
    for (const Case &c : cases) {
        const fs::path net = scratch() / (std::string(c.name) + ".json");
        fs::remove(net);
        // An empty network text leaves the file absent, which is how the "unreadable" case gets
        // its "no such file" message.
        if (!c.network.empty()) write_file(net.filename().string(), c.network);
        const fs::path out = scratch() / (std::string(c.name) + ".exr");
        fs::remove(out);
        const ToolRun r = run("'" + net.string() + "' -q " + c.args);
        EXPECT_EQ(r.code, 1) << c.name << ": " << r.out;
        for (const std::string &m : c.message) EXPECT_NE(r.out.find(m), std::string::npos) << c.name << ": " << r.out;
        // Exactly one newline: the fault is reported on a single line, with no warnings or "wrote"
        // lines beside it.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.name << ": one line: " << r.out;
        EXPECT_TRUE(vek::testing::prefixed_once(r.out, "swatch")) << c.name;
        EXPECT_FALSE(fs::exists(out)) << c.name;
        // Neither the output nor a ".partial" file next to it may be left behind by a failed run.
        EXPECT_FALSE(fs::exists(out.string() + ".partial")) << c.name;
    }
    // A folder where the network should be says so.
    fs::create_directories(scratch() / "folder.json");
    // A bare relative name works because the tool runs in scratch(), where the folder named
    // folder.json was just made.
    const ToolRun folder = run("folder.json -q");
    EXPECT_EQ(folder.code, 1);
    EXPECT_NE(folder.out.find("folder.json: cannot be read: it is a folder"), std::string::npos) << folder.out;
    // An output format the tool cannot write is refused before rendering.
    const fs::path net = write_file("format.json", alpha_network);
    // Without -q, a refusal before rendering also means no progress line, so the output holds only
    // the message naming the file.
    const ToolRun r = run("'" + net.string() + "' -o format.tiff");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("format.tiff"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(scratch() / "format.tiff"));
}

// Kinds and modes by the names the page and the reference show (a blank for
// an underscore, as the reference writes some) render the bits of their
// numbers; a number none of a shader's values is renders as the shader takes
// it, with one warning naming the node, the parameter and the known numbers.
TEST(SwatchTool, EnumeratedParametersByNameOrNumber) {
    // Builds the same grid, distance and mixer network from three parameter fragments, so a
    // version with names and a version with numbers differ only in how the enumerations are
    // spelled.
    const auto network = [](const std::string &grid, const std::string &mix, const std::string &dist) {
        return R"({"instances": {"ref": {"translate": [0.5, 0.5, 0]}},
          "nodes": {"grid": {"shader": "Vek_Grid_MultiOut", "params": {)" + grid + R"(, "distort": true}},
                    "dist": {"shader": "Vek_Distance", "params": {"references": ["ref"], )" + dist + R"(}},
                    "mix": {"shader": "Vek_Mixer", "params": {"color1": "=grid.color", "amount": "=dist",
                                                            )" + mix + R"(}}},
          "output": "mix", "swatch": {"size": [16, 16]}})";
    };
    // Every enumerated parameter here is given as a number.
    write_file("by_number.json", network(R"("pattern": 10, "scale_mode": 4, "distort_fade": 2, "coordinate_source": 3)",
                                         R"("mix_mode": 4, "alpha_mode": 2)", R"("mode": 19)"));
    // The same parameters are given by name, including "components minus vector" with blanks where
    // underscores would go.
    write_file("by_name.json",
               network(R"("pattern": "bricks", "scale_mode": "components minus vector", "distort_fade": "quintic",
                          "coordinate_source": "internal")",
                       R"("mix_mode": "multiply", "alpha_mode": "alpha_top")", R"("mode": "reference_signed_y")"));
    ASSERT_EQ(run("by_number.json -q").code, 0);
    // With no -o, the output is by_name.exr. The rotate mode is set by name here and by number
    // below, so the two renders should still match.
    const ToolRun named = run("by_name.json -q --set grid.rotate_mode=vector");
    ASSERT_EQ(named.code, 0) << named.out;
    ASSERT_EQ(run("by_number.json -q -o by_number_turned.exr --set grid.rotate_mode=2").code, 0);
    const image::Image a = image::read_exr((scratch() / "by_number_turned.exr").string());
    const image::Image b = image::read_exr((scratch() / "by_name.exr").string());
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    // The two files must match bit for bit, which holds only if every name resolves to the number
    // used in by_number.json.
    EXPECT_EQ(std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)), 0);

    // mix_mode 99 is in no list, so it warns and renders as the shader takes it. mode 1 is a
    // listed number and adds no warning.
    write_file("unlisted.json", network(R"("pattern": 10)", R"("mix_mode": 99)", R"("mode": 1)"));
    const ToolRun r = run("unlisted.json -q");
    ASSERT_EQ(r.code, 0) << r.out;
    std::string warnings;
    std::istringstream lines(r.out);
    // Every line except the "wrote" lines is kept, so the string compared below holds only
    // warnings.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("wrote ", 0) != 0) warnings += line + "\n";
    EXPECT_EQ(warnings, "vek swatch: warning: unlisted.json: node \"mix\": parameter \"mix_mode\": 99 is none of the "
                        "mixing modes (0 to 28, 40, 41); the shader mixes as normal\n");
    EXPECT_TRUE(vek::testing::prefixed_once(warnings, "swatch"));
}

// A shared library in the plug-in's place that lacks the five exports is
// refused by name, whatever its declaration says.
TEST(SwatchTool, PluginWithoutItsExportsIsRefused) {
    // The folder is rebuilt from empty, so a plug-in copied on an earlier run cannot stay in it.
    const fs::path dir = scratch() / "fake_plugins";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A library with none of the shader's exports, named as the plug-in and sitting beside the
    // real declaration.
    fs::copy_file(fs::path(VEK_BINARY_DIR) / "tests" / "vek_empty_module.so", dir / "Vek_Replace_Alpha.so");
    fs::copy_file(fs::path(VEK_PLUGIN_DIR) / "Vek_Replace_Alpha.mi", dir / "Vek_Replace_Alpha.mi");
    const fs::path net = write_file("fake.json", alpha_network);
    fs::remove(scratch() / "fake.exr");
    // Only this folder is searched, so the copied library is the one that gets loaded.
    const ToolRun r = run("'" + net.string() + "' -q --plugins '" + dir.string() + "'");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Vek_Replace_Alpha"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fake.json"), std::string::npos) << r.out;
    // A refused plug-in fails before rendering, so no output exists.
    EXPECT_FALSE(fs::exists(scratch() / "fake.exr"));
}

// Every shader with both its plug-in and its declaration, in name order, once
// (the first folder's declaration wins), each with its result and parameters.
TEST(SwatchTool, ListsEveryPluginWithItsParameters) {
    // Two plug-in folders are searched in order, to show that the first folder's declaration wins.
    const fs::path first = scratch() / "list_first", second = scratch() / "list_second";
    for (const fs::path &dir : {first, second}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    const fs::path module = fs::path(VEK_BINARY_DIR) / "tests" / "vek_empty_module.so";
    // Writes a declaration; when plugin is true, it also copies the empty module as that shader's
    // library.
    auto add = [&](const fs::path &dir, const std::string &shader, const std::string &declaration, bool plugin) {
        std::ofstream(dir / (shader + ".mi")) << declaration;
        if (plugin) fs::copy_file(module, dir / (shader + ".so"));
    };
    add(first, "Vek_Zed", "declare shader scalar \"Vek_Zed\" () version 3 end declare", true);
    add(first, "Vek_Alpha",
        "declare shader color \"Vek_Alpha\" (\n  scalar \"amount\" default 0.5,\n  boolean \"on\" default on,\n"
        "  color \"tint\" default 0.25 0.5 0.75\n) version 1 end declare",
        true);
    // This second Vek_Alpha, version 9, is hidden by the first folder's version 1.
    add(second, "Vek_Alpha", "declare shader color \"Vek_Alpha\" () version 9 end declare", true);
    add(second, "Vek_Mid",
        "declare shader struct { color \"c\", scalar \"s\" } \"Vek_Mid\" (\n  array tag \"refs\",\n"
        "  vector \"v\" default 1 2 3\n) version 2 end declare",
        true);
    // A declaration with no library, so it must not appear in the listing.
    add(second, "Vek_Declared_Only", "declare shader color \"Vek_Declared_Only\" () end declare", false);
    const ToolRun r = run_vek("list --plugins '" + first.string() + "' --plugins '" + second.string() + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    // Shaders come in name order, not folder order. The colour default "0.25 0.5 0.75" is listed
    // with a fourth component, 1.
    EXPECT_EQ(r.out,
              "Vek_Alpha (version 1) returns color\n"
              "  amount              scalar    default 0.5\n"
              "  on                  boolean   default on\n"
              "  tint                color     default 0.25 0.5 0.75 1\n"
              "\n"
              "Vek_Mid (version 2) returns struct { color c, scalar s }\n"
              "  refs                array tag\n"
              "  v                   vector    default 1 2 3\n"
              "\n"
              "Vek_Zed (version 3) returns scalar\n"
              "\n");

    const fs::path empty = scratch() / "list_empty";
    fs::create_directories(empty);
    // A folder with no plug-in in it is an error, not an empty listing.
    const ToolRun none = run_vek("list --plugins '" + empty.string() + "'");
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.out, "vek list: no plug-in with its declaration found in " + empty.string() + "\n");
}

// The opacity channel is kept whenever some sample's opacity is not 1, with
// one sample per pixel or several, whatever the colour holds.
TEST(SwatchTool, OpacityChannelKeptWhenAnyOpacityIsNotOne) {
    const fs::path net = write_file("opacity_samples.json", alpha_network);
    struct Case {
        const char *args;
        float opacity;  // expected in every pixel; negative: no opacity channel
    };
    // An opacity of 0.5 or 0.25 keeps the channel at 1, 2 or 3 samples per axis, even with a white
    // colour. An opacity of exactly 1 drops the channel.
    const Case cases[] = {
        {"--samples 2 --set ra.input_color=[1,0.5,0.25,1] --set ra.opacity=0.5", 0.5f},
        {"--samples 1 --set ra.input_color=[1,0.5,0.25,1] --set ra.opacity=0.5", 0.5f},
        {"--samples 3 --set ra.input_color=[1,1,1,1] --set ra.alpha=1 --set ra.opacity=0.25", 0.25f},
        {"--samples 2 --set ra.input_color=[1,0.5,0.25,1] --set ra.opacity=1", -1.0f},
        {"--samples 1 --set ra.input_color=[1,0.5,0.25,1] --set ra.opacity=1", -1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(scratch() / "opacity_samples.exr");
        // set_opacity is on in every case, so the opacity value alone decides whether the channel
        // appears.
        const ToolRun r = run("'" + net.string() + "' -o opacity_samples.exr --size 4x4 -q --set ra.set_opacity=1 " +
                              c.args);
        ASSERT_EQ(r.code, 0) << r.out;
        const image::Image img = image::read_exr((scratch() / "opacity_samples.exr").string());
        const int o = img.find("opacity");
        // A negative expected opacity stands for "no channel", checked without looking at any
        // pixels.
        if (c.opacity < 0) {
            EXPECT_LT(o, 0);
            continue;
        }
        ASSERT_GE(o, 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) EXPECT_EQ(img.at(x, y)[o], c.opacity) << x << ", " << y;
    }
}

// The opacity channel comes with the first opacity that is not 1, whichever
// tile shows it: here one pixel alone, in the first tile or in the last
// (cut short), with one sample or several, in EXR and PNG files and in the
// image rendered in memory. The opacity is a distance remapped over 0.03
// from a corner of the swatch, 1 everywhere but at the corner pixel.
TEST(SwatchTool, OpacityChannelComesWithOnePixelThatIsNotOne) {
    // The two corners put the one pixel that is not 1 in the first pixel and in the last. In the
    // 40x40 swatch, (0, 0) is nearest plane point (0, 1) and (39, 39) nearest (1, 0).
    const struct {
        const char *corner;
        int x, y;  // the pixel of the 40 x 40 swatch nearest that corner
    } corners[] = {{"[0, 1, 0]", 0, 0}, {"[1, 0, 0]", 39, 39}};
    // The network is also loaded in this process, so the in-memory render can be checked beside
    // the files the tool writes.
    host::LoadOptions load;
    load.search_path = {VEK_PLUGIN_DIR};
    for (const auto &c : corners) {
        const fs::path net = write_file("corner.json", std::string(R"({
          "instances": { "corner": { "translate": )") + c.corner + R"( } },
          "nodes": { "d": { "shader": "Vek_Distance", "params": { "references": ["corner"], "remap": true,
                                                                   "max_distance": 0.03 } },
                     "ra": { "shader": "Vek_Replace_Alpha", "params": { "set_opacity": true,
                                                                        "opacity": { "connect": "d" } } } },
          "output": "ra", "swatch": { "size": [40, 40] } })");
        const auto network = host::Network::load_file(net.string(), load);
        for (const int samples : {1, 2}) {
            SCOPED_TRACE(std::string(c.corner) + ", samples " + std::to_string(samples));
            // All three outputs are removed, so the existence checks below see only this pass's
            // files.
            for (const char *f : {"corner.exr", "corner.png", "corner.opacity.png"}) fs::remove(scratch() / f);
            const std::string args = "'" + net.string() + "' -q --samples " + std::to_string(samples);
            ASSERT_EQ(run(args + " -o corner.exr").code, 0);
            const image::Image file = image::read_exr((scratch() / "corner.exr").string());
            const int o = file.find("opacity");
            ASSERT_GE(o, 0);
            for (int y = 0; y < file.height; ++y)
                for (int x = 0; x < file.width; ++x)
                    if (x == c.x && y == c.y) {
                        EXPECT_LT(file.at(x, y)[o], 1.0f);
                    } else {
                        // ASSERT stops at the first stray pixel instead of reporting up to 1600 of
                        // them.
                        ASSERT_EQ(file.at(x, y)[o], 1.0f) << x << ", " << y;
                    }
            ASSERT_EQ(run(args + " -o corner.png").code, 0);
            // The opacity layer gets its own PNG, so its existence shows the channel reached the
            // PNG writer too.
            EXPECT_TRUE(fs::exists(scratch() / "corner.opacity.png"));
            // The document's swatch with this pass's sample count, rendered on 2 threads in
            // memory.
            Swatch s = swatch_from_document(*network, Swatch{});
            s.samples = samples;
            EXPECT_GE(render_network(*network, s, 2).find("opacity"), 0);
        }
    }
}

// An image written as PNG whole: its first layer to the name given, each
// further layer to a file of its own beside it.
TEST(SwatchTool, PngLayersGoToFilesOfTheirOwn) {
    // Eight channels over three layers: R, G, B, A; "value"; and the "n." group.
    image::Image image(2, 2, {"R", "G", "B", "A", "value", "n.X", "n.Y", "n.Z"});
    const std::string path = (scratch() / "whole.png").string();
    // write_image returns the path of every file it wrote. The first layer takes the given name;
    // the others insert their layer name before ".png".
    EXPECT_EQ(image::write_image(path, image), (std::vector<std::string>{path, (scratch() / "whole.value.png").string(),
                                                                   (scratch() / "whole.n.png").string()}));
    for (const char *f : {"whole.png", "whole.value.png", "whole.n.png"}) EXPECT_TRUE(fs::exists(scratch() / f)) << f;
}

// Up to 64 x 64 samples per pixel, from the command line or the network file.
TEST(SwatchTool, SampleCountsUpTo64) {
    // Each case gives a samples count either on the command line or in the network's swatch entry,
    // with whether it should be accepted.
    struct Case {
        const char *name;
        const char *swatch;  // the network's "swatch" entry
        std::string args;
        bool accepted;
    };
    // 64 is the top of the range; 65 and 0 are refused by both routes.
    const Case cases[] = {
        {"samples_arg_64", "{\"size\": [2, 1]}", "--samples 64", true},
        {"samples_arg_65", "{\"size\": [2, 1]}", "--samples 65", false},
        {"samples_arg_0", "{\"size\": [2, 1]}", "--samples 0", false},
        {"samples_file_64", "{\"size\": [2, 1], \"samples\": 64}", "", true},
        {"samples_file_65", "{\"size\": [2, 1], \"samples\": 65}", "", false},
        {"samples_file_0", "{\"size\": [2, 1], \"samples\": 0}", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path net =
            write_file(std::string(c.name) + ".json",
                       std::string(R"({"nodes": {"ra": {"shader": "Vek_Replace_Alpha"}}, "swatch": )") + c.swatch + "}");
        const fs::path out = scratch() / (std::string(c.name) + ".exr");
        fs::remove(out);
        const ToolRun r = run("'" + net.string() + "' -q " + c.args);
        if (c.accepted) {
            EXPECT_EQ(r.code, 0) << r.out;
            // With no -o, an accepted run writes <name>.exr, which is the out path checked here.
            EXPECT_TRUE(fs::exists(out));
        } else {
            EXPECT_EQ(r.code, 1) << r.out;
            // A refusal names samples, whether the command-line parser or the file loader caught
            // it.
            EXPECT_NE(r.out.find("samples"), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST(SwatchTool, SameBitsWhateverTheThreadCountThroughTheHost) {
    if (!built("Vek_Grid_MultiOut")) GTEST_SKIP() << "grid plug-in not built";
    const fs::path net = write_file("grid.json", R"({
      "nodes": { "g": { "shader": "Vek_Grid_MultiOut",
                        "params": { "pattern": 12, "coordinate_source": 0, "cell_size": [0.2, 0.2, 0.2],
                                    "distort": true, "distort_amount": 0.5, "distort_fade": 2 } } },
      "output": "g", "swatch": { "size": [37, 29], "rect": [-1, -1, 1, 1] }
    })");
    // Same network and swatch, with 1 thread and with 2; the pixels must be identical bit for bit.
    ASSERT_EQ(run("'" + net.string() + "' -o one.exr --threads 1 -q").code, 0);
    ASSERT_EQ(run("'" + net.string() + "' -o two.exr --threads 2 -q").code, 0);
    const image::Image one = image::read_exr((scratch() / "one.exr").string());
    const image::Image two = image::read_exr((scratch() / "two.exr").string());
    ASSERT_EQ(one.channels, two.channels);
    // The whole struct result: every member is a channel.
    for (const char *c : {"color.R", "color.A", "alpha", "scaled_value", "value"}) EXPECT_GE(one.find(c), 0) << c;
    ASSERT_EQ(one.pixels.size(), two.pixels.size());
    EXPECT_EQ(0, std::memcmp(one.pixels.data(), two.pixels.data(), one.pixels.size() * sizeof(float)));
}

// The command writes each tile into what its file keeps as the render goes;
// its files hold the values of the whole image rendered first and written
// after: EXR bit for bit under every compression, PNG decoded byte for byte,
// one file per layer. The swatch is no multiple of the tile, and its opacity
// is 1 on some tiles and not on others.
TEST(SwatchTool, FilesHoldTheWholeImagesValues) {
    if (!built("Vek_Grid_MultiOut")) GTEST_SKIP() << "grid plug-in not built";
    struct Case {
        const char *name;
        const char *network;
    };
    // Both 53x37 swatches leave partial tiles on the right and bottom edges. The second case
    // drives opacity from the grid's value, so some tiles are all 1 and others are not.
    const Case cases[] = {
        {"layers", R"({
          "nodes": { "g": { "shader": "Vek_Grid_MultiOut",
                            "params": { "pattern": 6, "coordinate_source": 0, "cell_size": [0.3, 0.3, 0.3] } } },
          "output": "g", "swatch": { "size": [53, 37], "rect": [-1, -1, 1, 1] } })"},
        {"opacity", R"({
          "nodes": { "g": { "shader": "Vek_Grid_MultiOut",
                            "params": { "pattern": 0, "coordinate_source": 0, "cell_size": [0.6, 0.6, 0.6],
                                        "invert": true } },
                     "ra": { "shader": "Vek_Replace_Alpha",
                             "params": { "input_color": {"connect": "g.color"}, "set_opacity": true,
                                         "opacity": {"connect": "g.value"} } } },
          "output": "ra", "swatch": { "size": [53, 37], "rect": [-1, -1, 1, 1] } })"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path net = write_file(std::string(c.name) + "_whole.json", c.network);
        host::LoadOptions load;
        load.search_path = {VEK_PLUGIN_DIR};
        const auto network = host::Network::load_file(net.string(), load);
        // The reference: the whole image rendered in memory on 2 threads, from the document's
        // swatch.
        const image::Image whole = render_network(*network, swatch_from_document(*network, Swatch{}), 2);
        if (whole.find("opacity") >= 0) {
            // The fixture's point: whole tiles of opacity 1 and others not.
            const int o = whole.find("opacity");
            int tiles_of_ones = 0, other_tiles = 0;
            // The loop conditions count the partial tiles too, and the std::min bounds clip their
            // pixel ranges to the image's edge.
            for (int ty = 0; ty * tile_size < whole.height; ++ty)
                for (int tx = 0; tx * tile_size < whole.width; ++tx) {
                    bool ones = true;
                    for (int y = ty * tile_size; y < std::min(whole.height, (ty + 1) * tile_size); ++y)
                        for (int x = tx * tile_size; x < std::min(whole.width, (tx + 1) * tile_size); ++x)
                            ones &= whole.at(x, y)[o] == 1.0f;
                    // Each tile is counted once, under whether every pixel in it had opacity
                    // exactly 1.
                    ++(ones ? tiles_of_ones : other_tiles);
                }
            EXPECT_GT(tiles_of_ones, 0);
            EXPECT_GT(other_tiles, 0);
        }

        // Each lossless compression must reproduce the reference exactly, so the tile-by-tile
        // writer is checked under every codec.
        for (const char *compression : {"rle", "none", "zips", "zip", "piz"}) {
            SCOPED_TRACE(compression);
            const std::string out = std::string(c.name) + "_" + compression + ".exr";
            const ToolRun r = run("'" + net.string() + "' -q --threads 2 -o " + out + " --exr-compression " + compression);
            ASSERT_EQ(r.code, 0) << r.out;
            const image::Image file = image::read_exr((scratch() / out).string());
            ASSERT_EQ(file.width, whole.width);
            ASSERT_EQ(file.height, whole.height);
            ASSERT_EQ(file.channel_count(), whole.channel_count());
            // The file's channels come back sorted by name, so the reference is reordered to match
            // before the byte comparison.
            const image::Image ordered = image::select_channels(whole, file.channels);
            EXPECT_EQ(0, std::memcmp(file.pixels.data(), ordered.pixels.data(), file.pixels.size() * sizeof(float)));
        }

        const std::string png = std::string(c.name) + ".png";
        const ToolRun r = run("'" + net.string() + "' -q --threads 2 -o " + png);
        ASSERT_EQ(r.code, 0) << r.out;
        const std::vector<std::string> layers = image::image_layers(whole);
        // One "wrote" line per file, so the line count equals the layer count.
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), layers.size()) << r.out;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            SCOPED_TRACE(layers[i]);
            const std::string file = i == 0 ? png : std::string(c.name) + "." + layers[i] + ".png";
            const image::DecodedPng decoded = image::decode_png(scratch() / file);
            // The layout gives either a grey channel index or R, G, B indices with an optional
            // alpha index, plus the bytes per pixel the PNG uses.
            const image::PngLayout l = image::png_layout(whole.channels, layers[i]);
            std::vector<unsigned char> expected(static_cast<std::size_t>(whole.width) * whole.height *
                                                l.bytes_per_pixel());
            for (int y = 0; y < whole.height; ++y)
                for (int x = 0; x < whole.width; ++x) {
                    const float *px = whole.at(x, y);
                    unsigned char *e = &expected[(static_cast<std::size_t>(y) * whole.width + x) * l.bytes_per_pixel()];
                    if (l.grey >= 0) {
                        // A grey layer is one byte per pixel, sRGB-encoded.
                        e[0] = image::srgb8_by_formula(px[l.grey]);
                        continue;
                    }
                    const int rgb[3] = {l.r, l.g, l.b};
                    for (int k = 0; k < 3; ++k) e[k] = image::srgb8_by_formula(px[rgb[k]]);
                    // Colour goes through the sRGB formula, while alpha is encoded linearly.
                    if (l.a >= 0) e[3] = image::encode_linear8(px[l.a]);
                }
            EXPECT_EQ(decoded.samples, expected);
        }
    }
}

// The file goes out while the render runs: a file system that takes no more
// part-way through stops the render with a message, and leaves no file.
TEST(SwatchTool, AFileRefusedWhileRenderingLeavesNothing) {
    if (!built("Vek_Grid_MultiOut")) GTEST_SKIP() << "grid plug-in not built";
    const fs::path net = write_file("refused.json", R"({
        "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 9, "coordinate_source": 0 } } },
        "output": "g" })");
    host::LoadOptions load;
    load.search_path = {VEK_PLUGIN_DIR};
    const auto network = host::Network::load_file(net.string(), load);
    // A 300x300 swatch, set directly, makes enough data to pass the 1 KiB limit partway through
    // writing.
    Swatch s;
    s.width = s.height = 300;
    for (const char *name : {"refused.exr", "refused.png"}) {
        SCOPED_TRACE(name);
        const fs::path out = scratch() / name;
        fs::remove(out);
        {
            // The limit holds only inside this block, so the existence checks and later cases run
            // without it.
            const testing::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.ok());
            // Default output options and no progress line. The refused write must come out of the
            // render call as an ImageError.
            EXPECT_THROW(render_network_to_file(*network, s, 2, out.string(), {}, false), image::ImageError);
        }
        EXPECT_FALSE(fs::exists(out));
        // Neither the output nor its ".partial" file may be left once the write has failed.
        EXPECT_FALSE(fs::exists(out.string() + ".partial"));
    }
}

TEST(SwatchTool, ACommandThatDoesNotExistIsRefused) {
    // An unknown subcommand, one letter off, gives exit code 1 and a message naming what was
    // typed.
    const ToolRun r = run_vek("swatches net.json");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("swatches"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vek::render

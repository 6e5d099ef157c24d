// `vek gallery` and `vek` alone: the command writes every picture its page
// shows, refuses an oblong size, and with some plug-ins only shows what they
// render alone.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tool_run.h"

namespace vek::cli {
namespace {

namespace fs = std::filesystem;

using vek::testing::ToolRun;

// Creates on demand the folder under the build tree that every run of this file uses as its
// working directory.
fs::path scratch() {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "gallery_command_test";
    fs::create_directories(dir);
    return dir;
}

ToolRun run_vek(const std::string &args) {
    return vek::testing::run_tool(fs::path(VEK_BINARY_DIR) / "bin" / "vek", scratch(), args);
}

// Tells whether a plug-in's .so is in the build's plug-in folder, so checks that need it can be
// narrowed or skipped.
bool built(const std::string &shader) { return fs::exists(fs::path(VEK_PLUGIN_DIR) / (shader + ".so")); }

TEST(GalleryCommand, NoArgumentsRendersTheGallery) {
    // The main job: no arguments at all; the gallery lands in the build folder.
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "gallery";
    // Removing the old gallery first makes sure the page checked below was written by this run.
    fs::remove_all(dir);
    const ToolRun r = run_vek("");
    ASSERT_EQ(r.code, 0) << r.out;
    // The command must print where the page went, with its full path.
    EXPECT_NE(r.out.find((dir / "index.html").string()), std::string::npos) << "says where: " << r.out;
    std::ifstream page(dir / "index.html");
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    // Every picture the page shows is there; with all plug-ins built, every section is.
    std::size_t shown = 0;
    // Walks every <img src=" on the page. The 10 skipped characters are exactly the length of <img
    // src=", and each search resumes one past the last match.
    for (std::size_t at = html.find("<img src=\""); at != std::string::npos; at = html.find("<img src=\"", at + 1)) {
        const std::size_t start = at + 10;
        // The file name runs up to the closing quote and is relative to the gallery folder.
        const std::string file = html.substr(start, html.find('"', start) - start);
        EXPECT_TRUE(fs::exists(dir / file)) << file;
        ++shown;
    }
    EXPECT_GT(shown, 0u);
    // Only with all four plug-ins built does the page promise no not-found note and a picture for
    // every section listed.
    if (built("Vek_Grid_MultiOut") && built("Vek_Mixer") && built("Vek_Distance") && built("Vek_Replace_Alpha")) {
        EXPECT_EQ(html.find("not found"), std::string::npos);
        for (const char *file : {"grid_distorted_bricks_3d.png", "mix_hsv_overlay.png", "distance_full.png",
                                 "alpha_opacity.opacity.png", "network_all.png", "geometry_grid_weave.png",
                                 "geometry_mix_hsv_overlay.png", "geometry_distance_world.png",
                                 "geometry_opacity_30.png", "baked_map.png", "baked_render.png"})
            EXPECT_NE(html.find(file), std::string::npos) << file;
    }
}

TEST(GalleryCommand, GallerySizeMustBeSquare) {
    const fs::path dir = scratch() / "gallery_oblong";
    fs::remove_all(dir);
    // 8x9 is oblong. The path is quoted so that a build folder with spaces still passes as one
    // argument.
    const ToolRun r = run_vek("gallery --size 8x9 -o '" + dir.string() + "'");
    EXPECT_EQ(r.code, 1);
    // The whole output is compared, so the refusal must be this one line and nothing else.
    EXPECT_EQ(r.out, "vek gallery: --size for the gallery must be NxN\n");
    // The size is refused before render_gallery is called, so no page is written.
    EXPECT_FALSE(fs::exists(dir / "index.html"));
}

// A folder with only some of the plug-ins: the gallery shows what they render
// alone, and names the plug-ins it lacks.
TEST(GalleryCommand, GalleryOfSomePluginsShowsTheirPartAndNamesTheRest) {
    // Without the distance plug-in, the folder below could not be filled.
    if (!built("Vek_Distance")) GTEST_SKIP() << "distance plug-in not built";
    const fs::path plugins = scratch() / "only_distance", dir = scratch() / "gallery_some";
    fs::remove_all(plugins);
    fs::remove_all(dir);
    fs::create_directories(plugins);
    // Both of the plug-in's files are copied, the .so and the .mi next to it, into a folder that
    // holds nothing else.
    for (const char *file : {"Vek_Distance.so", "Vek_Distance.mi"})
        fs::copy_file(fs::path(VEK_PLUGIN_DIR) / file, plugins / file);
    const ToolRun r =
        run_vek("gallery --plugins '" + plugins.string() + "' -o '" + dir.string() + "' --size 8x8 --samples 1");
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream page(dir / "index.html");
    const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    std::vector<std::string> shown;
    for (std::size_t at = html.find("<img src=\""); at != std::string::npos; at = html.find("<img src=\"", at + 1)) {
        const std::size_t start = at + 10;
        shown.push_back(html.substr(start, html.find('"', start) - start));
        EXPECT_TRUE(fs::exists(dir / shown.back())) << shown.back();
    }
    // The exact list in page order: only the distance pictures and their geometry scenes, nothing
    // else.
    EXPECT_EQ(shown, (std::vector<std::string>{"distance_full.png", "distance_full_inverted.png", "distance_abs_x.png",
                                               "distance_signed_y.png", "distance_reference_frame.png",
                                               "geometry_distance_world.png", "geometry_distance_height.png",
                                               "geometry_distance_object_frame.png"}));
    // The missing plug-ins are named on one line, in this order, right before the next tag.
    EXPECT_NE(html.find("Not shown, plug-ins not found:</strong> Vek_Grid_MultiOut Vek_Mixer Vek_Replace_Alpha<"),
              std::string::npos)
        << html;
    // The grid section's heading is left out entirely, not just shown empty.
    EXPECT_EQ(html.find("<h2>Grid patterns"), std::string::npos);
}

}  // namespace
}  // namespace vek::cli

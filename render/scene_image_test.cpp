// Image cases on geometry: every folder tests/scene_images/<case>/ holds a
// scene.json and its reference.exr, rendered at 64 x 48 with 2 x 2 samples and
// compared channel by channel (every channel: lit, raw outputs, Z, N, P, id)
// within the swatch cases' tolerance, which absorbs another mathematics
// library or another set of the ray caster's processor kernels moving a few
// edges. A failing case leaves actual.exr in <build>/scene_image_diffs/<case>/.
//
// VEK_UPDATE_IMAGES=1 writes every case's reference.exr into the source tree
// instead of comparing.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "image/compare.h"
#include "render/film.h"

namespace vek::render {
namespace {

namespace fs = std::filesystem;

const fs::path cases_dir = fs::path(VEK_SOURCE_DIR) / "tests" / "scene_images";

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(cases_dir, ec))
        if (fs::exists(entry.path() / "scene.json")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SceneImage : public ::testing::TestWithParam<std::string> {};

TEST_P(SceneImage, MatchesItsReference) {
    const fs::path dir = cases_dir / GetParam();
    const scene::Scene scene = scene::read_scene((dir / "scene.json").string(), {{VEK_PLUGIN_DIR}});
    Settings settings;
    settings.width = 64;
    settings.height = 48;
    settings.samples = 2;
    const image::Image actual = render_scene(scene, settings);
    const fs::path reference = dir / "reference.exr";
    const char *update = std::getenv("VEK_UPDATE_IMAGES");
    if (update && *update && std::string(update) != "0") {
        image::write_exr(reference.string(), actual);
        GTEST_SKIP() << "wrote " << reference;
    }
    ASSERT_TRUE(fs::exists(reference)) << reference << " is missing: run with VEK_UPDATE_IMAGES=1";
    const image::Tolerance tolerance;
    // An EXR keeps its channels sorted by name: compare in the reference's order.
    const image::Image expected = image::read_exr(reference.string());
    std::vector<std::string> ours = actual.channels, theirs = expected.channels;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    ASSERT_EQ(ours, theirs);
    const image::Comparison c = image::compare(expected, image::select_channels(actual, expected.channels), tolerance);
    if (!c.passed(tolerance)) {
        const fs::path out = fs::path(VEK_BINARY_DIR) / "scene_image_diffs" / GetParam();
        fs::create_directories(out);
        image::write_exr((out / "actual.exr").string(), actual);
    }
    EXPECT_TRUE(c.same_shape) << c.shape_problem;
    EXPECT_LE(c.failing, tolerance.budget) << c.failing << " pixels differ, the worst by " << c.worst;
}

INSTANTIATE_TEST_SUITE_P(Cases, SceneImage, ::testing::ValuesIn(case_names()),
                         [](const auto &info) { return info.param; });

}  // namespace
}  // namespace vek::render

// The gallery: on geometry every picture shows the shader ball wearing its
// own look, the distance picture measures each surface's own distance from the
// ball, and the see-through pane lets what lies behind it show.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shaders/distance/remap.h"
#include "tools/gallery/gallery.h"

namespace vek::gallery {
namespace {

namespace fs = std::filesystem;

bool built(const std::string &shader) { return fs::exists(fs::path(VEK_PLUGIN_DIR) / (shader + ".so")); }

bool all_built(const GalleryItem &item) {
    for (const std::string &s : item.shaders)
        if (!built(s)) return false;
    return true;
}

// Small and one sample per pixel, so each pixel's channels are those of one
// surface, the one its id names.
GalleryOptions small_options() {
    GalleryOptions o;
    o.search_path = {VEK_PLUGIN_DIR};
    o.geometry_width = 64;
    o.geometry_height = 48;
    o.samples = 1;
    return o;
}

const GalleryItem &geometry_item(const std::string &stem) {
    static const std::vector<GalleryItem> items = geometry_items();
    for (const GalleryItem &item : items)
        if (item.stem == stem) return item;
    throw std::runtime_error("no geometry item " + stem);
}

int id_at(const image::Image &image, int x, int y) { return static_cast<int>(image.at(x, y)[image.find("id")]); }

constexpr int tag(BallInstance i) { return static_cast<int>(i); }

TEST(GalleryOnGeometry, EveryPictureShowsTheBallWearingItsOwnLook) {
    const GalleryOptions options = small_options();
    std::map<std::vector<float>, std::string> pictures;  // the lit red of each picture, to find two alike
    for (const GalleryItem &item : geometry_items()) {
        SCOPED_TRACE(item.stem);
        if (!all_built(item)) continue;
        const image::Image image = render_geometry_item(item, options);
        // The raw output of the look's first channel, right after R, G, B, A.
        const int look = 4;
        std::set<int> seen;
        std::vector<float> on_objects, red;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const int id = id_at(image, x, y);
                seen.insert(id);
                red.push_back(image.at(x, y)[0]);
                if (id == tag(BallInstance::ball) || id == tag(BallInstance::crate) || id == tag(BallInstance::ring))
                    on_objects.push_back(image.at(x, y)[look]);
            }
        // A pane, where there is one, stands in front of the ball and the crate.
        std::vector<BallInstance> shown = {BallInstance::ring, BallInstance::floor};
        if (item.scene["instances"].contains("pane")) shown.push_back(BallInstance::pane);
        else shown.insert(shown.end(), {BallInstance::ball, BallInstance::crate});
        for (BallInstance i : shown) EXPECT_TRUE(seen.count(tag(i))) << "instance " << tag(i) << " not in the picture";
        ASSERT_FALSE(on_objects.empty());
        const auto [low, high] = std::minmax_element(on_objects.begin(), on_objects.end());
        EXPECT_LT(*low, *high) << "the look is one flat colour on the objects";
        const auto [at, fresh] = pictures.emplace(red, item.stem);
        EXPECT_TRUE(fresh) << "the same picture as " << at->second;
    }
}

TEST(GalleryOnGeometry, DistanceIsEachSurfacesOwnFromTheBall) {
    const GalleryItem &item = geometry_item("geometry_distance_world");
    if (!all_built(item)) GTEST_SKIP() << "distance plug-in not built";
    const image::Image image = render_geometry_item(item, small_options());
    // The ball of radius 0.6 stands at (-1.35, 0.6, 0); the picture ramps from its surface to 3 away.
    const distance::RemapSettings remap{0.6f, 3.0f, 0.5f, 0.5f, false};
    const int value = image.find("shader.value"), px = image.find("P.X");
    ASSERT_GE(value, 0);
    std::map<int, std::pair<float, float>> range;  // per instance, the lowest and highest value
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const int id = id_at(image, x, y);
            if (id == 0) continue;
            const float *p = image.at(x, y);
            const float dx = p[px] - -1.35f, dy = p[px + 1] - 0.6f, dz = p[px + 2];
            const float expected = distance::remapped(std::sqrt((dx * dx + dy * dy) + dz * dz), remap);
            EXPECT_NEAR(p[value], expected, 1e-5f) << "pixel " << x << ", " << y << " on instance " << id;
            auto [at, fresh] = range.emplace(id, std::make_pair(p[value], p[value]));
            at->second.first = std::min(at->second.first, p[value]);
            at->second.second = std::max(at->second.second, p[value]);
        }
    // The ball's own surface is at the ramp's start; the box and the ring stand apart from it.
    EXPECT_LT(range[tag(BallInstance::ball)].second, 1e-3f);
    EXPECT_GT(range[tag(BallInstance::crate)].first, 0.05f);
    EXPECT_GT(range[tag(BallInstance::ring)].first, range[tag(BallInstance::crate)].first);
}

TEST(GalleryOnGeometry, ThePaneLetsWhatLiesBehindShow) {
    const GalleryItem &item = geometry_item("geometry_opacity_30");
    if (!all_built(item)) GTEST_SKIP() << "plug-ins not built";
    GalleryItem opaque = item;
    opaque.scene["materials"]["pane"]["nodes"]["alpha"]["params"]["set_opacity"] = false;
    const GalleryOptions options = small_options();
    const image::Image see_through = render_geometry_item(item, options), solid = render_geometry_item(opaque, options);
    int pane = 0;
    double difference = 0;
    for (int y = 0; y < see_through.height; ++y)
        for (int x = 0; x < see_through.width; ++x) {
            if (id_at(see_through, x, y) != tag(BallInstance::pane)) continue;
            ++pane;
            for (int c = 0; c < 3; ++c) difference += std::fabs(see_through.at(x, y)[c] - solid.at(x, y)[c]);
        }
    ASSERT_GT(pane, 0) << "the pane is not in the picture";
    // 70% of every pane pixel is what lies behind it: far from the pane's own colour on average.
    EXPECT_GT(difference / (3 * pane), 0.05);
}

}  // namespace
}  // namespace vek::gallery

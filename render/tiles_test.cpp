// The swatch renderer's tile loop without the host: the same bits whatever
// the thread count, its bounds, and the sample grid.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "image/image.h"
#include "render/tiles.h"

namespace vek::render {
namespace {

using image::Image;

// A shading context whose result depends on the point in a way that is
// sensitive to every bit of it.
struct PointHash {
    void shade(const SamplePoint &p, float *out) {
        out[0] = std::sin(p.point.x * 37.0f) * std::cos(p.point.y * 11.0f);
        out[1] = p.uvw.x;
        out[2] = p.uvw.y;
    }
};

TEST(SwatchRender, SameBitsWhateverTheThreadCount) {
    Swatch s;
    s.width = 67;  // not a multiple of the tile size
    s.height = 45;
    s.x0 = -2.0;
    s.x1 = 3.0;
    for (int samples : {1, 3}) {
        s.samples = samples;
        const std::function<PointHash()> make = [] { return PointHash{}; };
        const Image one = render_image<PointHash>(s, {"a", "u", "v"}, 1, make);
        const Image two = render_image<PointHash>(s, {"a", "u", "v"}, 2, make);
        ASSERT_EQ(one.pixels.size(), two.pixels.size());
        EXPECT_EQ(0, std::memcmp(one.pixels.data(), two.pixels.data(), one.pixels.size() * sizeof(float)))
            << samples << " samples";
    }
}

// A swatch out of bounds is refused before anything is allocated for it
// (INT_MAX a side would also overflow the tile count).
TEST(SwatchRender, RefusesSizesAndSampleCountsOutOfBounds) {
    const std::function<PointHash()> make = [] { return PointHash{}; };
    struct Case { int width, height, samples; } cases[] = {
        {max_swatch_side + 1, 1, 1}, {1, std::numeric_limits<int>::max(), 1}, {0, 8, 1},
        {8, 8, max_samples_per_axis + 1}, {8, 8, 0},
    };
    for (const Case &c : cases) {
        Swatch s;
        s.width = c.width;
        s.height = c.height;
        s.samples = c.samples;
        EXPECT_THROW(render_image<PointHash>(s, {"a", "u", "v"}, 1, make), std::invalid_argument)
            << c.width << " x " << c.height << ", " << c.samples;
    }
}

// Writes only its first channel.
struct FirstChannelOnly {
    void shade(const SamplePoint &, float *out) { out[0] = 0.5f; }
};

// Large images reuse the memory of earlier ones: a channel the shading leaves
// alone must read 0 even where the last image had values.
TEST(SwatchRender, UnwrittenChannelsAreZeroInReusedMemory) {
    Swatch s;
    s.width = s.height = 1024;  // large enough for its buffer to be kept and reused
    const std::function<PointHash()> fill = [] { return PointHash{}; };
    const std::function<FirstChannelOnly()> first = [] { return FirstChannelOnly{}; };
    for (int round = 0; round < 2; ++round) {
        (void)render_image<PointHash>(s, {"a", "u", "v"}, 2, fill);
        const Image img = render_image<FirstChannelOnly>(s, {"a", "b", "c"}, 2, first);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < img.pixels.size(); ++i) wrong += img.pixels[i] != (i % 3 == 0 ? 0.5f : 0.0f);
        EXPECT_EQ(0u, wrong) << "round " << round;
    }
}

TEST(SwatchRender, PixelCentresAndSubSampleGrid) {
    Swatch s;
    s.width = 4;
    s.height = 2;
    s.x0 = 10.0;
    s.x1 = 18.0;
    s.y0 = -1.0;
    s.y1 = 1.0;
    // Pixel (0, 0) is the top-left corner: u at its centre, v near the top.
    const SamplePoint p = sample_point(s, 0, 0, 0, 0);
    EXPECT_EQ(p.uvw.x, 0.125f);
    EXPECT_EQ(p.uvw.y, 0.75f);
    EXPECT_EQ(p.point.x, 11.0f);
    EXPECT_EQ(p.point.y, 0.5f);
    EXPECT_EQ(p.point.z, 0.0f);
    // Two by two sub-samples average back to the centre for a linear shader.
    s.samples = 2;
    const std::function<PointHash()> make = [] { return PointHash{}; };
    const Image img = render_image<PointHash>(s, {"a", "u", "v"}, 1, make);
    EXPECT_FLOAT_EQ(img.at(3, 1)[1], 0.875f);
    EXPECT_FLOAT_EQ(img.at(3, 1)[2], 0.25f);
    EXPECT_EQ(sample_point(s, 0, 0, 0, 0).uvw.x, 0.0625f);
    EXPECT_EQ(sample_point(s, 0, 0, 1, 1).uvw.y, 0.625f);
}

}  // namespace
}  // namespace vek::render

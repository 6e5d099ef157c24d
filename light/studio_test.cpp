// The studio: the documented backdrop and boxes where the documentation puts
// them, and the same bits wherever it is built.
#include "light/studio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vek::light {
namespace {

constexpr double pi = 3.14159265358979323846;

// The direction at an azimuth (from -z towards +x) and an elevation, in degrees.
LightVec at(double azimuth, double elevation) {
    const double a = azimuth * pi / 180, e = elevation * pi / 180;
    return {float(std::cos(e) * std::sin(a)), float(std::sin(e)), float(-std::cos(e) * std::cos(a))};
}

TEST(Studio, HasItsBoxesAndBackdropWhereDocumented) {
    const Environment studio = studio_environment();
    struct Case {
        const char *what;
        double azimuth, elevation;
        LightVec radiance;
    } cases[] = {
        {"key", -135, 35, {8.0f, 7.76f, 7.36f}},
        {"fill", 120, 10, {1.38f, 1.44f, 1.5f}},
        {"rim", 20, 40, {6, 6, 6}},
        {"floor", 0, -90, {0.12f, 0.12f, 0.12f}},
        {"floor in front", 180, -30, {0.12f, 0.12f, 0.12f}},
        {"zenith", 0, 90, {0.55f, 0.57f, 0.6f}},
        {"horizon behind, left", -60, 0.5, {0.75f, 0.75f, 0.75f}},
        {"sky past the key's left edge", -135 - 35, 35, {0.6353f, 0.6468f, 0.664f}},
    };
    for (const auto &c : cases) {
        const LightVec seen = studio.radiance(at(c.azimuth, c.elevation));
        // Pixels are 0.7 degrees apart: near the horizon a lookup blends a little.
        EXPECT_NEAR(seen.x, c.radiance.x, 0.02f * c.radiance.x) << c.what;
        EXPECT_NEAR(seen.y, c.radiance.y, 0.02f * c.radiance.y) << c.what;
        EXPECT_NEAR(seen.z, c.radiance.z, 0.02f * c.radiance.z) << c.what;
    }
    // Turned and scaled like any environment: the key turned 90 degrees.
    const LightVec turned = studio_environment(90, 0.5f).radiance(at(-135 - 90, 35));
    EXPECT_NEAR(turned.x, 4.0f, 0.08f);
}

// The image's bits, folded (FNV-1a over the floats' bit patterns): built with
// only correctly rounded arithmetic, it must be the same with any compiler,
// library or processor; a change here means the studio looks different.
TEST(Studio, HasTheSameBitsEverywhere) {
    const LatLongImage image = studio_image();
    ASSERT_EQ(image.width, studio_width);
    ASSERT_EQ(image.height, studio_height);
    std::uint64_t hash = 14695981039346656037ull;
    for (float f : image.rgb) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    EXPECT_EQ(hash, 0x1c8fa822c95db924ull) << std::hex << hash;
}

}  // namespace
}  // namespace vek::light

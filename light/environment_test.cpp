// The environment: its mapping, its lookup, its file's faults, and importance
// sampling held against a quadrature of the map and against uniform sampling.
#include "light/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include "light/estimate_test_support.h"

namespace vek::light {
namespace {

namespace fs = std::filesystem;
using testing::Estimate;
using testing::Uniform;

constexpr double pi = 3.14159265358979323846;

LatLongImage filled(int w, int h, float value) {
    LatLongImage image;
    image.width = w, image.height = h;
    image.rgb.assign(std::size_t(w) * h * 3, value);
    return image;
}

void set_pixel(LatLongImage &image, int x, int y, LightVec rgb) {
    float *p = &image.rgb[(std::size_t(y) * image.width + x) * 3];
    p[0] = rgb.x, p[1] = rgb.y, p[2] = rgb.z;
}

// Compares component by component, so a failure names the component and what was being checked.
void expect_near(LightVec a, LightVec b, float tolerance, const std::string &what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Each case pins a point of the header's mapping in both directions. At the poles u is undefined,
// so only v is compared on the way back.
TEST(EnvironmentMapping, PlacesTheImageAsDocumented) {
    struct Case {
        double u, v;
        LightVec direction;
    } cases[] = {
        {0.5, 0.5, {0, 0, -1}}, {0.75, 0.5, {1, 0, 0}}, {0.0, 0.5, {0, 0, 1}},
        {0.25, 0.5, {-1, 0, 0}}, {0.3, 0.0, {0, 1, 0}}, {0.3, 1.0, {0, -1, 0}},
    };
    for (const Case &c : cases) {
        expect_near(direction_of_uv(c.u, c.v), c.direction, 1e-6f, "u " + std::to_string(c.u));
        double u, v;
        uv_of_direction(c.direction, u, v);
        EXPECT_NEAR(v, c.v, 1e-9);
        if (c.v > 0 && c.v < 1) EXPECT_NEAR(u, c.u, 1e-9);
    }
    // Round trips away from the seam and the poles, where u is unique.
    for (double u : {0.01, 0.2, 0.49, 0.77, 0.99}) {
        double back_u, back_v;
        uv_of_direction(direction_of_uv(u, 0.3), back_u, back_v);
        EXPECT_NEAR(back_u, u, 1e-6);
        EXPECT_NEAR(back_v, 0.3, 1e-6);
    }
}

TEST(Environment, LooksUpBilinearlyTurnedAndScaled) {
    // 8 x 4: one red pixel in the column of +x (u = 3/4) on the row just above
    // the horizon.
    LatLongImage image = filled(8, 4, 0);
    set_pixel(image, 6, 1, {1, 0, 0});
    set_pixel(image, 7, 1, {0, 0, 1});
    // at_red is the centre of pixel 6 on row 1. between is u = 7/8, halfway from pixel 6's centre
    // to pixel 7's, so it is half red and half blue.
    const LightVec at_red = direction_of_uv(6.5 / 8, 1.5 / 4), between = direction_of_uv(7.0 / 8, 1.5 / 4);
    const Environment plain(image, 0, 2, "test");
    expect_near(plain.radiance(at_red), {2, 0, 0}, 1e-5f, "a pixel's centre");
    // Half of (1, 0, 0) plus half of (0, 0, 1), times intensity 2, gives (1, 0, 1).
    expect_near(plain.radiance(between), {1, 0, 1}, 1e-5f, "halfway between two centres");
    // Turned 90 degrees: what lay along +x now lies along -z.
    const Environment turned(image, 90, 1, "test");
    // The 90-degree to_world takes (x, y, z) to (z, y, -x), which is where the turned map's red
    // now lies.
    const LightVec red_turned = {at_red.z, at_red.y, -at_red.x};
    expect_near(turned.radiance(red_turned), {1, 0, 0}, 1e-5f, "turned");
    expect_near(turned.radiance(at_red), {0, 0, 0}, 1e-5f, "turned away");
    // The seam at u = 0 wraps: between the last and the first column.
    LatLongImage seam = filled(8, 4, 0);
    // u = 0 gives x = -0.5, halfway between column 7 (black) and column 0 (4), hence 2. v = 2.5/4
    // lands on the centre of row 2.
    set_pixel(seam, 0, 2, {4, 4, 4});
    expect_near(Environment(seam, 0, 1, "test").radiance(direction_of_uv(0.0, 2.5 / 4)), {2, 2, 2}, 1e-5f, "seam");
}

TEST(Environment, RefusesSettingsOutOfRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(Environment(filled(4, 2, 1), 0, -1, "x"), EnvironmentError);
    EXPECT_THROW(Environment(filled(4, 2, 1), 0, nan, "x"), EnvironmentError);
    EXPECT_THROW(Environment(filled(4, 2, 1), nan, 1, "x"), EnvironmentError);
    // A 0 x 0 image fails the size check before any weights are built.
    EXPECT_THROW(Environment(filled(0, 0, 1), 0, 1, "x"), EnvironmentError);
    LatLongImage negative = filled(4, 2, 1);
    set_pixel(negative, 1, 1, {0, -1, 0});
    EXPECT_THROW(Environment(negative, 0, 1, "x"), EnvironmentError);
}

// A sky of 0.2 with a small sun three pixels wide of 2 x 10^4, the map's
// light mostly in the sun.
LatLongImage sun_map() {
    // The sun covers rows 9 to 11 and columns 20 to 22, above the horizon, which is at row 16 of
    // 32.
    LatLongImage image = filled(64, 32, 0.2f);
    for (int y = 9; y < 12; ++y)
        for (int x = 20; x < 23; ++x) set_pixel(image, x, y, {2e4f, 1.8e4f, 1.5e4f});
    return image;
}

// The integral of the luminance over the sphere by a fine midpoint rule.
double luminance_integral(const Environment &env) {
    // sin(pi v) (pi / nv) (2 pi / nu) is each cell's solid angle, sin(theta) dtheta dphi. The 1024
    // x 512 grid puts 16 x 16 samples in each pixel.
    const int nu = 1024, nv = 512;
    double sum = 0;
    for (int j = 0; j < nv; ++j) {
        const double v = (j + 0.5) / nv;
        for (int i = 0; i < nu; ++i)
            sum += luminance(env.radiance(direction_of_uv((i + 0.5) / nu, v))) * std::sin(pi * v);
    }
    return sum * (pi / nv) * (2 * pi / nu);
}

TEST(EnvironmentSampling, DensityIntegratesToOneAndMatchesEachSample) {
    // The 37-degree turn sends every lookup through both rotations, so a mismatch between to_image
    // and to_world would show.
    const Environment env(sun_map(), 37, 1.5f, "sun");
    // The density over a grid finer than the pixels, as a sum of pdf d omega.
    const int nu = 256, nv = 128;
    double total = 0;
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double v = (j + 0.5) / nv;
            total += env.pdf(direction_of_uv((i + 0.5) / nu, v)) * std::sin(pi * v) * (pi / nv) * (2 * pi / nu);
        }
    EXPECT_NEAR(total, 1.0, 1e-4);
    Uniform uniform(7);
    for (int k = 0; k < 2000; ++k) {
        const EnvironmentSample s = env.sample(uniform(), uniform());
        ASSERT_GT(s.pdf, 0);
        ASSERT_NEAR(length(s.direction), 1, 1e-5);
        // The tolerance is relative, because a draw in the sun has a density many times that of
        // one in the sky.
        ASSERT_NEAR(env.pdf(s.direction), s.pdf, 1e-3 * s.pdf) << "draw " << k;
        const LightVec seen = env.radiance(s.direction);
        ASSERT_EQ(seen.x, s.radiance.x);
        ASSERT_EQ(seen.z, s.radiance.z);
    }
}

// Importance sampling finds the same light as a quadrature and as uniform
// sampling of the sphere, with far less variance than the latter.
TEST(EnvironmentSampling, BeatsUniformSamplingOnASmallSun) {
    const Environment env(sun_map(), 20, 1, "sun");
    const double exact = luminance_integral(env);
    Uniform uniform(11);
    Estimate importance, plain;
    for (int k = 0; k < 4000; ++k) {
        const EnvironmentSample s = env.sample(uniform(), uniform());
        // luminance / pdf is an unbiased estimate of the integral. Where the pdf follows the
        // luminance, that ratio varies little from draw to draw.
        importance.add(s.pdf > 0 ? luminance(s.radiance) / s.pdf : 0.0);
    }
    for (int k = 0; k < 40000; ++k) {
        const float u1 = uniform(), u2 = uniform();
        // A uniform direction has density 1 / (4 pi), so luminance times four_pi estimates the
        // same integral.
        plain.add(luminance(env.radiance(testing::uniform_sphere(u1, u2))) * testing::four_pi);
    }
    EXPECT_NEAR(importance.mean(), exact, testing::standard_errors_allowed * importance.standard_error());
    // The importance estimate's standard error must be under one percent of the quadrature.
    EXPECT_LT(importance.standard_error(), 0.01 * exact);
    EXPECT_NEAR(importance.mean(), plain.mean(),
                testing::standard_errors_allowed * std::hypot(importance.standard_error(), plain.standard_error()));
    // The variance must fall by more than a factor of 100 on the same map.
    EXPECT_LT(importance.variance() * 100, plain.variance()) << "importance " << importance.variance()
                                                              << ", uniform " << plain.variance();
}

TEST(EnvironmentSampling, ABlackMapDrawsNothing) {
    // All-zero pixels make integral() 0, so both sample() and pdf() give 0.
    const Environment env(filled(8, 4, 0), 0, 1, "black");
    EXPECT_TRUE(env.black());
    EXPECT_EQ(env.sample(0.3f, 0.6f).pdf, 0);
    EXPECT_EQ(env.pdf({0, 1, 0}), 0);
}

// Files in a folder of the test's own, removed at the end.
class EnvironmentFile : public ::testing::Test {
protected:
    // The process id and the test's name keep apart the folders of runs made in parallel.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vek_light_env_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // TearDown runs after the test body even when an assertion fails, so the folder is always
    // removed.
    void TearDown() override { fs::remove_all(dir_); }

    // An EXR of float channels, named from `channels`, row 0 at the top.
    std::string write(const std::string &name, int w, int h, const std::vector<float> &rgb,
                      const std::string &channels = "RGB") {
        // Header(w, h) sets a w x h data window starting at (0, 0).
        const std::string path = (dir_ / name).string();
        Imf::Header header(w, h);
        for (char c : channels) header.channels().insert(std::string(1, c), Imf::Channel(Imf::FLOAT));
        Imf::OutputFile file(path.c_str(), header);
        Imf::FrameBuffer frame;
        // The strides are three floats whatever channels holds, so rgb is always read as
        // interleaved RGB; with "RG" the B values are left out of the file.
        const std::size_t xs = 3 * sizeof(float), ys = xs * std::size_t(w);
        for (std::size_t c = 0; c < channels.size(); ++c)
            frame.insert(std::string(1, channels[c]),
                         Imf::Slice(Imf::FLOAT, (char *)(rgb.data() + c), xs, ys));
        file.setFrameBuffer(frame);
        // writePixels(h) writes all h scan lines in one call.
        file.writePixels(h);
        return path;
    }

    // Returns the message, or a marker that matches no expected fault, so a missing throw fails
    // visibly.
    std::string error_of(const std::string &path) {
        try {
            read_environment_exr(path);
        } catch (const EnvironmentError &e) {
            return e.what();
        }
        return "(no error)";
    }

    fs::path dir_;
};

TEST_F(EnvironmentFile, ReadsRowsFromTheTop) {
    std::vector<float> rgb(4 * 2 * 3, 0.5f);
    // A single distinct value at index 0 shows that row 0 of the file lands at the top of rgb, not
    // flipped.
    rgb[0] = 3;  // top-left R
    const LatLongImage image = read_environment_exr(write("sky.exr", 4, 2, rgb));
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.rgb, rgb);
}

TEST_F(EnvironmentFile, FaultsNameTheFileAndWhatIsWrong) {
    std::vector<float> good(4 * 2 * 3, 0.5f);
    std::vector<float> nan_pixel = good, negative = good;
    // Index 3 * 5 + 1 is G of pixel 5, which is (1, 1) at width 4.
    nan_pixel[3 * 5 + 1] = std::numeric_limits<float>::quiet_NaN();
    // Index 3 * 2 + 2 is B of pixel 2, which is (2, 0).
    negative[3 * 2 + 2] = -0.25f;
    const std::string garbage = (dir_ / "garbage.exr").string();
    // This file holds text, not EXR, so OpenEXR's exception is reported as "not a readable EXR
    // file".
    std::ofstream(garbage) << "not an image at all";
    struct Case {
        std::string path, expected;
    } cases[] = {
        {(dir_ / "missing.exr").string(), "no such file"},
        {garbage, "not a readable EXR file"},
        {write("nan.exr", 4, 2, nan_pixel), "pixel (1, 1) has G = nan, not a finite number"},
        {write("negative.exr", 4, 2, negative), "pixel (2, 0) has B = -0.25, below 0"},
        {write("no_blue.exr", 4, 2, good, "RG"), "has no channel B"},
        {write("wide.exr", max_environment_side + 1, 1, std::vector<float>((max_environment_side + 1) * 3, 1.0f)),
         "1 to 16384 pixels on each side"},
    };
    // The wide file is one pixel over max_environment_side, so it trips the side bound even though
    // its pixel count is small.
    for (const Case &c : cases) {
        const std::string message = error_of(c.path);
        // rfind from position 0 can only find the prefix at the start, so the message must begin
        // with the quoted path and a colon.
        EXPECT_EQ(message.rfind("\"" + c.path + "\": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace vek::light

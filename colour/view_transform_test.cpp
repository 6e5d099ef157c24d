// The views of the shipped configuration against the project's own sRGB
// encoding and the filmic curve's promises; configurations chosen by path and
// by $OCIO; the faults a user can make.
#include "colour/view_transform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tools/swatch/srgb8.h"

namespace vek::colour {
namespace {

namespace fs = std::filesystem;

std::uint8_t code8(const ViewTransform &v, float value) {
    const float rgba[4] = {value, value, value, 1};
    std::uint8_t codes[4];
    v.apply(rgba, 1, codes);
    return codes[0];
}

std::uint16_t code16(const ViewTransform &v, float value) {
    const float rgba[4] = {value, value, value, 1};
    std::uint16_t codes[4];
    v.apply(rgba, 1, codes);
    return codes[0];
}

// Every value where the project's 8-bit sRGB encoding steps up, the float
// just below it, and a sweep across 0..1 and beyond, in one row.
std::vector<float> srgb_probe_values() {
    std::vector<float> values = {0.0f, -1.0f, 1.0f, 7.5f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()};
    for (int k = 1; k <= 255; ++k) {
        const float step = swatch::srgb8_steps::steps.step[k];
        values.push_back(step);
        values.push_back(std::nextafter(step, 0.0f));
    }
    for (int i = 0; i <= 100000; ++i) values.push_back(float(i) / 100000 * 1.1f);
    return values;
}

// Within one code of the project's encoding, and different only right at the
// values where a code steps up: there OpenColorIO's curve, worked out in float
// with the curve's continuous constants (a slope of 12.923 near black where the
// IEC constants say 12.92), may fall on the other side of the step. Of two
// million evenly spread values 23 differ, none further than 0.024% from a step.
TEST(ColourViews, StandardIsThePngSrgbEncodingWithinOneCode) {
    const ViewTransform standard(shipped_config_path(), "Standard");
    const std::vector<float> values = srgb_probe_values();
    std::vector<float> rgba;
    for (float v : values) rgba.insert(rgba.end(), {v, v, v, 0.5f});
    std::vector<std::uint8_t> codes(rgba.size());
    standard.apply(rgba.data(), values.size(), codes.data());
    constexpr double near_a_step = 3e-4;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int expected = swatch::encode_srgb8(values[i]);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(codes[i * 4 + c], codes[i * 4]);
        ASSERT_EQ(codes[i * 4 + 3], swatch::encode_linear8(0.5f)) << "alpha passes as it is";
        if (codes[i * 4] == expected) continue;
        ASSERT_EQ(std::abs(codes[i * 4] - expected), 1) << values[i];
        const float step = swatch::srgb8_steps::steps.step[std::max<int>(codes[i * 4], expected)];
        EXPECT_LT(std::fabs(values[i] - step), near_a_step * step) << values[i] << " is not near a step";
    }
}

TEST(ColourViews, StandardAt16BitsFollowsTheSrgbCurve) {
    const ViewTransform standard(shipped_config_path(), "Standard");
    for (int i = 0; i <= 2000; ++i) {
        const double x = i / 2000.0;
        const double encoded = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
        EXPECT_NEAR(code16(standard, float(x)), encoded * 65535, 1.0) << x;
    }
}

// Filmic: 0 is black, brighter is never darker, and values past 1 keep their
// differences below the top code until the white point (32).
TEST(ColourViews, FilmicCompressesHighlightsMonotonically) {
    const ViewTransform filmic(shipped_config_path(), "Filmic");
    EXPECT_EQ(code8(filmic, 0.0f), 0);
    EXPECT_EQ(code16(filmic, 0.0f), 0);
    EXPECT_EQ(code8(filmic, -3.0f), 0);
    std::uint16_t previous = 0;
    for (double stops = -20; stops <= 10; stops += 1.0 / 64) {
        const std::uint16_t c = code16(filmic, float(std::exp2(stops)));
        ASSERT_GE(c, previous) << "at 2^" << stops;
        previous = c;
    }
    const int one = code8(filmic, 1), four = code8(filmic, 4), sixteen = code8(filmic, 16);
    EXPECT_LT(one, four);
    EXPECT_LT(four, sixteen);
    EXPECT_LT(sixteen, 255);
    EXPECT_EQ(code8(filmic, 64), 255);
    // It darkens 1 against the standard view, which clips it to the top.
    EXPECT_LT(one, 200);
    EXPECT_GT(one, 150);
}

TEST(ColourViews, ShippedConfigHasItsViews) {
    EXPECT_EQ(views_of(shipped_config_path()), (std::vector<std::string>{"Standard", "Filmic", "Raw"}));
    const ViewTransform raw(shipped_config_path(), "Raw");
    EXPECT_EQ(code8(raw, 0.5f), 128);
}

// A folder of the test's own for configurations it writes.
class ColourConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vek_colour_test_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string &name, const std::string &text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << text;
        return path;
    }

    // A studio's configuration in miniature: one display with a view that
    // halves the values.
    std::string halving_config() {
        return write("studio.ocio", R"(ocio_profile_version: 2
search_path: .
roles:
  default: linear
  scene_linear: linear
file_rules:
  - !<Rule> {name: Default, colorspace: default}
displays:
  Monitor:
    - !<View> {name: Half, colorspace: half}
colorspaces:
  - !<ColorSpace>
    name: linear
  - !<ColorSpace>
    name: half
    from_scene_reference: !<MatrixTransform> {matrix: [0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1]}
)");
    }

    std::string error_of(const std::string &path, const std::string &view) {
        try {
            ViewTransform(path, view);
        } catch (const ColourError &e) {
            return e.what();
        }
        return "(no error)";
    }

    fs::path dir_;
};

TEST_F(ColourConfigFile, UsesAConfigGivenByPathOrByOcio) {
    const std::string studio = halving_config();
    const ViewTransform half(choose_config(studio), "Half");
    EXPECT_EQ(half.display(), "Monitor");
    EXPECT_EQ(code8(half, 0.5f), 64);
    EXPECT_EQ(error_of(studio, "Standard").find("OCIO config \"" + studio + "\" has no view \"Standard\""), 0u);

    const char *saved = std::getenv("OCIO");
    const std::string saved_value = saved ? saved : "";
    ::setenv("OCIO", studio.c_str(), 1);
    EXPECT_EQ(choose_config(""), studio);
    EXPECT_EQ(choose_config("named.ocio"), "named.ocio");
    ::setenv("OCIO", "", 1);
    EXPECT_EQ(choose_config(""), shipped_config_path());
    if (saved) ::setenv("OCIO", saved_value.c_str(), 1);
    else ::unsetenv("OCIO");
}

TEST_F(ColourConfigFile, FaultsGiveOneMessageNamingTheFile) {
    std::string broken_lut = halving_config();
    {
        std::ifstream in(broken_lut);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text += R"(  - !<ColorSpace>
    name: looked
    from_scene_reference: !<FileTransform> {src: missing.spi1d}
)";
        text.replace(text.find("    - !<View> {name: Half"), 0, "    - !<View> {name: Look, colorspace: looked}\n");
        broken_lut = write("broken_lut.ocio", text);
    }
    struct Case {
        std::string path, view, expected;
    } cases[] = {
        {shipped_config_path(), "Filmy", "has no view \"Filmy\" on display \"sRGB\"; its views: Standard, Filmic, Raw"},
        {(dir_ / "missing.ocio").string(), "Standard", ": no such file"},
        {write("garbage.ocio", "this: [is not, a config"), "Standard", ": "},
        {broken_lut, "Look", "view \"Look\" cannot be used: "},
    };
    for (const Case &c : cases) {
        const std::string message = error_of(c.path, c.view);
        EXPECT_EQ(message.rfind("OCIO config \"" + c.path + "\"", 0), 0u) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    EXPECT_NE(error_of(broken_lut, "Look").find("; its views: Look, Half"), std::string::npos);
}

}  // namespace
}  // namespace vek::colour

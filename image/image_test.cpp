// The image layer: the image files (EXR bits, PNG bands and encodings, writes
// all or nothing) and the image comparison.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/compare.h"
#include "image/decoded_png.h"
#include "image/image.h"
#include "image/pixel_buffers.h"
#include "image/srgb8.h"
#include "tests/support/file_size_limit.h"

namespace vek::image {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string &name) {
    fs::path dir = fs::path(VEK_BINARY_DIR) / "image_test";
    fs::create_directories(dir);
    return dir / name;
}

std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// However many large images a process makes and drops, the buffers kept for
// reuse stay within their slots: six large images at a time, of other sizes
// each round, each keeps its own memory, round after round.
TEST(PixelBuffers, KeptBuffersStayWithinTheirSlots) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::pair<unsigned char *, std::size_t>> held;
        for (int i = 0; i < 6; ++i) {
            const std::size_t bytes = (8 + 2 * i + round % 3) * mib + 123;
            auto *p = static_cast<unsigned char *>(allocate_pixels(bytes));
            std::memset(p, round * 6 + i + 1, bytes);
            held.emplace_back(p, bytes);
        }
        for (std::size_t i = 0; i < held.size(); ++i) {
            const auto &[p, bytes] = held[i];
            EXPECT_EQ(p[0], round * 6 + i + 1) << "round " << round << " image " << i;
            EXPECT_EQ(p[bytes - 1], round * 6 + i + 1) << "round " << round << " image " << i;
        }
        for (const auto &[p, bytes] : held) free_pixels(p, bytes);
    }
    // A buffer of whole huge pages is kept as just that many: a larger image
    // after it is not handed that buffer, too small for it.
    void *exact = allocate_pixels(30 * mib);
    const auto kept = reinterpret_cast<std::uintptr_t>(exact);
    free_pixels(exact, 30 * mib);
    auto *larger = static_cast<unsigned char *>(allocate_pixels(31 * mib));
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(larger), kept);
    std::memset(larger, 7, 31 * mib);
    free_pixels(larger, 31 * mib);
}

TEST(SwatchImage, ExrKeepsEveryFloatBitAndChannelName) {
    Image img(3, 2, {"color.R", "color.G", "color.B", "color.A", "value"});
    const float specials[] = {-1.5f, 1e30f, std::numeric_limits<float>::infinity(), 1e-40f, -0.0f, 0.3f};
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = specials[i % 6] * (1 + i);
    const fs::path path = scratch("roundtrip.exr");
    write_exr(path.string(), img);
    EXPECT_FALSE(fs::exists(path.string() + ".partial"));
    const Image back = read_exr(path.string());
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    // The file orders channels by name; every named value must come back exactly.
    for (const std::string &name : img.channels) {
        const int a = img.find(name), b = back.find(name);
        ASSERT_GE(b, 0) << name;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(bits(img.at(x, y)[a]), bits(back.at(x, y)[b])) << name;
    }
}

TEST(SwatchImage, FailedWriteLeavesNoFile) {
    Image img(2, 2, {"R", "G", "B"});
    const fs::path path = scratch("missing_dir") / "nested" / "out.exr";
    EXPECT_THROW(write_exr(path.string(), img), ImageError);
    EXPECT_THROW(write_png(path.string(), img), ImageError);
    EXPECT_FALSE(fs::exists(path.parent_path()));
    // A PNG view of a layer that does not exist is refused before anything is written.
    const fs::path png = scratch("nolayer.png");
    fs::remove(png);
    EXPECT_THROW(write_png(png.string(), img, "color"), ImageError);
    EXPECT_FALSE(fs::exists(png));
}

TEST(SwatchImage, SrgbEncoding) {
    struct Case {
        float linear;
        int code;
    };
    const Case cases[] = {{0.0f, 0},   {-1.0f, 0},  {std::nanf(""), 0}, {1.0f, 255}, {7.0f, 255},
                          {0.5f, 188}, {0.18f, 118}, {0.001f, 3},       {0.0031308f, 10}};
    for (const Case &c : cases) EXPECT_EQ(encode_srgb8(c.linear), c.code) << c.linear;
    EXPECT_EQ(encode_linear8(0.5f), 128);
}

// The looked-up encoding against the power: on a sweep of the floats in
// (0, 1), and wherever the byte steps up between two neighbours of the
// sweep, on every float in between (so every step point is hit exactly).
TEST(SwatchImage, SrgbLookUpIsTheFormulaAtEveryStep) {
    constexpr std::uint32_t one_bits = 0x3f800000u, stride = 251;
    const auto as_float = [](std::uint32_t u) {
        float f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    };
    int steps = 0;
    unsigned char before = 0;
    for (std::uint32_t u = stride; u <= one_bits; u += stride) {
        const unsigned char now = srgb8_by_formula(as_float(u));
        ASSERT_EQ(encode_srgb8(as_float(u)), now) << as_float(u);
        if (now == before) continue;
        for (std::uint32_t v = u - stride + 1; v < u; ++v)
            ASSERT_EQ(encode_srgb8(as_float(v)), srgb8_by_formula(as_float(v))) << as_float(v);
        steps += now - before;
        before = now;
    }
    EXPECT_EQ(steps, 255);
    const float inf = std::numeric_limits<float>::infinity();
    for (float f : {0.0f, -0.0f, -1.0f, std::nanf(""), -std::nanf(""), inf, -inf, 1.0f, 2.0f,
                    std::numeric_limits<float>::denorm_min(), std::nextafter(1.0f, 0.0f)})
        EXPECT_EQ(encode_srgb8(f), srgb8_by_formula(f)) << f;
}

// PNGs are written in bands deflated apart: images of one band, of a band
// and a row, of several, one pixel wide, flat and noisy, in grey, RGB and
// RGBA, decode to the bytes the encoding gives each value on its own.
TEST(SwatchImage, PngBandsDecodeToEachPixelsOwnBytes) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {37, 16}, {5, 17}, {64, 53}, {1, 40}};
    struct Layout {
        const char *name;
        std::vector<std::string> channels;
    };
    const Layout layouts[] = {{"grey", {"v"}}, {"rgb", {"R", "G", "B"}}, {"rgba", {"R", "G", "B", "A"}}};
    std::uint32_t state = 777;
    for (const Size &size : sizes)
        for (const Layout &layout : layouts) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + layout.name);
            Image img(size.width, size.height, layout.channels);
            for (std::size_t i = 0; i < img.pixels.size(); ++i) {
                state = state * 1664525u + 1013904223u;
                // Flat runs in the top third (long matches), noise with values
                // out of range and NaNs below (no matches).
                const bool flat = i < img.pixels.size() / 3;
                img.pixels[i] = flat ? 0.25f : static_cast<float>(state >> 8) / 14000000.0f - 0.1f;
                if (!flat && state % 97 == 0) img.pixels[i] = std::nanf("");
            }
            const fs::path path = scratch(std::string("bands_") + layout.name + ".png");
            write_png(path.string(), img);
            const DecodedPng png = decode_png(path);
            ASSERT_EQ(png.width, size.width);
            ASSERT_EQ(png.height, size.height);
            ASSERT_EQ(png.channels, static_cast<int>(layout.channels.size()));
            std::vector<unsigned char> expected;
            for (std::size_t i = 0; i < img.pixels.size(); ++i) {
                const bool alpha = layout.channels.size() == 4 && i % 4 == 3;
                expected.push_back(alpha ? encode_linear8(img.pixels[i]) : srgb8_by_formula(img.pixels[i]));
            }
            EXPECT_EQ(png.samples, expected);
        }
}

// Colour is sRGB-encoded on both sides of the curve's linear segment (which
// ends at 0.0031308: 0.002 gives 7 there, where the power law would give 6;
// 0.02 gives 39, where the line would give 66) and clamped; alpha is stored
// linearly (0.25 gives 64, not the 137 of its display encoding); a single
// channel shows as sRGB grey and a vector as red, green and blue.
TEST(SwatchImage, PngHoldsDisplayEncodedColourAndLinearAlpha) {
    const float nan = std::nanf("");
    Image img(3, 2, {"color.R", "color.G", "color.B", "color.A", "value", "n.X", "n.Y", "n.Z"});
    const float px[3 * 2][8] = {
        {0.002f, 0.02f, 0.5f, 0.25f, 0.002f, 0.02f, 0.18f, 0.9f},
        {0.004f, 0.18f, 0.9f, 0.75f, 0.02f, 0.004f, 0.002f, 0.5f},
        {-1.0f, 2.0f, nan, 0.5f, 0.5f, -1.0f, 2.0f, nan},
        {0.5f, 0.002f, 0.02f, 1.0f, 0.9f, 0.5f, 0.5f, 0.5f},
        {0.9f, 0.5f, 0.18f, 0.0f, 0.18f, 0.75f, 0.75f, 0.75f},
        {0.25f, 0.75f, 0.003f, 2.0f, 0.004f, 0.25f, 0.25f, 0.25f},
    };
    std::memcpy(img.pixels.data(), px, sizeof px);
    struct View {
        const char *layer;
        int channels;
        std::vector<unsigned char> expected;
    };
    const View views[] = {
        {"color", 4, {7, 39, 188, 64, 13, 118, 243, 191, 0, 255, 0, 128,
                      188, 7, 39, 255, 243, 188, 118, 0, 137, 225, 10, 255}},
        {"value", 1, {7, 39, 188, 243, 118, 13}},
        {"n", 3, {39, 118, 243, 13, 7, 188, 0, 255, 0, 188, 188, 188, 225, 225, 225, 137, 137, 137}},
    };
    for (const View &v : views) {
        SCOPED_TRACE(v.layer);
        const fs::path path = scratch(std::string("decoded_") + v.layer + ".png");
        write_png(path.string(), img, v.layer);
        const DecodedPng png = decode_png(path);
        EXPECT_EQ(png.width, 3);
        EXPECT_EQ(png.height, 2);
        EXPECT_EQ(png.bit_depth, 8);
        EXPECT_EQ(png.channels, v.channels);
        EXPECT_TRUE(png.srgb);
        EXPECT_EQ(std::vector<int>(png.samples.begin(), png.samples.end()),
                  std::vector<int>(v.expected.begin(), v.expected.end()));
    }
}

// The temporary file exists and then the write fails: while its bytes go out
// (the file system takes no more), or at the rename (a folder holds the
// name). Neither the target nor the temporary is left.
TEST(SwatchImage, AWriteThatFailsPartWayLeavesNeitherFile) {
    Image img(128, 128, {"R", "G", "B", "A"});
    std::uint32_t state = 12345;
    for (float &f : img.pixels) {
        state = state * 1664525u + 1013904223u;
        f = static_cast<float>(state >> 8) / 16777216.0f;  // noise: no format packs it small
    }
    struct Writer {
        const char *name;
        std::function<void(const std::string &)> write;
    };
    const Writer writers[] = {{"exr", [&](const std::string &p) { write_exr(p, img); }},
                              {"png", [&](const std::string &p) { write_png(p, img); }}};
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path limited = scratch(std::string("limited.") + w.name);
        fs::remove(limited);
        bool thrown = false;
        {
            const testing::FileSizeLimit limit(8192);
            ASSERT_TRUE(limit.ok());
            try {
                w.write(limited.string());
            } catch (const ImageError &) {
                thrown = true;
            }
        }
        EXPECT_TRUE(thrown);
        EXPECT_FALSE(fs::exists(limited));
        EXPECT_FALSE(fs::exists(limited.string() + ".partial"));

        const fs::path folder = scratch(std::string("folder.") + w.name);
        fs::create_directories(folder / "inside");
        EXPECT_THROW(w.write(folder.string()), ImageError);
        EXPECT_TRUE(fs::is_directory(folder / "inside"));
        EXPECT_FALSE(fs::exists(folder.string() + ".partial"));
    }
}

TEST(SwatchCompare, ThresholdBudgetAndNaN) {
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    Image ref(4, 1, {"v"});
    ref.pixels = {0.0f, nan, inf, 1.0f};
    Image same = ref;
    Comparison c = compare(ref, same, {1e-6f, 0});
    EXPECT_TRUE(c.passed({1e-6f, 0})) << "NaN matches NaN, inf matches inf";

    Image off = ref;
    off.pixels = {0.01f, 0.0f, -inf, 1.0f};
    c = compare(ref, off, {0.05f, 0});
    EXPECT_EQ(c.failing, 2) << "NaN against a number and inf against -inf fail; 0.01 is within 0.05";
    EXPECT_FALSE(c.passed({0.05f, 1}));
    EXPECT_TRUE(c.passed({0.05f, 2}));
    EXPECT_EQ(c.diff.pixels[0], 0.01f);
    EXPECT_TRUE(std::isinf(c.diff.pixels[1]));

    Image other_size(2, 2, {"v"});
    EXPECT_FALSE(compare(ref, other_size, {}).same_shape);
    Image other_channels(4, 1, {"w"});
    c = compare(ref, other_channels, {});
    EXPECT_FALSE(c.passed({1.0f, 100}));
    EXPECT_NE(c.shape_problem.find("channels"), std::string::npos);
}

}  // namespace
}  // namespace vek::image

// Float images with named channels, and the two file formats every tool
// writes: OpenEXR (float, unclamped) and PNG (8-bit, sRGB-encoded).
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/pixel_buffers.h"

namespace vek::image {

// Pixels interleaved, row 0 at the top: pixel (x, y) channel c lives at
// (y * width + x) * channels.size() + c.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::string> channels;
    std::vector<float, PixelAllocator<float>> pixels;

    // Asks for an image whose every value the caller writes itself.
    struct Unwritten {};

    Image() = default;
    Image(int w, int h, std::vector<std::string> names)
        : width(w), height(h), channels(std::move(names)),
          pixels(static_cast<std::size_t>(w) * h * channels.size(), 0.0f) {}
    Image(int w, int h, std::vector<std::string> names, Unwritten)
        : width(w), height(h), channels(std::move(names)),
          pixels(static_cast<std::size_t>(w) * h * channels.size()) {}

    std::size_t channel_count() const { return channels.size(); }
    // Index of a channel by name, or -1.
    int find(const std::string &name) const;
    float *at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * channels.size()]; }
    const float *at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * channels.size()];
    }
};

struct ImageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both writers go through a temporary file beside the target and rename it
// when complete, so a failed write never leaves a partial image behind.

// The lossless compressions of an EXR, by the name the command line takes.
// None is the default, the fastest to write: a 2048 x 2048 colour swatch in
// 0.10 s on two threads against 0.24 s for zip (deflate level 1, 27 times
// smaller), 0.32 s for rle (which packs floats hardly at all), 0.38 s for
// zips and 0.57 s for piz (benchmarks/whole_process.sh measures them).
enum class ExrCompression { none, rle, zips, zip, piz };
ExrCompression exr_compression_by_name(const std::string &name);  // throws ImageError naming the choices
const char *exr_compression_name(ExrCompression c);

struct ExrOptions {
    ExrCompression compression = ExrCompression::none;
    int threads = 0;  // OpenEXR's own pool compressing blocks of lines; 0: none besides the caller
};

// One float channel of an EXR: pixel (x, y) at base + (y * width + x) * x_stride bytes.
struct ExrChannel {
    std::string name;
    const float *base;
    std::size_t x_stride;
};

// An EXR file written a block of lines at a time, top to bottom, from
// channels that the caller fills as it goes: lines go out as soon as they are
// done, beside the work that makes the next ones. Faults throw ImageError
// naming `shown_as` (the file the user asked for, not a temporary one).
class ExrLineWriter {
public:
    ExrLineWriter(const std::string &file, const std::string &shown_as, int width, int height,
                  const std::vector<ExrChannel> &channels, const ExrOptions &options);
    ~ExrLineWriter();
    ExrLineWriter(const ExrLineWriter &) = delete;
    ExrLineWriter &operator=(const ExrLineWriter &) = delete;

    // The next `count` lines, which must be in the channels already.
    void write_lines(int count);

private:
    struct File;
    std::string shown_as_;
    std::unique_ptr<File> file_;
};

void write_exr(const std::string &path, int width, int height, const std::vector<ExrChannel> &channels,
               const ExrOptions &options = {});
void write_exr(const std::string &path, const Image &image, const ExrOptions &options = {});
Image read_exr(const std::string &path);

// How a PNG shows a layer of an image: R, G, B (and A when present) of the
// layer `layer` ("" for the plain channels; X, Y, Z shown as R, G, B), or a
// single channel shown as grey. Colour channels are sRGB-encoded; alpha is
// stored linearly; both clamped. Throws ImageError when there is nothing to show.
struct PngLayout {
    int r = -1, g = -1, b = -1, a = -1;
    int grey = -1;
    int bytes_per_pixel() const { return grey >= 0 ? 1 : a >= 0 ? 4 : 3; }
    // The bytes of `count` pixels from their channels, each pixel `stride`
    // floats after the one before (a row of an image or of a tile).
    void encode_row(const float *pixels, std::size_t stride, int count, unsigned char *out) const;
};
PngLayout png_layout(const std::vector<std::string> &channels, const std::string &layer);

// The rows a PNG's bands hold: a tile row of the renderer, so that a band
// can be encoded as soon as the render has finished it.
constexpr int png_band_rows = 16;

void write_png(const std::string &path, const Image &image, const std::string &layer = "");
// The bytes write_png would write, kept in memory.
std::vector<unsigned char> encode_png(const Image &image, const std::string &layer = "");

// Picks the channels of one layer out of an image ("color" -> "color.R", ...),
// or one channel by its full name.
Image select_channels(const Image &image, const std::vector<std::string> &names);

}  // namespace vek::image

// Float images with named channels and their files: OpenEXR written and read,
// PNG written as 8-bit sRGB, and a layer of channels picked out.
#include "tools/swatch/image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>

#include "tools/swatch/atomic_write.h"
#include "tools/swatch/exr_compression.h"
#include "tools/swatch/png_bands.h"
#include "tools/swatch/srgb8.h"

namespace vek::swatch {

// Scans in order and returns the first match, so a duplicated name always resolves to its earliest
// channel; -1 means absent, which select_channels turns into an error.
int Image::find(const std::string &name) const {
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == name) return static_cast<int>(i);
    return -1;
}

namespace {

// Deflate's fastest level for the zip compressions: a swatch's floats pack
// nearly as small as at OpenEXR's default level, in a fraction of the time.
constexpr int exr_zip_level = 1;

// An entry's index in this table is the ExrCompression value: exr_compression_by_name casts the
// index it finds, and exr_compression_name and set_exr_compression index back by it, so the
// entries' order defines the mapping.
constexpr struct {
    const char *name;
    Imf::Compression compression;
} exr_compressions[] = {
    {"none", Imf::NO_COMPRESSION}, {"rle", Imf::RLE_COMPRESSION}, {"zips", Imf::ZIPS_COMPRESSION},
    {"zip", Imf::ZIP_COMPRESSION},  {"piz", Imf::PIZ_COMPRESSION},
};

}  // namespace

ExrCompression exr_compression_by_name(const std::string &name) {
    for (std::size_t i = 0; i < std::size(exr_compressions); ++i)
        if (name == exr_compressions[i].name) return static_cast<ExrCompression>(i);
    // For the error, the known names are joined from the table, giving for example "unknown EXR
    // compression 'lz' (none, rle, zips, zip, piz)".
    std::string known;
    for (const auto &c : exr_compressions) known += std::string(known.empty() ? "" : ", ") + c.name;
    throw ImageError("unknown EXR compression '" + name + "' (" + known + ")");
}

const char *exr_compression_name(ExrCompression c) { return exr_compressions[static_cast<int>(c)].name; }

void set_exr_compression(Imf::Header &header, ExrCompression c) {
    header.compression() = exr_compressions[static_cast<int>(c)].compression;
    // The level is set whatever compression was chosen; it only matters for the zip kinds.
    header.zipCompressionLevel() = exr_zip_level;
}

// Keeps the frame buffer beside the output file it was handed to; its slices point into the
// caller's pixels, which must stay alive until the last write_lines.
struct ExrLineWriter::File {
    Imf::FrameBuffer frame;
    Imf::OutputFile file;
    File(const std::string &name, const Imf::Header &header) : file(name.c_str(), header) {}
};

ExrLineWriter::ExrLineWriter(const std::string &file, const std::string &shown_as, int width, int height,
                             const std::vector<ExrChannel> &channels, const ExrOptions &options)
    : shown_as_(shown_as) {
    if (width <= 0 || height <= 0 || channels.empty()) throw ImageError("cannot write " + shown_as + ": empty image");
    try {
        // OpenEXR compresses its blocks of lines on its own thread pool.
        if (options.threads != Imf::globalThreadCount()) Imf::setGlobalThreadCount(options.threads);
        Imf::Header header(width, height);
        set_exr_compression(header, options.compression);
        Imf::FrameBuffer frame;
        for (const ExrChannel &c : channels) {
            header.channels().insert(c.name, Imf::Channel(Imf::FLOAT));
            // Each channel's rows are taken as packed back to back with the pixel stride, so the
            // row stride is x_stride * width; with four float channels interleaved that is 16
            // bytes per pixel and 16 * width per row.
            frame.insert(c.name, Imf::Slice(Imf::FLOAT, (char *)c.base, c.x_stride, c.x_stride * width));
        }
        file_ = std::make_unique<File>(file, header);
        file_->frame = frame;
        file_->file.setFrameBuffer(file_->frame);
    } catch (const std::exception &e) {
        throw ImageError("cannot write " + shown_as + ": " + e.what());
    }
}

ExrLineWriter::~ExrLineWriter() = default;

void ExrLineWriter::write_lines(int count) {
    try {
        // Writes the next `count` scanlines from the frame buffer; write_exr asks for all of them
        // at once.
        file_->file.writePixels(count);
    } catch (const std::exception &e) {
        throw ImageError("cannot write " + shown_as_ + ": " + e.what());
    }
}

void write_exr(const std::string &path, int width, int height, const std::vector<ExrChannel> &channels,
               const ExrOptions &options) {
    write_atomically(path, [&](const std::string &tmp) {
        // The writer is a temporary, so it is destroyed, closing the file, before write_atomically
        // goes on with the finished file.
        ExrLineWriter(tmp, path, width, height, channels, options).write_lines(height);
    });
}

void write_exr(const std::string &path, const Image &image, const ExrOptions &options) {
    std::vector<ExrChannel> channels;
    // One pixel's floats form the stride and channel c starts c floats in: with three channels the
    // stride is 12 bytes and the second channel sits at byte 4.
    const std::size_t x_stride = sizeof(float) * image.channel_count();
    for (std::size_t c = 0; c < image.channel_count(); ++c)
        channels.push_back({image.channels[c], image.pixels.data() + c, x_stride});
    write_exr(path, image.width, image.height, channels, options);
}

Image read_exr(const std::string &path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i dw = file.header().dataWindow();
        // The data window is inclusive, so min 0 and max 255 give 256 pixels.
        const int w = dw.max.x - dw.min.x + 1;
        const int h = dw.max.y - dw.min.y + 1;
        std::vector<std::string> names;
        // Channels are taken in the header's iteration order, and that order becomes the Image's
        // channel order.
        for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it)
            names.push_back(it.name());
        Image image(w, h, names);
        const std::size_t n = names.size();
        const std::size_t xstride = sizeof(float) * n;
        const std::size_t ystride = xstride * w;
        Imf::FrameBuffer frame;
        // The base is shifted back by the data window's origin because OpenEXR addresses base + x
        // * xstride + y * ystride with window coordinates; that way pixel (min.x, min.y) lands on
        // the image's first value.
        char *base = (char *)image.pixels.data() - (dw.min.x * xstride + dw.min.y * ystride);
        for (std::size_t c = 0; c < n; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xstride, ystride));
        file.setFrameBuffer(frame);
        file.readPixels(dw.min.y, dw.max.y);
        return image;
    } catch (const std::exception &e) {
        throw ImageError("cannot read " + path + ": " + e.what());
    }
}

Image select_channels(const Image &image, const std::vector<std::string> &names) {
    // Every value of every pixel is copied below.
    Image out(image.width, image.height, names, Image::Unwritten{});
    std::vector<int> from;
    for (const std::string &name : names) {
        const int i = image.find(name);
        // Every name is checked before any copying, so a missing channel throws and nothing is
        // copied.
        if (i < 0) throw ImageError("no channel " + name);
        from.push_back(i);
    }
    const std::size_t n = image.channel_count();
    const std::size_t m = from.size();
    // Row by row on every core: a render's last step, a plain copy, so the
    // bits do not depend on who copies which row.
    tbb::parallel_for(tbb::blocked_range<int>(0, image.height), [&](const tbb::blocked_range<int> &rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            for (std::size_t p = static_cast<std::size_t>(y) * image.width, e = p + image.width; p < e; ++p)
                for (std::size_t c = 0; c < m; ++c) out.pixels[p * m + c] = image.pixels[p * n + from[c]];
    });
    return out;
}

namespace {


// Does the same search as Image::find over a bare name list, for png_layout, which gets only
// names.
int find_channel(const std::vector<std::string> &channels, const std::string &name) {
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (channels[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Tries, in order, R G B (with optional A) of the layer, then X Y Z, then a single grey channel.
// For example, layer "N" with N.X, N.Y and N.Z shows them as red, green and blue without alpha.
// With an empty layer, only an image of exactly one channel shows as grey; channels {a, b} throw.
PngLayout png_layout(const std::vector<std::string> &channels, const std::string &layer) {
    const auto find = [&channels](const std::string &name) { return find_channel(channels, name); };
    const std::string prefix = layer.empty() ? "" : layer + ".";
    PngLayout l;
    l.r = find(prefix + "R");
    l.g = find(prefix + "G");
    l.b = find(prefix + "B");
    l.a = find(prefix + "A");
    if (l.r >= 0 && l.g >= 0 && l.b >= 0) return l;
    // A vector shows its x, y, z as red, green, blue.
    l.r = find(prefix + "X");
    l.g = find(prefix + "Y");
    l.b = find(prefix + "Z");
    l.a = -1;
    if (l.r >= 0 && l.g >= 0 && l.b >= 0) return l;
    // Clears the partial matches of the failed colour searches before the grey case decides.
    l = PngLayout{};
    if (!layer.empty()) l.grey = find(layer);
    else if (channels.size() == 1) l.grey = 0;
    if (l.grey < 0) throw ImageError("no channel or layer '" + layer + "' to show");
    return l;
}

// `px` is the first pixel and `stride` counts floats between pixels; the output takes 1, 3 or 4
// bytes per pixel, and grey is tested first so it wins over any colour index.
void PngLayout::encode_row(const float *px, std::size_t stride, int count, unsigned char *out) const {
    if (grey >= 0) {
        for (int i = 0; i < count; ++i, px += stride) *out++ = encode_srgb8(px[grey]);
        return;
    }
    if (a < 0) {
        for (int i = 0; i < count; ++i, px += stride, out += 3) {
            out[0] = encode_srgb8(px[r]);
            out[1] = encode_srgb8(px[g]);
            out[2] = encode_srgb8(px[b]);
        }
        return;
    }
    for (int i = 0; i < count; ++i, px += stride, out += 4) {
        out[0] = encode_srgb8(px[r]);
        out[1] = encode_srgb8(px[g]);
        out[2] = encode_srgb8(px[b]);
        // Alpha goes through the linear encoding, not the sRGB curve.
        out[3] = encode_linear8(px[a]);
    }
}

namespace {

// Each band is encoded to bytes, filtered and deflated on its own, on every core.
PngBands encoded_bands(const Image &image, const std::string &layer) {
    const PngLayout l = png_layout(image.channels, layer);
    const int per_pixel = l.bytes_per_pixel();
    std::vector<unsigned char, PixelAllocator<unsigned char>> rows(static_cast<std::size_t>(image.width) * image.height *
                                                                   per_pixel);
    PngBands png(image.width, image.height, per_pixel, png_band_rows);
    tbb::parallel_for(0, png.bands(), [&](int band) {
        // The last band is clamped to the image: with height 100 and 32 rows a band, it covers
        // rows 96 to 99.
        const int y0 = band * png.band_rows(), y1 = std::min(image.height, y0 + png.band_rows());
        for (int y = y0; y < y1; ++y)
            l.encode_row(image.at(0, y), image.channel_count(), image.width,
                         &rows[static_cast<std::size_t>(y) * image.width * per_pixel]);
        // Each task encodes only its own band's rows into the shared buffer before compressing
        // that band, so tasks never touch the same bytes.
        png.encode(band, rows.data());
    });
    return png;
}

}  // namespace

void write_png(const std::string &path, const Image &image, const std::string &layer) {
    // Writes the same bands that encode_png returns as bytes.
    encoded_bands(image, layer).write(path);
}

std::vector<unsigned char> encode_png(const Image &image, const std::string &layer) {
    return encoded_bands(image, layer).bytes();
}

}  // namespace vek::swatch

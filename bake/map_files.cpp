// The map writers: scanline EXR through the swatch's writer, tiled EXR and
// PNG of either depth and encoding here.
#include "bake/map_files.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfTileDescription.h>
#include <ImfTiledOutputFile.h>
#include <png.h>

#include "bake/texture_layout.h"
#include "image/atomic_write.h"
#include "image/image_files.h"
#include "image/srgb8.h"

namespace vek::bake {

namespace fs = std::filesystem;

namespace {

// The largest sample value a 16-bit PNG can hold.
constexpr double max16 = 65535.0;

// Any compression without a case of its own here is written uncompressed.
Imf::Compression exr_compression(image::ExrCompression c) {
    switch (c) {
    case image::ExrCompression::rle: return Imf::RLE_COMPRESSION;
    case image::ExrCompression::zips: return Imf::ZIPS_COMPRESSION;
    case image::ExrCompression::zip: return Imf::ZIP_COMPRESSION;
    case image::ExrCompression::piz: return Imf::PIZ_COMPRESSION;
    default: return Imf::NO_COMPRESSION;
    }
}

void write_tiled_exr(const std::string &path, const image::Image &image, const MapFormat &format) {
    // Writes to a temporary path. Any OpenEXR exception becomes an ImageError that names the final
    // path instead of the temporary one.
    image::write_atomically(path, [&](const std::string &tmp) {
        try {
            Imf::Header header(image.width, image.height);
            header.compression() = exr_compression(format.compression);
            header.setTileDescription(Imf::TileDescription(exr_tile_side, exr_tile_side,
                                                           format.mipmaps ? Imf::MIPMAP_LEVELS : Imf::ONE_LEVEL,
                                                           Imf::ROUND_DOWN));
            for (const std::string &name : image.channels) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
            Imf::TiledOutputFile file(tmp.c_str(), header);
            image::Image below;
            // With ROUND_DOWN, a 1000 x 600 image has 10 levels, from 500 x 300 down to 1 x 1.
            // `next_mip_level` halves the same way, so each level it makes matches what the file
            // expects.
            for (int level = 0; level < file.numLevels(); ++level) {
                // Level 1 is built from the image and each later level from the one before it, so
                // only one level below the image is held at a time.
                if (level > 0) below = next_mip_level(level == 1 ? image : below);
                const image::Image &pixels = level == 0 ? image : below;
                // The pixels are interleaved. Each channel's slice starts at its own offset in
                // pixel 0 and steps over all the channels, with a row stride of width pixels.
                const std::size_t x_stride = sizeof(float) * pixels.channel_count();
                Imf::FrameBuffer frame;
                for (std::size_t c = 0; c < pixels.channel_count(); ++c)
                    frame.insert(pixels.channels[c], Imf::Slice(Imf::FLOAT, (char *)(pixels.pixels.data() + c), x_stride,
                                                                x_stride * pixels.width));
                file.setFrameBuffer(frame);
                // The frame buffer holds the whole level, so every tile of that level is written
                // in one call.
                file.writeTiles(0, file.numXTiles(level) - 1, 0, file.numYTiles(level) - 1, level);
            }
        } catch (const std::exception &e) {
            throw image::ImageError("cannot write " + path + ": " + e.what());
        }
    });
}

// One sample of a PNG, clamped to [0, 1] (NaN as 0), at the chosen depth.
unsigned encode(float value, bool colour, const MapFormat &format) {
    // The 8-bit path uses the image library's encoders, and the 16-bit path is worked out below.
    if (format.png_bits == 8) {
        if (colour && !format.png_linear) return image::encode_srgb8(value);
        return image::encode_linear8(value);
    }
    double v = value > 0 ? (value < 1 ? double(value) : 1.0) : 0.0;  // NaN fails both tests: 0
    // This is the sRGB transfer. For example, 0.5 encodes to about 0.7354, which `lround` turns
    // into 48192.
    if (colour && !format.png_linear) v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<unsigned>(std::lround(v * max16));
}

void write_png_layer(const std::string &path, const image::Image &image, const std::string &layer,
                     const MapFormat &format) {
    const image::PngLayout l = image::png_layout(image.channels, layer);
    const int per_pixel = l.bytes_per_pixel();  // samples per pixel
    const int bytes = format.png_bits / 8;
    // One row is reused for every line. For instance, 1024 RGBA texels at 16 bits take 1024 * 4 *
    // 2 = 8192 bytes.
    std::vector<unsigned char> row(std::size_t(image.width) * per_pixel * bytes);
    image::write_atomically(path, [&](const std::string &tmp) {
        FILE *file = std::fopen(tmp.c_str(), "wb");
        if (!file) throw image::ImageError("cannot write " + path);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // If libpng meets an error, it longjmps back to this setjmp. The structs and the file are
        // then released here before the throw.
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            throw image::ImageError("cannot write " + path);
        }
        png_init_io(png, file);
        // Uses zlib's fastest compression level.
        png_set_compression_level(png, 1);
        const int type = per_pixel == 1 ? PNG_COLOR_TYPE_GRAY : per_pixel == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
        png_set_IHDR(png, info, image.width, image.height, format.png_bits, type, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A gamma of 1.0 marks the samples as linear, and otherwise the file is tagged as sRGB.
        if (format.png_linear) png_set_gAMA(png, info, 1.0);
        else png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) {
            unsigned char *out = row.data();
            for (int x = 0; x < image.width; ++x) {
                const float *px = image.at(x, y);
                // A grey layer uses its one channel, and other layers use r, g, b and then a. Only
                // the first `per_pixel` entries are read.
                const int index[4] = {l.grey >= 0 ? l.grey : l.r, l.g, l.b, l.a};
                for (int k = 0; k < per_pixel; ++k) {
                    // Only the first three samples count as colour, so alpha is always stored
                    // linear.
                    const unsigned v = encode(px[index[k]], k < 3, format);
                    // 16-bit PNG samples are big-endian, so the high byte goes first.
                    if (bytes == 2) *out++ = static_cast<unsigned char>(v >> 8);
                    *out++ = static_cast<unsigned char>(v);
                }
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Buffered data is flushed at close, so a failed close also counts as a failed write.
        if (std::fclose(file) != 0) throw image::ImageError("cannot write " + path);
    });
}

}  // namespace

std::string tile_path(const std::string &pattern, int udim) {
    std::string out = pattern;
    const std::string token = udim_token, number = std::to_string(udim);
    // The search resumes after the number just inserted. For example, "a.<UDIM>.<UDIM>.exr" with
    // 1001 becomes "a.1001.1001.exr".
    for (auto at = out.find(token); at != std::string::npos; at = out.find(token, at + number.size()))
        out.replace(at, token.size(), number);
    return out;
}

bool has_udim_token(const std::string &pattern) { return pattern.find(udim_token) != std::string::npos; }

void check_map_output(const std::string &pattern, const MapFormat &format) {
    // The token is replaced before the extension is read, so the check sees the name of a real
    // tile.
    const std::string path = tile_path(pattern, udim_first);
    const std::string extension = fs::path(path).extension().string();
    if (extension != ".exr" && extension != ".png")
        throw BakeError(pattern + ": the output must end in .exr or .png");
    if (extension == ".png" && (format.tiled || format.mipmaps))
        throw BakeError(pattern + ": tiles and mip-maps are for EXR output");
    if (format.png_bits != 8 && format.png_bits != 16)
        throw BakeError("PNG bits must be 8 or 16, got " + std::to_string(format.png_bits));
    // Fails when the pattern holds the token but its file name does not, which means the token is
    // only in the folder.
    if (fs::path(pattern).filename().string().find(udim_token) == std::string::npos && has_udim_token(pattern))
        throw BakeError(pattern + ": the UDIM token belongs in the file's name, not its folder");
}

std::vector<std::string> write_map(const std::string &path, const image::Image &image, const MapFormat &format) {
    // Only ".exr" takes the EXR path, and every other extension is written as PNG.
    if (fs::path(path).extension() == ".exr") {
        if (format.tiled || format.mipmaps) write_tiled_exr(path, image, format);
        else image::write_exr(path, image, image::ExrOptions{format.compression});
        return {path};
    }
    std::vector<std::string> written;
    const std::vector<std::string> layers = image::image_layers(image);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        fs::path target = path;
        // Layers after the first go beside `path`. With layers ending in "coverage", "albedo.png"
        // also writes "albedo.coverage.png".
        if (i > 0) target.replace_filename(fs::path(path).stem().string() + "." + layers[i] + ".png");
        write_png_layer(target.string(), image, layers[i], format);
        written.push_back(target.string());
    }
    return written;
}

std::vector<std::string> write_tile_maps(const std::string &pattern, const std::vector<TileMap> &maps,
                                         const MapFormat &format) {
    const fs::path folder = fs::path(pattern).parent_path();
    // The staging folder sits beside the output. "maps/bake.<UDIM>.exr" stages in
    // "maps/bake.<UDIM>.exr.partial".
    const fs::path staging = folder / (fs::path(pattern).filename().string() + ".partial");
    std::error_code ec;
    fs::remove_all(staging, ec);  // left by a bake that was killed
    // `create_directory` returns false, with no error code, when the path is already a folder.
    if (!fs::create_directory(staging, ec) || ec)
        throw BakeError("cannot write " + pattern + ": " + (ec ? ec.message() : "a folder " + staging.string() +
                                                                                 " is in the way"));
    std::vector<std::string> written;
    try {
        std::vector<std::string> staged;
        for (const TileMap &m : maps) {
            const std::string name = fs::path(tile_path(pattern, m.udim)).filename().string();
            // A PNG tile may yield several files, and all of them are staged.
            for (const std::string &f : write_map((staging / name).string(), *m.image, format)) staged.push_back(f);
        }
        // Nothing is moved into the output folder until every tile has been staged.
        for (const std::string &f : staged) {
            const fs::path target = folder / fs::path(f).filename();
            fs::rename(f, target, ec);
            if (ec) throw BakeError("cannot write " + target.string() + ": " + ec.message());
            written.push_back(target.string());
        }
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
    // The staging folder is empty by now, and an error while removing it is ignored.
    fs::remove(staging, ec);
    return written;
}

image::Image next_mip_level(const image::Image &level) {
    // Each side is halved and rounded down, never below 1. A side of 5 becomes 2, and its last
    // column is never read.
    const int w = std::max(1, level.width / 2), h = std::max(1, level.height / 2);
    const std::size_t n = level.channel_count();
    image::Image out(w, h, level.channels, image::Image::Unwritten{});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The indices are clamped so that a side of 1 reads its one row or column twice, which
            // makes that texel's mean come from two values.
            const int x0 = std::min(2 * x, level.width - 1), x1 = std::min(2 * x + 1, level.width - 1);
            const int y0 = std::min(2 * y, level.height - 1), y1 = std::min(2 * y + 1, level.height - 1);
            const float *a = level.at(x0, y0), *b = level.at(x1, y0), *c = level.at(x0, y1), *d = level.at(x1, y1);
            float *o = out.at(x, y);
            for (std::size_t k = 0; k < n; ++k) o[k] = ((a[k] + b[k]) + (c[k] + d[k])) * 0.25f;
        }
    return out;
}

}  // namespace vek::bake

// PNG files from independently deflated bands: each band is a deflate stream
// of its own ended on a byte boundary without closing the whole (a sync
// flush), the last one closed; their checksums are combined in order, and
// libpng writes the file around them.
#include "image/png_bands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <png.h>
#include <zlib.h>

#include "image/atomic_write.h"
#include "image/image.h"

namespace vek::image {

namespace {

// Deflate's fastest level: on a 2048 x 2048 checker it costs no more CPU time
// than run-length matches only (0.53 - 0.66 s against 0.54 - 0.67 s for the
// whole one-thread command) and packs 3.5 times smaller (335 kB against 1.16 MB).
constexpr int deflate_level = 1;
constexpr int deflate_strategy = Z_DEFAULT_STRATEGY;
constexpr int raw_deflate_window = -15;  // a raw stream: the zlib header and checksum are written here
constexpr int deflate_memory_level = 8;

// The row filters used: "sub" for a band's first row (it may not look at the
// band above, which another thread may still be filling), "up" for the others.
constexpr unsigned char filter_sub = 1;
constexpr unsigned char filter_up = 2;

constexpr unsigned char zlib_header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
constexpr png_byte idat[5] = "IDAT";
constexpr png_byte iend[5] = "IEND";

}  // namespace

PngBands::PngBands(int width, int height, int channels, int band_rows)
    : width_(width), height_(height), channels_(channels), band_rows_(band_rows),
      bands_(static_cast<std::size_t>((height + band_rows - 1) / band_rows)) {}

void PngBands::encode(int band, const unsigned char *pixels) {
    const std::size_t row_bytes = static_cast<std::size_t>(width_) * channels_;
    const int y0 = band * band_rows_;
    const int y1 = std::min(height_, y0 + band_rows_);
    // The filtered rows and the deflated bytes go through buffers of the
    // thread's own, kept from band to band; a band keeps only what it packed to.
    thread_local std::vector<unsigned char> filtered, packed;
    filtered.resize(static_cast<std::size_t>(y1 - y0) * (row_bytes + 1));
    unsigned char *out = filtered.data();
    for (int y = y0; y < y1; ++y) {
        const unsigned char *row = pixels + static_cast<std::size_t>(y) * row_bytes;
        if (y == y0) {
            *out++ = filter_sub;
            for (std::size_t i = 0; i < row_bytes; ++i)
                *out++ = static_cast<unsigned char>(row[i] - (i >= static_cast<std::size_t>(channels_) ? row[i - channels_] : 0));
        } else {
            const unsigned char *above = row - row_bytes;
            *out++ = filter_up;
            for (std::size_t i = 0; i < row_bytes; ++i) *out++ = static_cast<unsigned char>(row[i] - above[i]);
        }
    }
    Band &b = bands_[band];
    b.raw_bytes = filtered.size();
    b.adler = adler32_z(1L, filtered.data(), filtered.size());
    z_stream z{};
    if (deflateInit2(&z, deflate_level, Z_DEFLATED, raw_deflate_window, deflate_memory_level, deflate_strategy) != Z_OK)
        throw ImageError("cannot start the PNG encoder");
    std::unique_ptr<z_stream, int (*)(z_stream *)> end(&z, &deflateEnd);
    // A sync flush adds at most a few bytes beyond the bound of a finished stream.
    constexpr std::size_t flush_margin = 16;
    packed.resize(deflateBound(&z, filtered.size()) + flush_margin);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const bool last = band + 1 == bands();
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (status != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw ImageError("the PNG encoder failed");
    b.deflated.assign(packed.begin(), packed.end() - z.avail_out);
    b.done = true;
}

void PngBands::write_to(FILE *file, const std::string &name) const {
    uLong adler = 1;
    for (const Band &b : bands_) {
        if (!b.done) throw ImageError("cannot write " + name + ": a band was never encoded");
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_bytes));
    }
    // The image's one zlib stream: the header, the bands' streams in order and
    // the checksum of all the filtered rows, most significant byte first.
    const unsigned char trailer[4] = {static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                                      static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
    const int colour_type = channels_ == 1   ? PNG_COLOR_TYPE_GRAY
                            : channels_ == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                            : channels_ == 3 ? PNG_COLOR_TYPE_RGB
                                             : PNG_COLOR_TYPE_RGBA;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ImageError("cannot write " + name + ": out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ImageError("cannot write " + name);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    // libpng would filter and deflate the rows itself, on this one thread;
    // the bands come filtered and deflated already, in parallel, so libpng
    // writes them as the image's data chunks, one per band, and the end.
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const std::vector<unsigned char> &d = bands_[i].deflated;
        const bool first = i == 0, last = i + 1 == bands_.size();
        const std::size_t size = (first ? sizeof zlib_header : 0) + d.size() + (last ? sizeof trailer : 0);
        png_write_chunk_start(png, idat, static_cast<png_uint_32>(size));
        if (first) png_write_chunk_data(png, zlib_header, sizeof zlib_header);
        png_write_chunk_data(png, d.data(), d.size());
        if (last) png_write_chunk_data(png, trailer, sizeof trailer);
        png_write_chunk_end(png);
    }
    png_write_chunk(png, iend, nullptr, 0);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0) throw ImageError("cannot write " + name);
}

void PngBands::write(const std::string &path) const {
    write_atomically(path, [&](const std::string &tmp) {
        std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(tmp.c_str(), "wb"), &std::fclose);
        if (!file) throw ImageError("cannot write " + path);
        write_to(file.get(), path);
    });
}

std::vector<unsigned char> PngBands::bytes() const {
    char *buffer = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (memory == nullptr) throw ImageError("cannot encode a PNG: out of memory");
    try {
        write_to(memory, "a PNG in memory");
    } catch (...) {
        std::fclose(memory);
        std::free(buffer);
        throw;
    }
    std::fclose(memory);
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace vek::image

// PNG files from independently deflated bands: each band is a deflate stream
// of its own ended on a byte boundary without closing the whole (a sync
// flush), the last one closed; their checksums are combined in order.
#include "tools/swatch/png_bands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <zlib.h>

#include "tools/swatch/atomic_write.h"
#include "tools/swatch/image.h"

namespace vek::swatch {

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

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char zlib_header[2] = {0x78, 0x01};  // deflate, 32 KiB window, fastest
constexpr int srgb_perceptual = 0;
constexpr std::uint32_t gamma_srgb = 45455;  // 1 / 2.2 in units of 1e-5
// The sRGB white point and primaries, x and y in units of 1e-5.
constexpr std::uint32_t srgb_chromaticities[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

void put32(std::vector<unsigned char> &out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void write_chunk(FILE *f, const char type[4], const unsigned char *data, std::size_t size, const std::string &path) {
    std::vector<unsigned char> head;
    put32(head, static_cast<std::uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(type), 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::vector<unsigned char> tail;
    put32(tail, static_cast<std::uint32_t>(crc));
    if (std::fwrite(head.data(), 1, head.size(), f) != head.size() ||
        (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fwrite(tail.data(), 1, tail.size(), f) != tail.size())
        throw ImageError("cannot write " + path);
}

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

void PngBands::write(const std::string &path) const {
    uLong adler = 1;
    for (const Band &b : bands_) {
        if (!b.done) throw ImageError("cannot write " + path + ": a band was never encoded");
        adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.raw_bytes));
    }
    write_atomically(path, [&](const std::string &tmp) {
        std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(tmp.c_str(), "wb"), &std::fclose);
        if (!file) throw ImageError("cannot write " + path);
        FILE *f = file.get();
        if (std::fwrite(png_signature, 1, sizeof png_signature, f) != sizeof png_signature)
            throw ImageError("cannot write " + path);
        constexpr unsigned char colour_types[5] = {0, 0 /* grey */, 4 /* grey + alpha */, 2 /* RGB */, 6 /* RGBA */};
        std::vector<unsigned char> ihdr;
        put32(ihdr, static_cast<std::uint32_t>(width_));
        put32(ihdr, static_cast<std::uint32_t>(height_));
        ihdr.insert(ihdr.end(), {8, colour_types[channels_], 0, 0, 0});  // depth; deflate, adaptive filters, no interlace
        write_chunk(f, "IHDR", ihdr.data(), ihdr.size(), path);
        const unsigned char srgb = srgb_perceptual;
        write_chunk(f, "sRGB", &srgb, 1, path);
        std::vector<unsigned char> gama;
        put32(gama, gamma_srgb);
        write_chunk(f, "gAMA", gama.data(), gama.size(), path);
        std::vector<unsigned char> chrm;
        for (std::uint32_t v : srgb_chromaticities) put32(chrm, v);
        write_chunk(f, "cHRM", chrm.data(), chrm.size(), path);
        std::vector<unsigned char> trailer;
        put32(trailer, static_cast<std::uint32_t>(adler));
        for (std::size_t i = 0; i < bands_.size(); ++i) {
            std::vector<unsigned char> data;
            const std::vector<unsigned char> &d = bands_[i].deflated;
            if (i == 0) data.insert(data.end(), zlib_header, zlib_header + 2);
            data.insert(data.end(), d.begin(), d.end());
            if (i + 1 == bands_.size()) data.insert(data.end(), trailer.begin(), trailer.end());
            write_chunk(f, "IDAT", data.data(), data.size(), path);
        }
        write_chunk(f, "IEND", nullptr, 0, path);
        if (std::fflush(f) != 0) throw ImageError("cannot write " + path);
    });
}

}  // namespace vek::swatch

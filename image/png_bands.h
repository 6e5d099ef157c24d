// A PNG written band by band: each band of rows is filtered and deflated on
// its own, by whichever thread has its pixels, and the file is the bands'
// streams joined in order. The encoding thus runs in parallel, and beside
// the render instead of after it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace vek::image {

class PngBands {
public:
    // An 8-bit image of `channels` bytes per pixel (1 grey, 3 RGB, 4 RGBA),
    // cut into bands of `band_rows` rows (the last may be shorter).
    PngBands(int width, int height, int channels, int band_rows);

    int bands() const { return static_cast<int>(bands_.size()); }
    int band_rows() const { return band_rows_; }

    // Filters and deflates band `band`, whose rows are read from `pixels`
    // (row y at pixels + y * width * channels; only the band's own rows are
    // read, so the band is the same whatever its neighbours hold yet).
    // Distinct bands may be encoded at the same time.
    void encode(int band, const unsigned char *pixels);

    // Writes the file (all or nothing) once every band is encoded.
    void write(const std::string &path) const;
    // The same file's bytes, kept in memory (a picture sent over the network).
    std::vector<unsigned char> bytes() const;

private:
    // The whole file onto an open stream; `name` says what it is in messages.
    void write_to(FILE *file, const std::string &name) const;

    struct Band {
        std::vector<unsigned char> deflated;
        unsigned long adler = 1;
        std::size_t raw_bytes = 0;
        bool done = false;
    };
    int width_, height_, channels_, band_rows_;
    std::vector<Band> bands_;
};

}  // namespace vek::image

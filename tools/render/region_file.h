// Parts of a frame in files of their own: a region is rendered into an EXR
// whose display window is the whole frame and whose data window is the
// region, and regions are merged into the frame. Every pixel is a function of
// its own samples, so the merged frame has the bits of the frame rendered in
// one go.
#pragma once

#include <string>
#include <vector>

#include "tools/swatch/image.h"

namespace vek::render {

// Pixels [x0, x1) x [y0, y1) of the frame, row 0 at the top.
struct Region {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

// What a region file's header says of the frame it belongs to: the
// fingerprint's digest, and its items one per line (to say what differs).
constexpr const char *fingerprint_attribute = "vekFingerprint";
constexpr const char *frame_attribute = "vekFrame";

// How a part is compressed unless the command line says otherwise: parts are
// copied between machines and read once by the merge, so they are packed
// (zip at deflate level 1, the fastest that packs well).
constexpr swatch::ExrCompression default_region_compression = swatch::ExrCompression::zip;

// Writes `image` (the region's pixels) as that region of a frame of
// frame_width x frame_height, with the frame's fingerprint, all or nothing.
void write_region_exr(const std::string &path, const swatch::Image &image, int frame_width, int frame_height,
                      const Region &region, const std::vector<std::string> &fingerprint_items,
                      swatch::ExrCompression compression = default_region_compression);

// Joins region files into the frame and writes it to `output`: an EXR of
// every channel (with `exr`) or, for a ".png", the lit image. The files must
// carry one fingerprint, share the frame's size and channels and cover it
// exactly once; otherwise ImageError names the file at fault (the odd one
// out) and nothing is written.
void merge_regions(const std::vector<std::string> &inputs, const std::string &output,
                   const swatch::ExrOptions &exr = {});

}  // namespace vek::render

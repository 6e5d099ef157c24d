// Writing baked maps: EXR (float, unclamped, every channel its own; scanline,
// or tiled with or without OpenEXR's mip-map levels) and PNG (8 or 16 bits
// per sample, display-encoded with the sRGB transfer or linear). Output names
// may hold the UDIM token, replaced by each tile's number.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"

namespace vek::bake {

// The token an output name carries to be one file per UDIM tile.
constexpr const char *udim_token = "<UDIM>";
// The side of an EXR tile, in texels.
constexpr int exr_tile_side = 64;

struct MapFormat {
    bool tiled = false;    // EXR: tiles instead of scanlines
    bool mipmaps = false;  // EXR: tiled, with mip-map levels (each level halves, rounding down)
    image::ExrCompression compression = image::ExrCompression::none;
    int png_bits = 8;         // 8 or 16
    bool png_linear = false;  // PNG: values stored as they are rather than sRGB-encoded (alpha is always linear)
};

// `pattern` with every UDIM token replaced by `udim`.
std::string tile_path(const std::string &pattern, int udim);
bool has_udim_token(const std::string &pattern);

// Throws BakeError for an output name or format the writers cannot honour
// (an unknown extension, tiles for a PNG, a bit depth other than 8 or 16).
void check_map_output(const std::string &pattern, const MapFormat &format);

// Writes one map to `path`. An EXR holds every channel; a PNG writes each
// layer of the image (see image::image_layers) to a file, the first to
// `path` and each further one (a struct member, "coverage") to
// <stem>.<layer>.png beside it. Returns the files written.
std::vector<std::string> write_map(const std::string &path, const image::Image &image, const MapFormat &format);

// One UDIM tile's map.
struct TileMap {
    int udim;
    const image::Image *image;
};

// Writes every tile's map (each as write_map does) all or nothing: into a
// folder of their own beside the output first, and moved into place only once
// every file is written; on a fault that folder goes and no map is left.
// Returns the files written.
std::vector<std::string> write_tile_maps(const std::string &pattern, const std::vector<TileMap> &maps,
                                         const MapFormat &format);

// The mip-map level below `level`: each texel the mean of the 2 x 2 texels
// above it (the last row or column alone when a side is 1).
image::Image next_mip_level(const image::Image &level);

}  // namespace vek::bake

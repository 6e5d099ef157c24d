// A network rendered straight into its files: each finished tile goes into
// what the file keeps (the written channels as float for EXR, the 8-bit
// pixels of each layer for PNG, whose bands are deflated as soon as the
// render finishes them), so a swatch holds what it writes and little more.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"
#include "render/tiles.h"
#include "stand_in_host/network.h"

namespace vek::render {

struct OutputOptions {
    image::ExrOptions exr;  // its thread count is the render's
};

// How long the render and the write took, in seconds: a PNG's encoding of
// the bands runs inside the render and counts there.
struct OutputTimes {
    double render = 0.0;
    double write = 0.0;
};

// Renders the network's chosen output into `path` (.exr or .png, as
// write_image would write the image render_network returns: the same files,
// the same pixel values). Returns the files written.
std::vector<std::string> render_network_to_file(const host::Network &network, const Swatch &swatch, int threads,
                                                const std::string &path, const OutputOptions &options = {},
                                                bool progress = false, OutputTimes *times = nullptr);

}  // namespace vek::render

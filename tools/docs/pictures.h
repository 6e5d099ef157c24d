// The reference's pictures: a network's swatch rendered by the swatch
// renderer, or a scene by the scene renderer, each written as a small PNG.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/docs/shader_notes.h"

namespace vek::docs {

struct Picture {
    std::string file;                              // relative to the folder the pictures go to
    nlohmann::ordered_json network;                // its swatch is the picture
    std::string output;                            // the output shown; "" the network's own
    View view = View::color;
    int size = 0;                                  // pixels a side of a swatch; 0 the settings' size
    // A scene instead of the network: rendered by the scene renderer, lit,
    // `size` pixels a side.
    nlohmann::ordered_json scene;
};

struct PictureSettings {
    std::vector<std::string> search_path;
    int size = 64;     // pixels a side of a swatch
    int samples = 2;   // per axis and pixel
    int threads = 0;   // 0: every core
};

// The page's network with `params` merged into the shown node's parameters and
// `scene` merged into the whole document (JSON merge patches).
nlohmann::ordered_json shown_with(nlohmann::ordered_json network, const nlohmann::ordered_json &params,
                                  const nlohmann::ordered_json &scene = nullptr);

// The shader ball: a sphere on a floor under two lights, the network (its
// nodes and output) the sphere's material, and a locator instance "target"
// beside the sphere for a distance shader to measure from.
nlohmann::ordered_json shader_ball(const nlohmann::ordered_json &network);

// Renders every picture into <folder>/<file>: every network is read first
// (a bad one throws before anything is written), then the pictures are
// rendered in parallel and each written whole.
void render_pictures(const std::vector<Picture> &pictures, const std::string &folder,
                     const PictureSettings &settings);

// The same pictures as the bytes of their PNG files, kept in memory.
std::vector<std::vector<unsigned char>> picture_pngs(const std::vector<Picture> &pictures,
                                                     const PictureSettings &settings);

}  // namespace vek::docs

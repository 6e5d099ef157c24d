// Image maps: a material that is an EXR file's colour looked up at the hit's
// texture coordinates, so a map baked from a material can be seen on the
// mesh it was baked for.
#pragma once

#include <string>
#include <vector>

#include "host/mi_types.h"

namespace vek::scene {

// Bounds checked before the texels are allocated.
constexpr int max_texture_side = 16384;
constexpr std::size_t max_texture_file_bytes = 1u << 30;

// RGBA texels, row 0 at the top (v = 1), as the baker writes them.
struct TextureMap {
    int width = 0, height = 0;
    std::vector<float> rgba;  // four per texel

    // The colour at (u, v): bilinear between texel centres, wrapping at
    // every edge (u and v beyond 0..1 repeat the map).
    miColor lookup(float u, float v) const;
};

// Reads an EXR file's R, G, B and A (alpha 1 when the file has none). Faults
// throw SceneError, the message starting with `where`.
TextureMap read_texture_map(const std::string &path, const std::string &where);

}  // namespace vek::scene

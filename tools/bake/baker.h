// Baking: a material (a shader network) shaded over an instance's surface
// into texture maps laid out by the instance's texture coordinates, one map
// per UDIM tile the layout covers.
//
// Every sample is shaded as the scene renderer shades a hit: the point in
// world space, the instance as the current instance, texture space 0 the
// sample's (u, v, 0) and texture space 1 the point in the instance's object
// space, so a distance to another instance bakes as it renders. A texel is
// the mean of its samples (see texel_raster.h for which samples and where),
// summed in double in a fixed order: the same bits for any thread count.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "stand_in_host/network.h"
#include "tools/bake/edge_padding.h"
#include "tools/bake/texel_raster.h"
#include "tools/bake/texture_layout.h"
#include "tools/swatch/image.h"

namespace vek::bake {

// Bounds checked before anything is allocated for the maps.
constexpr int max_map_side = 16384;
constexpr int max_samples = 16;  // per axis
constexpr int max_padding = 1024;
constexpr std::size_t max_map_bytes = 4ull << 30;  // all tiles' float maps held in memory
// Texels of padding around each chart unless asked otherwise: enough for a
// renderer's bilinear lookups three mip-map levels down. Maps with mip-map
// levels are filled (fill_padding) instead: each smaller level averages ever
// wider squares, which at any finite padding reach the empty texels beyond
// and darken the level towards transparent black along every seam.
constexpr int default_padding = 8;

struct BakeSettings {
    int width = 1024;
    int height = 1024;
    int samples = 1;  // per axis
    int padding = default_padding;  // rings of texels padded, or fill_padding: every empty texel
    int threads = 0;  // 0: as many as the machine has
    bool progress = false;  // a progress bar on standard error once the bake runs past a second
};

// One tile's map: the network's channels, then "coverage" (1 on texels the
// layout covers, 0 on padded and empty ones).
struct BakedTile {
    int udim = udim_first;
    swatch::Image image;
    Overlaps overlaps;  // where the layout has texels of this tile more than once
};

struct BakeResult {
    std::vector<BakedTile> tiles;  // by UDIM number
    std::size_t overlapped = 0;    // texels some sample of which lies inside two triangles or more, in all tiles
};

// The instance to bake by name: its index in the scene. Throws BakeError
// naming the file and the instance when there is none, or it has no surface
// laid out in triangles (a locator, a sphere, a disc).
int bake_instance(const scene::Scene &scene, const std::string &name);

// Throws BakeError for settings out of bounds.
void check_settings(const BakeSettings &settings);

// The UDIM numbers of the maps bake() makes for the instance, in order.
std::vector<int> layout_udims(const scene::Scene &scene, int instance, const BakeSettings &settings);

// Bakes `network` (one of the scene's materials, or a network loaded with the
// scene's instances) over instance `instance`.
BakeResult bake(const scene::Scene &scene, int instance, const host::Network &network, const BakeSettings &settings);

}  // namespace vek::bake

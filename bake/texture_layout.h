// A mesh's texture layout as a baker sees it: the UDIM tiles its texture
// coordinates cover, and each tile's triangles in texel units of the map.
//
// Tiles: texture coordinates (u, v) lie in tile 1001 + floor(u) + 10 floor(v),
// u from 0 to 10 and v from 0 to 100. A triangle belongs to every tile its
// uv area overlaps (one, unless it straddles a tile's edge, where each tile
// gets its part). Texel units: texel (x, y) of a width x height map is the
// square [x, x + 1] x [y, y + 1], row 0 at the top, so texel units run
// s = (u - column) * width and t = (row + 1 - v) * height.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/scene.h"

namespace vek::bake {

// Bad input or settings: the message names the file, the entry and the field.
struct BakeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr int udim_first = 1001;
constexpr int udim_columns = 10;  // tiles per row of the UDIM numbering
constexpr int udim_rows = 100;    // rows up to tile 1999 + 1 - 1000

// One triangle of a tile in texel units, its corners in the order that gives
// it a positive area there (t runs down the map, against v), each corner's
// mesh vertex kept so a point inside can be carried to the surface.
struct UvTriangle {
    std::uint32_t triangle;  // index among the mesh's triangles
    std::uint32_t vertex[3];
    double s[3], t[3];
    double area2;  // twice the area in texels, > 0
};

struct UdimTile {
    int udim = udim_first;
    int column = 0, row = 0;  // the tile's offset in u and v
    std::vector<UvTriangle> triangles;  // in the mesh's order
};

// Bounds the layout's triangles summed over its tiles: a triangle laid across
// many tiles counts once in each.
constexpr std::size_t max_layout_triangles = std::size_t(1) << 26;

// The tiles of the mesh's layout for a width x height map, by UDIM number.
// Triangles without area in texture space cover nothing and are left out;
// `skipped` (when given) counts them. Throws BakeError, the message starting
// with `where`, when the mesh has no texture coordinates of its own or some
// lie outside the UDIM tiles.
std::vector<UdimTile> udim_tiles(const scene::Mesh &mesh, int width, int height, const std::string &where,
                                 std::size_t *skipped = nullptr);

}  // namespace vek::bake

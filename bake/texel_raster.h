// Rasterising a tile's triangles in texture space: for every texel of the
// map, which surface point each of its N x N samples shades.
//
// Coverage is conservative: a texel is covered when some triangle overlaps
// its square with any area at all, so a triangle thinner than a texel still
// reaches the texels it crosses. A covered texel's samples sit at the centres
// of an N x N grid of cells over the texel (the swatch's sample positions);
// each takes the first triangle, in the mesh's order, that contains it, a
// point on an edge shared by two triangles belonging to one of them only:
// the triangle to the edge's right in the map, or below it where the edge
// runs level (t runs down). A sample that no triangle
// contains, in a texel covered all the same (near a chart's edge, or a
// sliver), moves to the nearest point of the triangles overlapping the
// texel. A texel where some sample lies inside two triangles or more is
// counted as overlapped: the layout has it more than once.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bake/texture_layout.h"

namespace vek::bake {

// The square of texels rasterised as one piece of work.
constexpr int bin_size = 16;

// The pairs of overlapping triangles an overlap report keeps: enough to find
// the shells laid over each other, few enough to read.
constexpr std::size_t overlap_pairs_kept = 3;

// Where a layout overlaps itself within a map: the texels some sample of
// which lies inside two triangles or more, the rectangle around them, and the
// first pairs of such triangles (their indices among the mesh's triangles,
// the lower first), in order. Adding up reports in any order gives the same.
struct Overlaps {
    std::size_t texels = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of those texels, end exclusive (when texels > 0)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;

    void clear();
    void add_texel(int x, int y);
    void add_pair(std::uint32_t a, std::uint32_t b);
    void add(const Overlaps &other);
};

// One sample: the surface point by its triangle (index among the tile's) and
// its barycentric weights (corner 0's is 1 - b1 - b2), and the texture
// coordinates shaded there.
struct TexelSample {
    std::uint32_t triangle;
    double b1, b2;
    float u, v;
};

// The samples of one bin: per texel, row by row over the bin, the index of
// its first sample (samples per texel follow it in row order of the grid), or
// -1 when no triangle covers it.
struct BinSamples {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the bin's texels, end exclusive
    std::vector<std::int32_t> first;
    std::vector<TexelSample> samples;
    Overlaps overlaps;
    std::vector<std::uint32_t> covering;  // scratch: the triangles overlapping one texel
};

// A triangle made ready for rasterising: its bounds, and its edge functions
// E(p) = c + p.s ds + p.t dt, E[k] the one opposite corner k, so that
// E[k](p) / area2 is corner k's weight at p; `owns` says whether a point on the edge
// (E == 0) belongs to this triangle.
struct RasterTriangle {
    double s_lo, s_hi, t_lo, t_hi;
    double c[3], ds[3], dt[3];
    bool owns[3];
};

class TileRaster {
public:
    // The tile's triangles sorted into bins of a width x height map; the
    // tile must outlive the raster.
    TileRaster(const UdimTile &tile, int width, int height, int samples);

    int bins() const { return bins_x_ * bins_y_; }
    const UdimTile &tile() const { return tile_; }
    // Rasterises bin `bin` into `out` (which keeps its memory from bin to bin).
    void rasterise(int bin, BinSamples &out) const;

private:
    const UdimTile &tile_;
    int width_, height_, samples_;
    int bins_x_, bins_y_;
    // The triangles whose bounds reach each bin: bin b's are
    // indices_[offsets_[b]] to indices_[offsets_[b + 1]], in the tile's order.
    std::vector<std::size_t> offsets_;
    std::vector<std::uint32_t> indices_;
    std::vector<RasterTriangle> prepared_;  // per triangle of the tile
};

}  // namespace vek::bake

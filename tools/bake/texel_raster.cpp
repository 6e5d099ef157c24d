// Conservative rasterisation in texel units with edge functions. An edge
// function is evaluated as (a x b) + p.s (a.t - b.t) + p.t (b.s - a.s), so the
// same edge walked the other way gives exactly the negated value: two
// triangles sharing an edge agree on which side of it a sample lies.
#include "tools/bake/texel_raster.h"

#include <algorithm>
#include <cmath>

namespace vek::bake {

namespace {

// w = c + s ds + t dt for edge k equals (b - a) × (p - a), twice the signed area of the triangle
// (a, b, p); it is zero on the edge, and the three together sum to twice the whole triangle's
// signed area.
RasterTriangle prepare(const UvTriangle &tri) {
    RasterTriangle r;
    r.s_lo = std::min({tri.s[0], tri.s[1], tri.s[2]}), r.s_hi = std::max({tri.s[0], tri.s[1], tri.s[2]});
    r.t_lo = std::min({tri.t[0], tri.t[1], tri.t[2]}), r.t_hi = std::max({tri.t[0], tri.t[1], tri.t[2]});
    for (int k = 0; k < 3; ++k) {
        const int a = (k + 1) % 3, b = (k + 2) % 3;  // the edge opposite corner k
        r.c[k] = tri.s[a] * tri.t[b] - tri.t[a] * tri.s[b];
        r.ds[k] = tri.t[a] - tri.t[b];
        r.dt[k] = tri.s[b] - tri.s[a];
        // Of the two directions of an edge exactly one owns it.
        r.owns[k] = r.ds[k] > 0 || (r.ds[k] == 0 && r.dt[k] > 0);
    }
    return r;
}

// Whether the triangle overlaps the texel [x, x + 1] x [y, y + 1] with some
// area: the bounds, then each edge against the square's corner deepest on
// its inner side (separating axes of a triangle and a square).
bool overlaps(const RasterTriangle &r, int x, int y) {
    // The bounds test is strict, so a triangle that only touches the texel along a line, say s_hi
    // == x, is left out.
    if (!(r.s_hi > x && r.s_lo < x + 1 && r.t_hi > y && r.t_lo < y + 1)) return false;
    // For each edge the square's corner with the largest edge value is x + 1 when ds > 0 and y + 1
    // when dt > 0; if even that corner is not strictly inside, the whole square lies outside that
    // edge.
    for (int k = 0; k < 3; ++k)
        if (!(r.c[k] + (r.ds[k] > 0 ? x + 1 : x) * r.ds[k] + (r.dt[k] > 0 ? y + 1 : y) * r.dt[k] > 0)) return false;
    return true;
}

bool inside(const RasterTriangle &r, double s, double t, double w[3]) {
    for (int k = 0; k < 3; ++k) {
        w[k] = r.c[k] + s * r.ds[k] + t * r.dt[k];
        // A sample exactly on an edge (w == 0) counts only where owns is set; a neighbour walking
        // the same edge the other way has ds and dt negated, so exactly one of the two triangles
        // takes it and none is counted twice or missed.
        if (!(w[k] > 0 || (w[k] == 0 && r.owns[k]))) return false;
    }
    return true;
}

// The point of the triangle nearest (s, t), as its corners' weights, and the
// squared distance to it.
double nearest(const UvTriangle &tri, double s, double t, double weight[3]) {
    weight[0] = 1, weight[1] = weight[2] = 0;  // the first corner until an edge is nearer
    double best = INFINITY;
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const double es = tri.s[b] - tri.s[a], et = tri.t[b] - tri.t[a];
        const double length2 = es * es + et * et;
        // The point's position along the edge as a fraction of it; a zero-length edge gives 0, its
        // first corner.
        double along = length2 > 0 ? ((s - tri.s[a]) * es + (t - tri.t[a]) * et) / length2 : 0;
        // Clamping to 0..1 keeps the nearest point on the segment, at a corner when the projection
        // falls past either end.
        along = std::min(1.0, std::max(0.0, along));
        const double ds = tri.s[a] + along * es - s, dt = tri.t[a] + along * et - t;
        const double d2 = ds * ds + dt * dt;
        if (d2 < best) {
            best = d2;
            // The three indices sum to 3, so 3 - a - b is the third corner, e.g. a = 2, b = 0
            // gives 1.
            weight[a] = 1 - along, weight[b] = along, weight[3 - a - b] = 0;
        }
    }
    return best;
}

}  // namespace

void Overlaps::clear() {
    texels = 0;
    pairs.clear();
}

void Overlaps::add_texel(int x, int y) {
    // The first texel sets the box; later texels widen it, with x1 and y1 one past the last texel.
    if (texels++ == 0) {
        x0 = x, y0 = y, x1 = x + 1, y1 = y + 1;
        return;
    }
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
}

void Overlaps::add_pair(std::uint32_t a, std::uint32_t b) {
    // Pairs are stored with the smaller number first, so (a, b) and (b, a) are the same pair.
    const std::pair<std::uint32_t, std::uint32_t> pair{std::min(a, b), std::max(a, b)};
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), pair);
    if (at != pairs.end() && *at == pair) return;
    // The list is kept sorted and holds at most overlap_pairs_kept of the smallest pairs: a new
    // pair past the end of a full list is dropped, and an insert that overflows it drops the
    // largest.
    if (pairs.size() == overlap_pairs_kept && at == pairs.end()) return;
    pairs.insert(at, pair);
    if (pairs.size() > overlap_pairs_kept) pairs.pop_back();
}

void Overlaps::add(const Overlaps &other) {
    // An empty box is never merged: its x0..y1 hold nothing meaningful.
    if (other.texels == 0) return;
    if (texels == 0) {
        x0 = other.x0, y0 = other.y0, x1 = other.x1, y1 = other.y1;
    } else {
        x0 = std::min(x0, other.x0), y0 = std::min(y0, other.y0);
        x1 = std::max(x1, other.x1), y1 = std::max(y1, other.y1);
    }
    texels += other.texels;
    // Through add_pair, so the merged list stays sorted, without duplicates and within the cap.
    for (const auto &p : other.pairs) add_pair(p.first, p.second);
}

TileRaster::TileRaster(const UdimTile &tile, int width, int height, int samples)
    : tile_(tile), width_(width), height_(height), samples_(samples) {
    // Rounded up, so a partial last bin takes the texels left over at the right and bottom edges.
    bins_x_ = (width + bin_size - 1) / bin_size;
    bins_y_ = (height + bin_size - 1) / bin_size;
    // The bins each triangle's bounds reach, clipped to the map; counted
    // first, then filled in the tile's order.
    const auto reach = [&](const UvTriangle &tri, int &bx0, int &by0, int &bx1, int &by1) {
        const double s_lo = std::min({tri.s[0], tri.s[1], tri.s[2]}), s_hi = std::max({tri.s[0], tri.s[1], tri.s[2]});
        const double t_lo = std::min({tri.t[0], tri.t[1], tri.t[2]}), t_hi = std::max({tri.t[0], tri.t[1], tri.t[2]});
        // Triangle coordinates are in texel units; floor then clamping to 0..size - 1 puts a
        // triangle reaching past the map into the edge bins instead of out of range.
        const auto texel = [](double c, int size) { return static_cast<int>(std::min<double>(size - 1, std::max(0.0, std::floor(c)))); };
        bx0 = texel(s_lo, width) / bin_size, bx1 = texel(s_hi, width) / bin_size;
        by0 = texel(t_lo, height) / bin_size, by1 = texel(t_hi, height) / bin_size;
    };
    for (const UvTriangle &tri : tile.triangles) prepared_.push_back(prepare(tri));
    // One slot more than bins: counts go to bin + 1, so the running sum below leaves each bin's
    // first index at offsets_[bin] and its end at offsets_[bin + 1].
    offsets_.assign(std::size_t(bins()) + 1, 0);
    for (const UvTriangle &tri : tile.triangles) {
        int bx0, by0, bx1, by1;
        reach(tri, bx0, by0, bx1, by1);
        for (int by = by0; by <= by1; ++by)
            for (int bx = bx0; bx <= bx1; ++bx) ++offsets_[std::size_t(by) * bins_x_ + bx + 1];
    }
    for (std::size_t b = 1; b < offsets_.size(); ++b) offsets_[b] += offsets_[b - 1];
    indices_.resize(offsets_.back());
    // Each bin's next write position; filling in triangle order keeps every bin's list ascending,
    // which fixes which containing triangle a sample takes first.
    std::vector<std::size_t> next(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t i = 0; i < tile.triangles.size(); ++i) {
        int bx0, by0, bx1, by1;
        reach(tile.triangles[i], bx0, by0, bx1, by1);
        for (int by = by0; by <= by1; ++by)
            for (int bx = bx0; bx <= bx1; ++bx) indices_[next[std::size_t(by) * bins_x_ + bx]++] = std::uint32_t(i);
    }
}

void TileRaster::rasterise(int bin, BinSamples &out) const {
    // Bins are numbered row by row; the last row and column are cut to the map's size.
    out.x0 = (bin % bins_x_) * bin_size, out.y0 = (bin / bins_x_) * bin_size;
    out.x1 = std::min(width_, out.x0 + bin_size), out.y1 = std::min(height_, out.y0 + bin_size);
    // -1 marks a texel no triangle covers; otherwise it holds the index of the texel's first
    // sample, and its samples × samples samples follow one after another.
    out.first.assign(std::size_t(out.x1 - out.x0) * (out.y1 - out.y0), -1);
    out.samples.clear();
    out.overlaps.clear();
    const std::uint32_t *begin = indices_.data() + offsets_[bin], *end = indices_.data() + offsets_[bin + 1];
    // An empty bin leaves every texel at -1 and no samples.
    if (begin == end) return;
    const int n = samples_;
    std::size_t texel = 0;
    for (int y = out.y0; y < out.y1; ++y)
        for (int x = out.x0; x < out.x1; ++x, ++texel) {
            out.covering.clear();
            for (const std::uint32_t *i = begin; i != end; ++i)
                if (overlaps(prepared_[*i], x, y)) out.covering.push_back(*i);
            if (out.covering.empty()) continue;
            out.first[texel] = static_cast<std::int32_t>(out.samples.size());
            bool overlapped = false;
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    // The swatch's sample positions, in texel units and in uv.
                    const double s = x + (sx + 0.5) / n, t = y + (sy + 0.5) / n;
                    // Row y counts down from the top, so v is flipped: y = 0 gives v near 1.
                    const double u = (x + (sx + 0.5) / n) / width_, v = 1.0 - (y + (sy + 0.5) / n) / height_;
                    // The texel's position in the whole layout, column plus u and row plus v;
                    // triangle and weights are overwritten below.
                    TexelSample sample{0, 0, 0, static_cast<float>(tile_.column + u), static_cast<float>(tile_.row + v)};
                    int containing = 0;
                    for (std::uint32_t i : out.covering) {
                        double w[3];
                        if (!inside(prepared_[i], s, t, w)) continue;
                        const double area2 = tile_.triangles[i].area2;
                        // The first containing triangle, the lowest index, gives the sample; w[1]
                        // and w[2] over area2 are its corner weights, corner 0's being what is
                        // left of 1.
                        if (containing == 0) sample = {i, w[1] / area2, w[2] / area2, sample.u, sample.v};
                        // Only the second containing triangle records a pair, with the first; a
                        // third adds none for this sample.
                        if (containing++ == 1)
                            out.overlaps.add_pair(tile_.triangles[sample.triangle].triangle, tile_.triangles[i].triangle);
                    }
                    overlapped |= containing > 1;
                    // A sample in no triangle on a partly covered texel moves to the nearest point
                    // of the covering triangles, and its u and v are taken from that point so it
                    // is shaded on the surface.
                    if (containing == 0) {
                        double best = INFINITY;
                        for (std::uint32_t i : out.covering) {
                            const UvTriangle &tri = tile_.triangles[i];
                            double w[3];
                            const double d2 = nearest(tri, s, t, w);
                            if (d2 < best) {
                                best = d2;
                                const double ps = w[0] * tri.s[0] + w[1] * tri.s[1] + w[2] * tri.s[2];
                                const double pt = w[0] * tri.t[0] + w[1] * tri.t[1] + w[2] * tri.t[2];
                                // The same flip as for v above: pt / height counted down from the
                                // top of the tile.
                                sample = {i, w[1], w[2], static_cast<float>(tile_.column + ps / width_),
                                          static_cast<float>(tile_.row + 1 - pt / height_)};
                            }
                        }
                    }
                    out.samples.push_back(sample);
                }
            // A texel counts once however many of its samples lie in two triangles.
            if (overlapped) out.overlaps.add_texel(x, y);
        }
}

}  // namespace vek::bake

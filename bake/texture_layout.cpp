// Sorting a mesh's triangles into UDIM tiles and turning their texture
// coordinates into texel units.
#include "bake/texture_layout.h"

#include <cmath>
#include <map>
#include <utility>

namespace vek::bake {

std::vector<UdimTile> udim_tiles(const scene::Mesh &mesh, int width, int height, const std::string &where,
                                 std::size_t *skipped) {
    if (mesh.uvs_generated) throw BakeError(where + ": the mesh has no texture coordinates to bake onto");
    std::map<int, UdimTile> tiles;
    std::size_t flat = 0, placed = 0;
    const std::size_t count = mesh.triangles.size() / 3;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t *corner = &mesh.triangles[3 * i];
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = mesh.uvs[2 * corner[k]];
            v[k] = mesh.uvs[2 * corner[k] + 1];
            if (!std::isfinite(u[k]) || !std::isfinite(v[k]))
                throw BakeError(where + ": triangle " + std::to_string(i) + " has texture coordinates that are not finite");
        }
        const double u_lo = std::fmin(u[0], std::fmin(u[1], u[2])), u_hi = std::fmax(u[0], std::fmax(u[1], u[2]));
        const double v_lo = std::fmin(v[0], std::fmin(v[1], v[2])), v_hi = std::fmax(v[0], std::fmax(v[1], v[2]));
        // Twice the signed area in uv: its sign says which way the corners turn.
        const double uv_area2 = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
        if (uv_area2 == 0) {
            ++flat;
            continue;
        }
        // The tiles the triangle's bounds overlap with some area: a corner on
        // a tile's edge does not reach into the next tile.
        const int c0 = static_cast<int>(std::floor(u_lo)), c1 = static_cast<int>(std::ceil(u_hi)) - 1;
        const int r0 = static_cast<int>(std::floor(v_lo)), r1 = static_cast<int>(std::ceil(v_hi)) - 1;
        if (u_lo < 0 || v_lo < 0 || u_hi > udim_columns || v_hi > udim_rows)
            throw BakeError(where + ": triangle " + std::to_string(i) + " has texture coordinates outside the UDIM tiles "
                            "(u from 0 to " + std::to_string(udim_columns) + ", v from 0 to " +
                            std::to_string(udim_rows) + ")");
        placed += std::size_t(c1 - c0 + 1) * std::size_t(r1 - r0 + 1);
        if (placed > max_layout_triangles)
            throw BakeError(where + ": the layout's triangles over all its tiles number more than " +
                            std::to_string(max_layout_triangles));
        for (int row = r0; row <= r1; ++row)
            for (int column = c0; column <= c1; ++column) {
                const int udim = udim_first + column + udim_columns * row;
                UdimTile &tile = tiles[udim];
                tile.udim = udim, tile.column = column, tile.row = row;
                UvTriangle t;
                t.triangle = static_cast<std::uint32_t>(i);
                // Texel units flip v, so a triangle counter-clockwise in uv
                // turns clockwise in the map: swap two corners to keep the
                // area positive.
                const int order[3] = {0, uv_area2 > 0 ? 2 : 1, uv_area2 > 0 ? 1 : 2};
                for (int k = 0; k < 3; ++k) {
                    t.vertex[k] = corner[order[k]];
                    t.s[k] = (u[order[k]] - column) * width;
                    t.t[k] = (row + 1 - v[order[k]]) * height;
                }
                t.area2 = (t.s[1] - t.s[0]) * (t.t[2] - t.t[0]) - (t.s[2] - t.s[0]) * (t.t[1] - t.t[0]);
                if (!(t.area2 > 0)) continue;  // too thin to survive the scaling: covers nothing
                tile.triangles.push_back(t);
            }
    }
    if (skipped) *skipped = flat;
    std::vector<UdimTile> out;
    for (auto &entry : tiles)
        if (!entry.second.triangles.empty()) out.push_back(std::move(entry.second));
    if (out.empty()) throw BakeError(where + ": no triangle has any area in texture space");
    return out;
}

}  // namespace vek::bake

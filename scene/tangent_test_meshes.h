// Meshes for the tangent space tests: a latitude-longitude sphere with a seam
// and poles, a wavy strip whose texture is mirrored at its middle, and the
// strip with degenerate triangles added (two corners at one position, no
// texture gradient, alone and joined to others, and one whose vertices no
// other triangle shares).
#pragma once

#include <cmath>

#include "scene/scene.h"

namespace vek::scene::testing {

// u the longitude about +y (0 at +z, 1/4 at +x), v from the south pole (0) to
// the north (1), as the scene's sphere; every (u, v) of the grid its own
// vertex, so the seam at u = 0 / 1 and the poles hold corners with equal
// positions but different texture coordinates.
inline Mesh uv_sphere(int slices, int stacks) {
    constexpr double pi = 3.14159265358979323846;
    Mesh m;
    for (int j = 0; j <= stacks; ++j)
        for (int i = 0; i <= slices; ++i) {
            const double u = double(i) / slices, v = double(j) / stacks;
            const double lon = 2 * pi * u, lat = pi * (v - 0.5);
            miVector p{float(std::sin(lon) * std::cos(lat)), float(std::sin(lat)), float(std::cos(lon) * std::cos(lat))};
            if (j == 0 || j == stacks) p = {0, j == 0 ? -1.0f : 1.0f, 0};
            m.positions.push_back(p);
            m.normals.push_back(p);
            m.uvs.push_back(float(u));
            m.uvs.push_back(float(v));
        }
    const auto at = [&](int i, int j) { return std::uint32_t(j * (slices + 1) + i); };
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i)
            for (std::uint32_t c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                m.triangles.push_back(c);
    return m;
}

// z = 0.2 sin(3x) + 0.1 y^2 over [-1, 1] x [0, 1], u = |x|, v = y: the left
// half's texture is mirrored, and the vertices at x = 0 are shared by both.
inline Mesh mirrored_strip(int columns, int rows) {
    Mesh m;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const float x = -1 + 2.0f * i / columns, y = float(j) / rows;
            m.positions.push_back({x, y, 0.2f * std::sin(3 * x) + 0.1f * y * y});
            const float dx = 0.6f * std::cos(3 * x), dy = 0.2f * y, l = std::sqrt(dx * dx + dy * dy + 1);
            m.normals.push_back({-dx / l, -dy / l, 1 / l});
            m.uvs.push_back(std::fabs(x));
            m.uvs.push_back(y);
        }
    const auto at = [&](int i, int j) { return std::uint32_t(j * (columns + 1) + i); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            for (std::uint32_t c : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)})
                m.triangles.push_back(c);
    return m;
}

inline Mesh strip_with_degenerates() {
    Mesh m = mirrored_strip(8, 4);
    const auto add_vertex = [&](miVector p, miVector n, float u, float v) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.uvs.push_back(u);
        m.uvs.push_back(v);
        return std::uint32_t(m.positions.size() - 1);
    };
    // Two corners at one position, on vertices of the strip: frames from there.
    for (std::uint32_t c : {10u, 10u, 11u, 20u, 21u, 21u}) m.triangles.push_back(c);
    // A real triangle without a texture gradient (all corners at one (u, v)).
    const std::uint32_t a = add_vertex({3, 0, 0}, {0, 0, 1}, 0.5f, 0.5f);
    const std::uint32_t b = add_vertex({4, 0, 0}, {0, 0, 1}, 0.5f, 0.5f);
    const std::uint32_t c = add_vertex({3, 1, 0}, {0, 0, 1}, 0.5f, 0.5f);
    for (std::uint32_t k : {a, b, c}) m.triangles.push_back(k);
    // One without a texture gradient joined to the unmirrored half below its
    // bottom edge (columns 5 and 6): it takes that half's facing.
    const std::uint32_t g = add_vertex({0.375f, -0.3f, 0}, {0, 0, 1}, 0.375f, 0);
    for (std::uint32_t k : {6u, 5u, g}) m.triangles.push_back(k);
    // A collapsed triangle of its own: the default frame.
    const std::uint32_t d = add_vertex({5, 0, 0}, {0, 1, 0}, 0.1f, 0.2f);
    const std::uint32_t e = add_vertex({5, 0, 0}, {0, 1, 0}, 0.3f, 0.2f);
    const std::uint32_t f = add_vertex({6, 0, 0}, {0, 1, 0}, 0.3f, 0.4f);
    for (std::uint32_t k : {d, e, f}) m.triangles.push_back(k);
    return m;
}

}  // namespace vek::scene::testing

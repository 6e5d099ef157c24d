// The plane and the box as triangles.
#include "scene/primitives.h"

namespace vek::scene {

namespace {

// Adds one quad: corners c0..c3 counter-clockwise seen from outside, facing
// `normal`, uv (0,0) (1,0) (1,1) (0,1) at them.
void add_quad(Mesh &m, const miVector (&c)[4], const miVector &normal) {
    // Each quad gets four vertices of its own, so every face keeps its flat normal and its own uv
    // square instead of sharing corners with its neighbours.
    static constexpr float corner_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const auto first = static_cast<std::uint32_t>(m.positions.size());
    for (int i = 0; i < 4; ++i) {
        m.positions.push_back(c[i]);
        m.normals.push_back(normal);
        m.uvs.push_back(corner_uv[i][0]);
        m.uvs.push_back(corner_uv[i][1]);
    }
    // The quad is split along the diagonal c0–c2 into (0, 1, 2) and (0, 2, 3), both keeping the
    // corners' counter-clockwise order and both offset by the quad's first vertex.
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.triangles.push_back(first + i);
}

}  // namespace

Mesh plane_mesh() {
    Mesh m;
    add_quad(m, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {0, 0, 1});
    return m;
}

Mesh box_mesh(const miVector &size) {
    // These are half sizes, so the box is centred on the origin: size (2, 2, 2) puts its faces at
    // ±1.
    const float x = size.x / 2, y = size.y / 2, z = size.z / 2;
    Mesh m;
    add_quad(m, {{x, -y, z}, {x, -y, -z}, {x, y, -z}, {x, y, z}}, {1, 0, 0});
    add_quad(m, {{-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-x, y, -z}}, {-1, 0, 0});
    add_quad(m, {{-x, y, z}, {x, y, z}, {x, y, -z}, {-x, y, -z}}, {0, 1, 0});
    add_quad(m, {{-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}}, {0, -1, 0});
    add_quad(m, {{-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}}, {0, 0, 1});
    add_quad(m, {{x, -y, -z}, {-x, -y, -z}, {-x, y, -z}, {x, y, -z}}, {0, 0, -1});
    return m;
}

}  // namespace vek::scene

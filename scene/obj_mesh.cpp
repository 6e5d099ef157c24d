// OBJ meshes through tinyobjloader: the file is read here (bounded, confined to
// the scene's folder) and parsed from memory, so material libraries it names
// are never opened.
#include "scene/obj_mesh.h"

#include <cmath>
#include <filesystem>

#include <tiny_obj_loader.h>

#include "stand_in_host/file_text.h"
#include "stand_in_host/messages.h"
#include "stand_in_host/number_bounds.h"

namespace vek::scene {

namespace fs = std::filesystem;

// Resolves `relative` against `folder`, or the current directory when `folder` is empty, and
// returns the resolved path. weakly_canonical collapses "." and ".." and follows links in the part
// that exists, so "../x.obj", or a link leading out of the folder, resolves outside and is refused
// below.
std::string confined_path(const std::string &folder, const std::string &relative, const std::string &where) {
    const fs::path given(relative);
    // An empty path would resolve to the folder itself, and an absolute one would replace the base
    // in `base / given`, so both are refused before resolving.
    if (relative.empty() || given.is_absolute())
        throw SceneError(where + ": the path must be relative to the scene's folder, got \"" + relative + "\"");
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    const fs::path full = fs::weakly_canonical(base / given, ec);
    if (ec) throw SceneError(where + ": cannot resolve \"" + relative + "\"");
    // Inside the folder: the base is a prefix of the resolved path, element by element.
    auto b = base.begin(), f = full.begin();
    // The comparison goes element by element: with base /s/scene, /s/scene/m/a.obj passes, while
    // /s/scenery/a.obj fails at the last base element, though a plain string prefix test would
    // pass it.
    for (; b != base.end(); ++b, ++f)
        if (f == full.end() || *b != *f)
            throw SceneError(where + ": \"" + relative + "\" lies outside the scene's folder");
    return full.string();
}

namespace {

miVector sub(const miVector &a, const miVector &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The cross product's length is twice the triangle's area, so read_obj uses it both for the face
// normal's direction and to spot degenerate triangles.
miVector cross(const miVector &a, const miVector &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Refuses the file unless every vertex, normal and texture coordinate, as
// the float it is read into, lies within the bounds of a coordinate. `kind`
// names the statement ("v", "vn", "vt") and `width` its numbers.
void check_numbers(const std::vector<tinyobj::real_t> &values, std::size_t width, const char *kind,
                   const std::string &where, const std::string &path) {
    // Steps through whole groups of `width` values and reports a one-based number: with width 3,
    // the group starting at i = 6 is "v 3".
    for (std::size_t i = 0; i + width <= values.size(); i += width) {
        const std::string problem = host::bounds_problem(&values[i], width, host::coordinate_bounds);
        if (!problem.empty())
            throw SceneError(where + ": \"" + path + "\": " + kind + " " + std::to_string(i / width + 1) + " " +
                             problem);
    }
}

// A normal too short to give a direction (vn 0 0 0) is no normal.
bool usable_normal(const miVector &n) {
    // The squares are taken in double, so very large or very small float components neither
    // overflow nor vanish before the comparison.
    return std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z) >= double(host::min_direction_length);
}

}  // namespace

// Every kept triangle gets three vertices of its own, so positions, normals and uvs (two floats
// per vertex) stay parallel, and `triangles` counts 0, 1, 2, 3, ... in order.
Mesh read_obj(const std::string &path, const std::string &where) {
    std::string text;
    const std::string why = host::read_file_text(path, max_obj_file_bytes, text);
    if (!why.empty()) throw SceneError(where + ": cannot read \"" + path + "\": " + why);

    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    // Triangulation turns every polygon into triangles, so each shape's indices come in threes and
    // the loop below steps by 3.
    config.triangulate = true;
    config.vertex_color = false;
    // The empty second argument is the material library text, so no library named in the file is
    // looked up on disk.
    if (!reader.ParseFromString(text, "", config))
        throw SceneError(where + ": malformed OBJ \"" + path + "\": " + reader.Error());
    const tinyobj::attrib_t &attrib = reader.GetAttrib();
    check_numbers(attrib.vertices, 3, "v", where, path);
    check_numbers(attrib.normals, 3, "vn", where, path);
    check_numbers(attrib.texcoords, 2, "vt", where, path);

    // Corners are counted across all shapes before anything is built, so a file over the bound
    // fails before the mesh is filled; 300 corners are 100 triangles.
    std::size_t corners = 0;
    for (const auto &shape : reader.GetShapes()) corners += shape.mesh.indices.size();
    if (corners == 0) throw SceneError(where + ": \"" + path + "\" has no faces");
    if (corners / 3 > max_mesh_triangles)
        throw SceneError(where + ": \"" + path + "\" has more than " + std::to_string(max_mesh_triangles) +
                         " triangles");

    Mesh m;
    bool missing_normals = false, missing_uvs = false;
    std::size_t degenerate = 0, zero_normals = 0;
    const auto position = [&](int i) -> miVector {
        return {attrib.vertices[3 * i], attrib.vertices[3 * i + 1], attrib.vertices[3 * i + 2]};
    };
    for (const auto &shape : reader.GetShapes()) {
        const auto &indices = shape.mesh.indices;
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            const tinyobj::index_t *corner = &indices[t];
            // Negative indices and indices past the vertices are refused: with 4 vertices (12
            // floats), index 4 would need float 14.
            for (int k = 0; k < 3; ++k)
                if (corner[k].vertex_index < 0 ||
                    static_cast<std::size_t>(corner[k].vertex_index) * 3 + 2 >= attrib.vertices.size())
                    throw SceneError(where + ": \"" + path + "\" has a face with a vertex index out of range");
            const miVector p[3] = {position(corner[0].vertex_index), position(corner[1].vertex_index),
                                   position(corner[2].vertex_index)};
            const miVector n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
            const float area2 = n.x * n.x + n.y * n.y + n.z * n.z;
            // area2 is (2 * area)^2, which is 1 for (0,0,0), (1,0,0), (0,1,0). Zero means
            // collinear corners, the negated comparison also catches NaN, and isfinite catches an
            // overflow to infinity.
            if (!(area2 > 0) || !std::isfinite(area2)) {
                ++degenerate;
                continue;
            }
            const float inv = 1.0f / std::sqrt(area2);
            const miVector face_normal{n.x * inv, n.y * inv, n.z * inv};
            for (int k = 0; k < 3; ++k) {
                const int ni = corner[k].normal_index, ti = corner[k].texcoord_index;
                m.triangles.push_back(static_cast<std::uint32_t>(m.positions.size()));
                m.positions.push_back(p[k]);
                // An index that is negative or past the normals counts as no normal given. Such a
                // corner gets the face normal, and the file is reported as lacking normals.
                const bool given = ni >= 0 && static_cast<std::size_t>(ni) * 3 + 2 < attrib.normals.size();
                const miVector normal =
                    given ? miVector{attrib.normals[3 * ni], attrib.normals[3 * ni + 1], attrib.normals[3 * ni + 2]}
                          : face_normal;
                // A usable given normal is kept. A given one shorter than
                // host::min_direction_length is replaced by the face normal and counted. An absent
                // one takes the face normal and sets the missing flag.
                if (given && usable_normal(normal)) {
                    m.normals.push_back(normal);
                } else if (given) {
                    ++zero_normals;
                    m.normals.push_back(face_normal);
                } else {
                    missing_normals = true;
                    m.normals.push_back(face_normal);
                }
                if (ti >= 0 && static_cast<std::size_t>(ti) * 2 + 1 < attrib.texcoords.size()) {
                    m.uvs.push_back(attrib.texcoords[2 * ti]);
                    m.uvs.push_back(attrib.texcoords[2 * ti + 1]);
                } else {
                    missing_uvs = true;
                    // NaN marks the corners that the projection below fills; corners with given
                    // coordinates keep theirs.
                    m.uvs.push_back(NAN);  // filled below from the bounds
                    m.uvs.push_back(NAN);
                }
            }
        }
    }
    // This is reached when every triangle was degenerate. It also guarantees that positions[0]
    // exists for the bounds below.
    if (m.triangles.empty()) throw SceneError(where + ": \"" + path + "\" has only degenerate triangles");
    m.uvs_generated = missing_uvs;
    if (missing_uvs) {
        miVector lo = m.positions[0], hi = m.positions[0];
        for (const miVector &p : m.positions) {
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        }
        // A flat span falls back to 1, so nothing divides by zero. With x from -1 to 3, sx = 4 and
        // x = 1 gives u = 0.5; with every x at 2, u = 0.
        const float sx = hi.x > lo.x ? hi.x - lo.x : 1, sy = hi.y > lo.y ? hi.y - lo.y : 1;
        for (std::size_t i = 0; i < m.positions.size(); ++i)
            if (std::isnan(m.uvs[2 * i])) {
                m.uvs[2 * i] = (m.positions[i].x - lo.x) / sx;
                m.uvs[2 * i + 1] = (m.positions[i].y - lo.y) / sy;
            }
    }
    const std::string file = where + ": \"" + path + "\"";
    // Warnings come only after the mesh is complete, one per kind of repair.
    if (missing_normals) host::warn(file + " lacks normals: face normals used");
    if (missing_uvs) host::warn(file + " lacks texture coordinates: projected on x-y");
    if (zero_normals)
        host::warn(file + ": " + std::to_string(zero_normals) +
                   " corners with a normal of zero length: the face's normal used");
    if (degenerate) host::warn(file + ": " + std::to_string(degenerate) + " degenerate triangles skipped");
    return m;
}

}  // namespace vek::scene

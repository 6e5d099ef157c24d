// Tangent frames by the shared convention for normal maps. The steps:
//   1. corners with the same position, normal and texture coordinates are one
//      vertex (compared by value, so an unindexed mesh joins up as well);
//   2. triangles with two corners at one position are set aside;
//   3. every other triangle gets its directions of increasing u and v, and
//      whether its texture faces forward (signed area in texture space > 0);
//   4. around each vertex, the triangles that face the same way and are joined
//      edge to edge form a group, which gives the vertex's frame at those
//      corners: the angle-weighted sum of the triangles' directions made
//      orthogonal to the normal, its sign the facing;
//   5. the triangles set aside take the frames found at their vertices.
// Arithmetic is single precision, as the tools that read such maps back do it.
#include "scene/tangent_space.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace vek::scene {

namespace {

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
bool operator==(V3 a, V3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 v3(const miVector &v) { return {v.x, v.y, v.z}; }

// A magnitude too small to divide by: nothing above the smallest normal float.
bool nonzero(float f) { return std::fabs(f) > FLT_MIN; }

V3 normalized_if_nonzero(V3 v) {
    const float l = length(v);
    return nonzero(l) ? (1.0f / l) * v : v;
}

// `v` without its part along the unit normal `n`, made unit length.
V3 across(V3 v, V3 n) { return normalized_if_nonzero(v - dot(n, v) * n); }

// The frame of a corner no group reaches, and the tangent of a group whose
// directions cancel: what the convention's tools give there.
constexpr V3 default_tangent{1, 0, 0};
constexpr float default_sign = -1;
TangentFrame default_frame() { return {{default_tangent.x, default_tangent.y, default_tangent.z}, default_sign}; }

// Any two groups whose unit tangents are further apart than this are kept
// apart; the convention's threshold is 180 degrees, so only exactly opposite
// directions split a group.
constexpr float similar_cosine = -1;

// The value of a corner, for joining equal corners: the bits of its nine
// numbers, minus zero read as zero.
struct CornerKey {
    std::uint32_t bits[8];
    bool operator==(const CornerKey &o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};
struct CornerKeyHash {
    std::size_t operator()(const CornerKey &k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
std::uint32_t key_bits(float f) {
    if (f == 0) f = 0;
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// What step 3 finds for one triangle.
struct TriangleInfo {
    V3 u_dir, v_dir;       // unit directions of increasing u and v (zero when unknown)
    bool forward = false;  // the texture is laid out counterclockwise
    bool any_group = true; // no usable texture gradient: joins a group of either facing
    bool set_aside = false;
    int neighbour[3] = {-1, -1, -1};  // across the edge from corner k to corner k + 1
    int group[3] = {-1, -1, -1};      // the group at each corner
};

struct Group {
    int vertex;
    bool forward;
    std::vector<int> triangles;
};

class TangentSolver {
public:
    explicit TangentSolver(const Mesh &mesh) : m_(mesh), n_(mesh.triangles.size() / 3), info_(n_) {}

    std::vector<TangentFrame> solve() {
        join_equal_corners();
        for (std::size_t t = 0; t < n_; ++t) describe(t);
        find_neighbours();
        build_groups();
        std::vector<TangentFrame> frames(3 * n_, default_frame());
        for (const Group &g : groups_) frame_group(g, frames);
        fill_set_aside(frames);
        return frames;
    }

private:
    V3 position(std::size_t corner) const { return v3(m_.positions[m_.triangles[corner]]); }
    V3 normal(std::size_t corner) const { return v3(m_.normals[m_.triangles[corner]]); }
    float u(std::size_t corner) const { return m_.uvs[2 * m_.triangles[corner]]; }
    float v(std::size_t corner) const { return m_.uvs[2 * m_.triangles[corner] + 1]; }

    void join_equal_corners() {
        vertex_.resize(3 * n_);
        std::unordered_map<CornerKey, int, CornerKeyHash> seen;
        seen.reserve(3 * n_);
        for (std::size_t c = 0; c < 3 * n_; ++c) {
            const V3 p = position(c), n = normal(c);
            const float values[8] = {p.x, p.y, p.z, n.x, n.y, n.z, u(c), v(c)};
            // A corner with a NaN equals nothing, itself included.
            if (std::any_of(std::begin(values), std::end(values), [](float f) { return std::isnan(f); })) {
                vertex_[c] = static_cast<int>(c);
                continue;
            }
            CornerKey key;
            for (int i = 0; i < 8; ++i) key.bits[i] = key_bits(values[i]);
            vertex_[c] = seen.emplace(key, static_cast<int>(c)).first->second;
        }
    }

    void describe(std::size_t t) {
        TriangleInfo &ti = info_[t];
        const std::size_t c = 3 * t;
        const V3 p0 = position(c), p1 = position(c + 1), p2 = position(c + 2);
        if (p0 == p1 || p0 == p2 || p1 == p2) {
            ti.set_aside = true;
            return;
        }
        const V3 e1 = p1 - p0, e2 = p2 - p0;
        const float du1 = u(c + 1) - u(c), dv1 = v(c + 1) - v(c);
        const float du2 = u(c + 2) - u(c), dv2 = v(c + 2) - v(c);
        const float area = du1 * dv2 - dv1 * du2;  // twice the signed area in texture space
        // Position as a function of (u, v): its derivatives times the area.
        const V3 along_u = dv2 * e1 - dv1 * e2;
        const V3 along_v = du1 * e2 - du2 * e1;
        ti.forward = area > 0;
        if (!nonzero(area)) return;
        const float side = ti.forward ? 1.0f : -1.0f;
        const float lu = length(along_u), lv = length(along_v);
        if (nonzero(lu)) ti.u_dir = (side / lu) * along_u;
        if (nonzero(lv)) ti.v_dir = (side / lv) * along_v;
        const float abs_area = std::fabs(area);
        ti.any_group = !(nonzero(lu / abs_area) && nonzero(lv / abs_area));
    }

    // Two triangles are joined across an edge when the one runs it from a to b
    // and the other from b to a: consistently wound neighbours only.
    void find_neighbours() {
        std::unordered_map<std::uint64_t, int> edges;  // (from, to) -> the first triangle running it
        const auto edge = [](int a, int b) {
            return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
        };
        for (std::size_t t = 0; t < n_; ++t) {
            if (info_[t].set_aside) continue;
            for (int k = 0; k < 3; ++k)
                edges.emplace(edge(vertex_[3 * t + k], vertex_[3 * t + (k + 1) % 3]), static_cast<int>(t));
        }
        for (std::size_t t = 0; t < n_; ++t) {
            if (info_[t].set_aside) continue;
            for (int k = 0; k < 3; ++k) {
                const auto found = edges.find(edge(vertex_[3 * t + (k + 1) % 3], vertex_[3 * t + k]));
                if (found != edges.end()) info_[t].neighbour[k] = found->second;
            }
        }
    }

    int corner_at(int t, int vertex) const {
        for (int k = 0; k < 3; ++k)
            if (vertex_[3 * t + k] == vertex) return k;
        return -1;
    }

    // Groups are seeded in triangle order and grow depth first around their
    // vertex, first across the edge that leaves the corner, then across the
    // edge that arrives at it. A triangle without a texture gradient takes the
    // facing of the first group that reaches it (the one order dependence);
    // its corners no group reaches keep the default frame.
    void build_groups() {
        std::vector<int> stack;
        for (std::size_t t = 0; t < n_; ++t) {
            if (info_[t].set_aside) continue;
            // Only a triangle with a texture gradient starts a group.
            if (info_[t].any_group) continue;
            for (int k = 0; k < 3; ++k) {
                if (info_[t].group[k] >= 0) continue;
                const int id = static_cast<int>(groups_.size());
                groups_.push_back({vertex_[3 * t + k], info_[t].forward, {}});
                stack.assign(1, static_cast<int>(t));
                while (!stack.empty()) {
                    const int s = stack.back();
                    stack.pop_back();
                    TriangleInfo &si = info_[s];
                    const int corner = corner_at(s, groups_[id].vertex);
                    if (corner < 0 || si.group[corner] >= 0) continue;
                    if (si.any_group && si.group[0] < 0 && si.group[1] < 0 && si.group[2] < 0)
                        si.forward = groups_[id].forward;
                    if (si.forward != groups_[id].forward) continue;
                    si.group[corner] = id;
                    groups_[id].triangles.push_back(s);
                    const int leaving = si.neighbour[corner], arriving = si.neighbour[(corner + 2) % 3];
                    if (arriving >= 0) stack.push_back(arriving);
                    if (leaving >= 0) stack.push_back(leaving);
                }
            }
        }
    }

    // The frame at each of the group's corners: the weighted sum over the
    // group's triangles whose directions are similar to that corner's.
    void frame_group(const Group &g, std::vector<TangentFrame> &frames) const {
        const std::size_t size = g.triangles.size();
        std::vector<V3> us(size), vs(size), sums(size);
        std::vector<float> angles(size);
        V3 whole;
        for (std::size_t i = 0; i < size; ++i) {
            const int t = g.triangles[i];
            const int k = corner_at(t, g.vertex);
            const std::size_t c = 3 * static_cast<std::size_t>(t) + k;
            const V3 n = normal(c);
            us[i] = across(info_[t].u_dir, n);
            vs[i] = across(info_[t].v_dir, n);
            const V3 p = position(c);
            const V3 to_prev = across(position(3 * t + (k + 2) % 3) - p, n);
            const V3 to_next = across(position(3 * t + (k + 1) % 3) - p, n);
            angles[i] = std::acos(std::clamp(dot(to_prev, to_next), -1.0f, 1.0f));
            whole = whole + angles[i] * us[i];
        }
        for (std::size_t i = 0; i < size; ++i) {
            const int t = g.triangles[i];
            const auto similar = [&](std::size_t j) {
                return info_[t].any_group || info_[g.triangles[j]].any_group ||
                       (dot(us[i], us[j]) > similar_cosine && dot(vs[i], vs[j]) > similar_cosine);
            };
            V3 sum = whole;
            bool all = true;
            for (std::size_t j = 0; j < size && all; ++j) all = similar(j);
            if (!all) {
                sum = {};
                for (std::size_t j = 0; j < size; ++j)
                    if (similar(j)) sum = sum + angles[j] * us[j];
            }
            const float l = length(sum);
            const V3 tangent = nonzero(l) ? (1.0f / l) * sum : default_tangent;
            frames[3 * static_cast<std::size_t>(t) + corner_at(t, g.vertex)] = {
                {tangent.x, tangent.y, tangent.z}, g.forward ? 1.0f : -1.0f};
        }
    }

    void fill_set_aside(std::vector<TangentFrame> &frames) const {
        std::unordered_map<int, std::size_t> first;  // vertex -> a corner of a triangle kept
        for (std::size_t c = 0; c < 3 * n_; ++c)
            if (!info_[c / 3].set_aside) first.emplace(vertex_[c], c);
        for (std::size_t c = 0; c < 3 * n_; ++c) {
            if (!info_[c / 3].set_aside) continue;
            const auto found = first.find(vertex_[c]);
            if (found != first.end()) frames[c] = frames[found->second];
        }
    }

    const Mesh &m_;
    std::size_t n_;
    std::vector<TriangleInfo> info_;
    std::vector<int> vertex_;  // per corner: the first corner equal to it
    std::vector<Group> groups_;
};

}  // namespace

std::vector<TangentFrame> corner_tangents(const Mesh &mesh) { return TangentSolver(mesh).solve(); }

}  // namespace vek::scene

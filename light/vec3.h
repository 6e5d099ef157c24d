// The small float vector of the light library, also its RGB colour (scene-linear,
// the primaries of sRGB), with the few operations the surface and the samplers
// need, and an orthonormal frame about a unit normal.
#pragma once

#include <cmath>

namespace vek::light {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// A colour is a Vec3 read as red, green, blue.
using Colour = Vec3;

struct Vec2 {
    float x = 0, y = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3 &operator+=(Vec3 &a, Vec3 b) { return a = a + b; }
inline bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(Vec3 a, Vec3 b) { return !(a == b); }

inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 normalize(Vec3 a) { return a / length(a); }
inline float max_component(Vec3 a) { return std::fmax(a.x, std::fmax(a.y, a.z)); }
inline float average(Vec3 a) { return (a.x + a.y + a.z) / 3; }
inline Vec3 splat(float s) { return {s, s, s}; }

// The mirror image of v about the unit normal n (both pointing away from the surface).
inline Vec3 reflect(Vec3 v, Vec3 n) { return 2 * dot(v, n) * n - v; }

// An orthonormal, right-handed frame (t, b, n) about a unit normal n: local
// coordinates have the normal as +z. The construction has no branch on the
// normal's direction (only the sign of n.z, taken by copysign), so it is
// continuous on each hemisphere and stays orthonormal to float precision for
// every unit normal, the poles and the equator included.
struct Frame {
    Vec3 t, b, n;
};

inline Frame frame_about(Vec3 n) {
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1 / (sign + n.z);
    const float c = n.x * n.y * a;
    return {{1 + sign * n.x * n.x * a, sign * c, -sign * n.x}, {c, sign + n.y * n.y * a, -n.y}, n};
}

inline Vec3 to_local(const Frame &f, Vec3 v) { return {dot(v, f.t), dot(v, f.b), dot(v, f.n)}; }
inline Vec3 to_world(const Frame &f, Vec3 v) { return f.t * v.x + f.b * v.y + f.n * v.z; }

}  // namespace vek::light

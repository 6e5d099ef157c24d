// The small float vector the light sources work in: a direction, a point or
// an RGB radiance, with the few operations their maths needs.
#pragma once

#include <cmath>

namespace vek::light {

struct LightVec {
    float x = 0, y = 0, z = 0;
};

inline LightVec operator+(LightVec a, LightVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline LightVec operator-(LightVec a, LightVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline LightVec operator-(LightVec a) { return {-a.x, -a.y, -a.z}; }
inline LightVec operator*(LightVec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline LightVec operator*(float s, LightVec a) { return a * s; }
inline LightVec operator/(LightVec a, float s) { return {a.x / s, a.y / s, a.z / s}; }
// Channel by channel: a colour times a colour.
inline LightVec operator*(LightVec a, LightVec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

inline float dot(LightVec a, LightVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline LightVec cross(LightVec a, LightVec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(LightVec a) { return std::sqrt(dot(a, a)); }
inline LightVec normalize(LightVec a) { return a / length(a); }

// Two unit vectors that make a right-handed orthonormal frame (t, b, n) with the
// unit vector n, continuous except where n.z changes sign; only basic
// arithmetic, so the frame has the same bits everywhere.
inline void frame_around(LightVec n, LightVec &t, LightVec &b) {
    const float sign = n.z >= 0.0f ? 1.0f : -1.0f;
    const float a = -1.0f / (sign + n.z);
    const float c = n.x * n.y * a;
    t = {1.0f + sign * n.x * n.x * a, sign * c, -sign * n.x};
    b = {c, sign + n.y * n.y * a, -n.y};
}

// A direction given in the frame (t, b, n): x along t, y along b, z along n.
inline LightVec from_frame(LightVec local, LightVec t, LightVec b, LightVec n) {
    return t * local.x + b * local.y + n * local.z;
}

// Rec. 709 luminance of scene-linear sRGB primaries.
inline float luminance(LightVec rgb) { return 0.2126f * rgb.x + 0.7152f * rgb.y + 0.0722f * rgb.z; }

}  // namespace vek::light

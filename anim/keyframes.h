// Keyframe tracks of scalars and 3-vectors as plain records, and their value
// at a frame.
//
// A key holds a frame number (a real number), a value and the interpolation of
// the segment that starts at it; the last key's interpolation is unused.
// Before the first key a track holds the first key's value, after the last key
// the last's. Rotations in degrees are plain numbers: keys of 0 and 720 turn
// twice, keys of 350 and 370 pass through 360 like any other numbers.
//
// Evaluation is exact and deterministic: every step is a double operation in
// the order written below (no contraction into fused multiply-adds), with
// the frame as a double. A scene that stores floats narrows the result once,
// with narrow(); a still scene of that frame, written with the float's
// shortest decimal and read back, holds the same bits.
//
// At a key's own frame the value is that key's value, exactly. Within a
// segment from key a (frame fa, value va) to key b (fb, vb), with
// t = (frame - fa) / (fb - fa):
//   linear  va + (vb - va) * t
//   smooth  va + (vb - va) * s + h * (ma * ha + mb * hb), the cubic Hermite
//           curve, where h = fb - fa, s = t * t * (3 - 2 * t),
//           ha = t * (1 - t) * (1 - t), hb = t * t * (t - 1)
//           and ma, mb are the tangents (value per frame) at a and b;
// either result is then clamped to [min(va, vb), max(va, vb)] so that rounding
// never carries it past the keys.
//
// The tangent at key i (clamped tangents):
//   - 0 at the first and the last key;
//   - with the slopes to the neighbours d0 = (v[i] - v[i-1]) / (f[i] - f[i-1])
//     and d1 = (v[i+1] - v[i]) / (f[i+1] - f[i]): 0 when either is 0 or
//     they differ in sign (a local extremum or a plateau: the curve stays flat
//     there and cannot overshoot);
//   - otherwise the slope between the neighbours,
//     (v[i+1] - v[i-1]) / (f[i+1] - f[i-1]), its size clamped to at most
//     3 * min(|d0|, |d1|) with its sign kept.
// Tangents of the same sign as the segment's slope and at most three times it
// keep a cubic Hermite segment monotone, so a smooth segment never leaves
// the range of its two keys' values.
//
// Evaluating assumes a checked track (check_track): at least one key, frames
// strictly increasing, every number finite. (A track without keys gives 0.)
#pragma once

#include <string>
#include <vector>

namespace vek::anim {

enum class Interpolation { linear, smooth };

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct Vec3f {
    float x = 0, y = 0, z = 0;
};

template <class Value>
struct Key {
    double frame = 0;
    Value value{};
    Interpolation interpolation = Interpolation::linear;
};

// `name` says where the track comes from (`instance "crate1" rotate`) and
// starts every message about it.
template <class Value>
struct Track {
    std::string name;
    std::vector<Key<Value>> keys;
};

using ScalarKey = Key<double>;
using VectorKey = Key<Vec3>;
using ScalarTrack = Track<double>;
using VectorTrack = Track<Vec3>;

double value_at(const ScalarTrack &track, double frame);
// Each component as a scalar track of its own (its own tangents).
Vec3 value_at(const VectorTrack &track, double frame);

// The one narrowing to what a scene stores.
inline float narrow(double value) { return static_cast<float>(value); }
inline Vec3f narrow(const Vec3 &v) { return {narrow(v.x), narrow(v.y), narrow(v.z)}; }

// "linear" and "smooth": the names a file uses. False for any other name.
bool interpolation_named(const std::string &name, Interpolation &out);
const char *interpolation_name(Interpolation interpolation);

}  // namespace vek::anim

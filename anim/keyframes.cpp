// A keyframe track's value at a frame: the segment lookup, linear and
// clamped-tangent cubic Hermite segments, held ends (rules in keyframes.h).
#include "anim/keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vek::anim {
namespace {

// Tangents may be at most this many times the segment's slope for the cubic
// to stay monotone.
constexpr double max_tangent_ratio = 3;

// One component of a track's keys, so that scalars and vectors share one
// evaluation without copying the keys.
template <class Value, class Component>
struct Samples {
    const std::vector<Key<Value>> &keys;
    Component component;
    double frame(std::size_t i) const { return keys[i].frame; }
    double value(std::size_t i) const { return component(keys[i].value); }
};

template <class S>
double tangent(const S &k, std::size_t i) {
    if (i == 0 || i + 1 == k.keys.size()) return 0;
    const double d0 = (k.value(i) - k.value(i - 1)) / (k.frame(i) - k.frame(i - 1));
    const double d1 = (k.value(i + 1) - k.value(i)) / (k.frame(i + 1) - k.frame(i));
    if (d0 == 0 || d1 == 0 || (d0 > 0) != (d1 > 0)) return 0;
    const double m = (k.value(i + 1) - k.value(i - 1)) / (k.frame(i + 1) - k.frame(i - 1));
    const double limit = max_tangent_ratio * std::min(std::fabs(d0), std::fabs(d1));
    return std::fabs(m) > limit ? std::copysign(limit, m) : m;
}

template <class S>
double evaluate(const S &k, double frame) {
    if (k.keys.empty()) return 0;
    const std::size_t last = k.keys.size() - 1;
    // Written so that a frame that is not a number holds the first key.
    if (!(frame > k.frame(0))) return k.value(0);
    if (frame >= k.frame(last)) return k.value(last);
    // The segment [a, a + 1] with frame(a) <= frame < frame(a + 1).
    const auto after = std::upper_bound(k.keys.begin(), k.keys.end(), frame,
                                        [](double f, const auto &key) { return f < key.frame; });
    const std::size_t a = std::size_t(after - k.keys.begin()) - 1;
    const double fa = k.frame(a), fb = k.frame(a + 1), va = k.value(a), vb = k.value(a + 1);
    const double h = fb - fa;
    const double t = (frame - fa) / h;
    double v;
    if (k.keys[a].interpolation == Interpolation::linear) {
        v = va + (vb - va) * t;
    } else {
        const double s = t * t * (3 - 2 * t);
        const double ha = t * (1 - t) * (1 - t);
        const double hb = t * t * (t - 1);
        v = va + (vb - va) * s + h * (tangent(k, a) * ha + tangent(k, a + 1) * hb);
    }
    return std::clamp(v, std::min(va, vb), std::max(va, vb));
}

template <class Value, class Component>
double component_at(const Track<Value> &track, double frame, Component component) {
    return evaluate(Samples<Value, Component>{track.keys, component}, frame);
}

}  // namespace

double value_at(const ScalarTrack &track, double frame) {
    return component_at(track, frame, [](double v) { return v; });
}

Vec3 value_at(const VectorTrack &track, double frame) {
    return {component_at(track, frame, [](const Vec3 &v) { return v.x; }),
            component_at(track, frame, [](const Vec3 &v) { return v.y; }),
            component_at(track, frame, [](const Vec3 &v) { return v.z; })};
}

bool interpolation_named(const std::string &name, Interpolation &out) {
    if (name == "linear") out = Interpolation::linear;
    else if (name == "smooth") out = Interpolation::smooth;
    else return false;
    return true;
}

const char *interpolation_name(Interpolation interpolation) {
    return interpolation == Interpolation::linear ? "linear" : "smooth";
}

}  // namespace vek::anim

// Keyframe evaluation against values worked by hand: linear, smooth with its
// clamped tangents, held ends, rotations past 360, vectors, exact keys.
#include "anim/keyframes.h"

#include <gtest/gtest.h>

namespace vek::anim {
namespace {

constexpr Interpolation L = Interpolation::linear;
constexpr Interpolation S = Interpolation::smooth;

ScalarTrack track(std::vector<ScalarKey> keys) { return {"t", std::move(keys)}; }

struct Case {
    const char *what;
    std::vector<ScalarKey> keys;
    double frame;
    double expected;
};

TEST(Keyframes, ValuesWorkedByHand) {
    const std::vector<ScalarKey> rise_peak_fall{{0, 0, S}, {10, 10, S}, {20, 5, S}};
    const std::vector<ScalarKey> steep_then_flat{{0, 0, S}, {1, 8, S}, {9, 9, S}};
    const Case cases[] = {
        {"linear", {{0, 1, L}, {4, 3, L}}, 1, 1.5},
        {"linear, second segment", {{0, 1, L}, {4, 3, L}, {6, 0, L}}, 5, 1.5},
        {"held before the first key", {{2, 1, L}, {4, 3, L}}, -7, 1},
        {"held after the last key", {{2, 1, S}, {4, 3, S}}, 90, 3},
        // Both ends flat: 10 * s(t), s(0.25) = 0.15625.
        {"smooth between end keys", {{0, 0, S}, {10, 10, S}}, 2.5, 1.5625},
        // Key 2 is a peak: its tangent is 0 although its neighbours' slope is 0.25
        // (which would give 5 + 10 * 0.25 * -0.125 = 4.6875 and 7.8125).
        {"smooth into a peak", rise_peak_fall, 5, 5},
        {"smooth out of a peak", rise_peak_fall, 15, 7.5},
        // Key 2: slopes 1 and 3, neighbours' slope 2, within 3 * 1: tangent 2;
        // 10 * 0.5 + 10 * (2 * -0.125) = 2.5.
        {"smooth, tangent from the neighbours", {{0, 0, S}, {10, 10, S}, {20, 40, S}}, 5, 2.5},
        // Key 2: slopes 8 and 1/8, neighbours' slope 1, clamped to 3/8:
        // 8 + 1 * 0.5 + 8 * (0.375 * 0.125) = 8.875 (unclamped: 9.5, past key 3).
        {"smooth, tangent clamped", steep_then_flat, 5, 8.875},
        // The segment takes the interpolation of the key it starts at.
        {"linear segment before a smooth one", {{0, 0, L}, {10, 10, S}, {20, 20, S}}, 5, 5},
        {"smooth segment before a linear one", {{0, 0, S}, {10, 10, L}, {20, 20, L}}, 5, 3.75},
        {"smooth segment after a linear one", {{0, 0, L}, {10, 10, S}, {20, 20, L}}, 15, 16.25},
        // Degrees are numbers: 0 to 720 turns twice, 350 to 370 passes 360.
        {"two turns, halfway", {{0, 0, L}, {8, 720, L}}, 4, 360},
        {"two turns, a quarter of the way", {{0, 0, L}, {8, 720, L}}, 2, 180},
        {"through 360", {{0, 350, L}, {2, 370, L}}, 1, 360},
        {"through 360, smooth", {{0, 350, S}, {2, 370, S}}, 1.5, 366.875},
        {"a single key", {{3, 7, S}}, 100, 7},
        {"no keys", {}, 1, 0},
        {"between keys at fractional frames", {{0.5, 0, L}, {1.5, 4, L}}, 0.75, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(value_at(track(c.keys), c.frame), c.expected) << c.what;
}

TEST(Keyframes, KeysHoldTheirValuesExactly) {
    // Values no sum of others hits exactly: a key's own frame gives its bits.
    for (const Interpolation mode : {L, S}) {
        const ScalarTrack t = track({{0, 0.1, mode}, {3, 0.7, mode}, {7, 0.2, mode}, {9.5, 0.3, mode}});
        for (const ScalarKey &key : t.keys) EXPECT_EQ(value_at(t, key.frame), key.value) << interpolation_name(mode);
        // A plateau holds its value between the keys, not a rounding of it.
        const ScalarTrack flat = track({{0, 0.1, mode}, {3, 0.1, mode}});
        EXPECT_EQ(value_at(flat, 1), 0.1);
    }
}

TEST(Keyframes, FrameValueIsTheDocumentedDoubleNarrowedOnce) {
    // The documented order of operations, to the bit: the other way to write
    // a linear blend, (1 - t) * va + t * vb, ends 2 ulps away here.
    const ScalarTrack t = track({{0, 0.1, L}, {3, 0.2, L}});
    const double third = (1.0 - 0) / 3;
    EXPECT_EQ(value_at(t, 1), 0.1 + (0.2 - 0.1) * third);
    // The scene holds floats: that double narrowed once. Working in floats
    // would round at every step and end elsewhere.
    const ScalarTrack wide = track({{0, 0.1, L}, {3, 0.7, L}});
    EXPECT_EQ(narrow(value_at(wide, 1)), static_cast<float>(0.1 + (0.7 - 0.1) * third));
    EXPECT_NE(narrow(value_at(wide, 1)), 0.1f + (0.7f - 0.1f) * float(third));
}

TEST(Keyframes, VectorsEvaluateEachComponentAlone) {
    // x peaks at the middle key (flat there), y rises throughout (tangent 1),
    // z holds.
    const VectorTrack t{"v", {{0, {0, 0, 2}, S}, {10, {10, 10, 2}, S}, {20, {0, 20, 2}, S}}};
    const Vec3 v = value_at(t, 5);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 3.75);
    EXPECT_EQ(v.z, 2);
    const Vec3f f = narrow(value_at(t, 15));
    EXPECT_EQ(f.x, 5.0f);
    EXPECT_EQ(f.y, 16.25f);
}

TEST(Keyframes, InterpolationNames) {
    Interpolation i = L;
    EXPECT_TRUE(interpolation_named("smooth", i));
    EXPECT_EQ(i, S);
    EXPECT_TRUE(interpolation_named(interpolation_name(L), i));
    EXPECT_EQ(i, L);
    EXPECT_FALSE(interpolation_named("Smooth", i));
    EXPECT_FALSE(interpolation_named("", i));
}

}  // namespace
}  // namespace vek::anim

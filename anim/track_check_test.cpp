// The checks of tracks and frame ranges: each fault one message naming the
// track, the key and what is wrong.
#include "anim/track_check.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vek::anim {
namespace {

// The interpolation plays no part in the checks, so every key uses linear.
constexpr Interpolation L = Interpolation::linear;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

// Returns the AnimError message, or an empty string when the track passes every check.
template <class T>
std::string fault_of(const T &track, const FrameSpan &span) {
    try {
        check_track(track, span);
    } catch (const AnimError &e) {
        return e.what();
    }
    return "";
}

// The span 1-120 bounds every case. Accepted cases show that a key frame need not be whole (4.5)
// and that a value exactly at the float maximum passes.
TEST(TrackCheck, ScalarFaults) {
    const FrameSpan span{1, 120};
    const std::string name = "instance \"crate\" rotate";
    struct Case {
        std::vector<ScalarKey> keys;
        std::string expected;  // empty: accepted
    } cases[] = {
        {{{1, 0, L}, {120, 720, L}}, ""},
        {{{4.5, 0, L}}, ""},
        {{}, name + ": has no keys"},
        {{{1, 0, L}, {10, 1, L}, {10, 2, L}},
         name + ": key 3 (frame 10): at the same frame as key 2 (keys overlap)"},
        {{{1, 0, L}, {10, 1, L}, {9.5, 2, L}},
         name + ": key 3 (frame 9.5): before key 2 (frame 10) (keys must be in frame order)"},
        {{{1, 0, L}, {121, 1, L}}, name + ": key 2 (frame 121): outside the file's frames 1-120"},
        {{{0.5, 0, L}, {12, 1, L}}, name + ": key 1 (frame 0.5): outside the file's frames 1-120"},
        {{{1, 0, L}, {nan, 1, L}}, name + ": key 2: frame is not a finite number"},
        {{{1, 0, L}, {-inf, 1, L}}, name + ": key 2: frame is not a finite number"},
        {{{1, 0, L}, {2, nan, L}}, name + ": key 2 (frame 2): value is not a finite number"},
        {{{1, inf, L}}, name + ": key 1 (frame 1): value is not a finite number"},
        {{{1, 0, L}, {2, -1e39, L}}, name + ": key 2 (frame 2): value is beyond the range of a float"},
        {{{1, double(std::numeric_limits<float>::max()), L}}, ""},
    };
    // Each case is wrapped into a track with the same name, so every expected message starts with
    // that name.
    for (const Case &c : cases) EXPECT_EQ(fault_of(ScalarTrack{name, c.keys}, span), c.expected);

    // The max_keys + 1 default keys all sit at frame 0 and would overlap. The count check runs
    // before any key is walked, so the count is what gets reported. The span from 0 to max_frame
    // keeps frame 0 inside it anyway.
    const ScalarTrack too_many{name, std::vector<ScalarKey>(max_keys + 1)};
    // The number printed is max_keys, which is 1 << 16.
    EXPECT_EQ(fault_of(too_many, {0, max_frame}), name + ": has more than 65536 keys");
}

// Vector values name the failing axis. Overlap and acceptance follow the same rules as scalar
// tracks.
TEST(TrackCheck, VectorFaultsNameTheComponent) {
    const FrameSpan span{0, 10};
    EXPECT_EQ(fault_of(VectorTrack{"camera position", {{0, {1, 2, 3}, L}, {5, {1, nan, 3}, L}}}, span),
              "camera position: key 2 (frame 5): value y is not a finite number");
    EXPECT_EQ(fault_of(VectorTrack{"camera up", {{0, {1, 2, -inf}, L}}}, span),
              "camera up: key 1 (frame 0): value z is not a finite number");
    EXPECT_EQ(fault_of(VectorTrack{"light", {{2, {0, 0, 0}, L}, {2, {0, 0, 0}, L}}}, span),
              "light: key 2 (frame 2): at the same frame as key 1 (keys overlap)");
    // Two keys at distinct frames, both within 0-10 and with finite values, pass.
    EXPECT_EQ(fault_of(VectorTrack{"light", {{0, {0, 0, 0}, L}, {10, {1, 1, 1}, L}}}, span), "");
}

TEST(TrackCheck, FrameSpans) {
    const std::string where = "shot.json: field \"frames\"";
    // Returns "ok first-last" for a span that is accepted, or the message otherwise.
    const auto fault = [&](double first, double last) -> std::string {
        try {
            const FrameSpan span = frame_span(first, last, where);
            return "ok " + std::to_string(span.first) + "-" + std::to_string(span.last);
        } catch (const AnimError &e) {
            return e.what();
        }
    };
    EXPECT_EQ(fault(1, 120), "ok 1-120");
    EXPECT_EQ(fault(7, 7), "ok 7-7");
    // Both ends may sit exactly at the bounds 0 and max_frame.
    EXPECT_EQ(fault(0, max_frame), "ok 0-999999");
    EXPECT_EQ(fault(120, 1), where + ": last frame 1 is before first frame 120");
    EXPECT_EQ(fault(1, 2.5), where + ": last frame 2.5 is not a whole number");
    // to_chars prints NaN as "nan". Because the whole-number check comes first, NaN is reported as
    // not whole rather than out of range.
    EXPECT_EQ(fault(nan, 2), where + ": first frame nan is not a whole number");
    EXPECT_EQ(fault(-1, 2), where + ": first frame -1 is outside 0-999999");
    // 1e6 is whole, so frame_text prints it as plain digits, just past max_frame.
    EXPECT_EQ(fault(0, 1e6), where + ": last frame 1000000 is outside 0-999999");
}

}  // namespace
}  // namespace vek::anim

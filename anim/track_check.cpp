// Checks of keyframe tracks and a file's frame range: order, overlap,
// finiteness, bounds, each fault one message naming track and key.
#include "anim/track_check.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vek::anim {
namespace {

[[noreturn]] void fail(const std::string &what) { throw AnimError(what); }

std::string span_text(const FrameSpan &span) {
    return std::to_string(span.first) + "-" + std::to_string(span.last);
}

// Keys are numbered from 1 in messages, so index 0 is "key 1". The frame goes through frame_text,
// so 9.5 prints as "9.5" and 10 as "10".
std::string key_text(std::size_t index, double frame) {
    return "key " + std::to_string(index + 1) + " (frame " + frame_text(frame) + ")";
}

// Empty when the value is a finite number a float can hold, else why not.
std::string value_fault(double v) {
    // Infinities would also pass the float-range test below. Checking finiteness first gives them
    // and NaN their own message.
    if (!std::isfinite(v)) return "is not a finite number";
    // The comparison is made in double, where the float maximum is exact. A value exactly at it is
    // accepted, while -1e39 is refused.
    if (std::fabs(v) > double(std::numeric_limits<float>::max())) return "is beyond the range of a float";
    return {};
}

void check_value(const std::string &at, double v) {
    const std::string fault = value_fault(v);
    if (!fault.empty()) fail(at + ": value " + fault);
}

void check_value(const std::string &at, const Vec3 &v) {
    // The axes are checked in x, y, z order, and the first one that fails is the one reported.
    const std::array<std::pair<const char *, double>, 3> parts{{{"x", v.x}, {"y", v.y}, {"z", v.z}}};
    for (const auto &[axis, value] : parts) {
        const std::string fault = value_fault(value);
        if (!fault.empty()) fail(at + ": value " + axis + " " + fault);
    }
}

// Stops at the first fault. The order is: no keys, then too many keys (before any key is walked),
// then for each key in turn its frame's finiteness, its place within the span, its order against
// the previous key, and its value.
template <class Value>
void check(const Track<Value> &track, const FrameSpan &span) {
    const std::string &name = track.name;
    if (track.keys.empty()) fail(name + ": has no keys");
    if (track.keys.size() > max_keys) fail(name + ": has more than " + std::to_string(max_keys) + " keys");
    for (std::size_t i = 0; i < track.keys.size(); ++i) {
        const Key<Value> &key = track.keys[i];
        // A frame that is not finite is reported by key number alone, without the frame text used
        // in other messages.
        if (!std::isfinite(key.frame)) fail(name + ": key " + std::to_string(i + 1) + ": frame is not a finite number");
        const std::string at = name + ": " + key_text(i, key.frame);
        // Key frames are real numbers compared against the whole-number span, so frame 0.5 lies
        // outside a span starting at 1.
        if (key.frame < span.first || key.frame > span.last)
            fail(at + ": outside the file's frames " + span_text(span));
        if (i > 0) {
            const double before = track.keys[i - 1].frame;
            // The previous key has index i - 1, which is "key i" when counted from 1.
            if (key.frame == before) fail(at + ": at the same frame as key " + std::to_string(i) + " (keys overlap)");
            if (key.frame < before)
                fail(at + ": before " + key_text(i - 1, before) + " (keys must be in frame order)");
        }
        check_value(at, key.value);
    }
}

void check_frame_number(double frame, const char *which, const std::string &where) {
    // NaN fails here because it never equals its own floor. So NaN reports as "not a whole
    // number", and 2.5 is called not whole rather than out of range.
    if (!std::isfinite(frame) || frame != std::floor(frame))
        fail(where + ": " + which + " frame " + frame_text(frame) + " is not a whole number");
    if (frame < 0 || frame > max_frame)
        fail(where + ": " + which + " frame " + frame_text(frame) + " is outside 0-" + std::to_string(max_frame));
}

}  // namespace

FrameSpan frame_span(double first, double last, const std::string &where) {
    check_frame_number(first, "first", where);
    check_frame_number(last, "last", where);
    // Both ends are checked as frame numbers before their order, so a bad end is reported before
    // the order.
    if (last < first) fail(where + ": last frame " + frame_text(last) + " is before first frame " + frame_text(first));
    // After the checks both values are whole and within 0 to 999999, so the conversion to int is
    // exact.
    return {int(first), int(last)};
}

void check_track(const ScalarTrack &track, const FrameSpan &span) { check(track, span); }
void check_track(const VectorTrack &track, const FrameSpan &span) { check(track, span); }

std::string frame_text(double frame) {
    // Whole frames as plain digits (1000000, not 1e+06).
    constexpr double plain_below = 1e15;
    // Whole values below 1e15 convert to int64 exactly and print as plain digits: 1e6 becomes
    // "1000000". Fractions, NaN and infinities go to to_chars, whose shortest form turns 9.5 into
    // "9.5".
    if (frame == std::floor(frame) && std::fabs(frame) < plain_below) return std::to_string(std::int64_t(frame));
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, frame);
    return std::string(text, result.ptr);
}

}  // namespace vek::anim

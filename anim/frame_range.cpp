// Parsing and listing command-line frame ranges ("5", "1-120", "1-120x2").
#include "anim/frame_range.h"

#include <cstddef>

namespace vek::anim {
namespace {

// Six digits bound any number at 999999, equal to max_frame. The accumulation in whole_number
// therefore cannot overflow an int, and every frame count fits one.
constexpr std::size_t max_digits = 6;
constexpr const char *forms = "give a frame (5), a range (1-120) or a range with a step (1-120x2)";

[[noreturn]] void fail(const std::string &text, const std::string &what) {
    throw AnimError("frames \"" + text + "\": " + what);
}

// Digits only, at most max_digits of them; false otherwise.
bool whole_number(const std::string &digits, int &out) {
    // An empty or over-long string is refused before scanning. Signs, spaces and dots fail the
    // per-character check below.
    if (digits.empty() || digits.size() > max_digits) return false;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return true;
}

}  // namespace

// Splits the text at the first '-' and the first 'x'. Any further dash or x lands inside a piece
// and fails whole_number, so "1-2-3" leaves "2-3" as the last frame and is refused.
FrameRange parse_frame_range(const std::string &text) {
    FrameRange range;
    const std::size_t dash = text.find('-');
    const std::size_t times = text.find('x');
    if (dash == std::string::npos) {
        // With no dash the whole text must be digits, so "1x2" is refused here.
        if (!whole_number(text, range.first)) fail(text, forms);
        range.last = range.first;
        return range;
    }
    const std::size_t end = times == std::string::npos ? text.size() : times;
    // Refuses an x before the dash, as in "1x2-3".
    if (times != std::string::npos && times < dash) fail(text, forms);
    if (!whole_number(text.substr(0, dash), range.first) ||
        !whole_number(text.substr(dash + 1, end - dash - 1), range.last))
        fail(text, forms);
    if (times != std::string::npos) {
        if (!whole_number(text.substr(times + 1), range.step)) fail(text, forms);
        // Since the step is digits only, 0 is the one value that reaches this check.
        if (range.step < 1) fail(text, "the step must be at least 1");
    }
    // This check runs after the step check, so "10-5x0" reports the step.
    if (range.last < range.first) fail(text, "the last frame is before the first");
    return range;
}

// Integer division drops a partial step. For 1-10x4 this gives 9 / 4 + 1 = 3 frames.
int frame_count(const FrameRange &range) { return (range.last - range.first) / range.step + 1; }

// For 1-10x4 this gives 1 + 2 * 4 = 9, the last frame the step lands on.
int last_frame(const FrameRange &range) { return range.first + (frame_count(range) - 1) * range.step; }

std::vector<int> frames_of(const FrameRange &range) {
    std::vector<int> frames;
    frames.reserve(std::size_t(frame_count(range)));
    // Lists the same frames that frame_count counts. For a parsed range, f can overshoot last by
    // less than one step, at most 999999 + 999999, which still fits an int.
    for (int f = range.first; f <= range.last; f += range.step) frames.push_back(f);
    return frames;
}

// Compares the last frame actually rendered, not range.last. So 1-120x2, which ends at 119, fits a
// file spanning 1-119.
void check_within(const FrameRange &range, const FrameSpan &span) {
    const std::string file = "the file's frames " + std::to_string(span.first) + "-" + std::to_string(span.last);
    if (range.first < span.first) throw AnimError("frame " + std::to_string(range.first) + " is before " + file);
    if (last_frame(range) > span.last)
        throw AnimError("frame " + std::to_string(last_frame(range)) + " is after " + file);
}

}  // namespace vek::anim

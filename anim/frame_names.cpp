// Output-name patterns with a frame field (shot.####.exr, shot.%04d.exr).
#include "anim/frame_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "anim/frames.h"

namespace vek::anim {
namespace {

// Accepts only the ASCII characters '0' to '9', so the width in %0Nd is read from those characters
// alone, whatever the locale.
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Walks the pattern once, left to right, copying plain characters into whichever of before or
// after `text` points at. Throws at the first fault it meets, so a bad pattern gives exactly one
// message.
NamePattern name_pattern(const std::string &pattern, int frame_count) {
    const auto fail = [&](const std::string &what) {
        throw AnimError("output name \"" + pattern + "\": " + what);
    };
    NamePattern out;
    // Literal text goes to before until the first field is taken, and to after from then on.
    std::string *text = &out.before;
    int fields = 0;
    // The padding passed in is already capped at max_padding + 1, so any over-long request fails
    // the same max_padding check below.
    const auto take_field = [&](int padding) {
        if (++fields > 1) fail("more than one frame field (a run of #s or %0Nd, once)");
        if (padding > max_padding) fail("pads to more than " + std::to_string(max_padding) + " digits");
        out.has_field = true;
        out.padding = padding;
        text = &out.after;
    };
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '#') {
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == '#') ++end;
            // A run of more than ten #s is passed on as ten, which fails the max_padding check
            // without turning a huge length into an int.
            take_field(int(std::min<std::size_t>(end - i, max_padding + 1)));
            i = end;
        } else if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            *text += '%';
            i += 2;
        } else if (c == '%') {
            // %d, %0Nd, %Nd: digits up to a 'd'; anything else is a plain %.
            std::size_t end = i + 1;
            while (end < pattern.size() && digit(pattern[end])) ++end;
            if (end < pattern.size() && pattern[end] == 'd') {
                // The width is the text between % and d: "04" for %04d, and empty for %d, which
                // becomes padding 0.
                const std::string width = pattern.substr(i + 1, end - i - 1);
                if (!width.empty() && width[0] != '0')
                    fail("%" + width + "d pads with spaces; write %0" + width + "d for zeros");
                // The leading zero is a flag and not part of the width, so "04" gives digits "4"
                // and "010" gives "10".
                const std::string digits = width.empty() ? "" : width.substr(1);
                int padding = 0;
                // Capping at 10 on each step keeps the int from overflowing. For %099999999999999d
                // the value goes 9, then 10, and stays at 10, so it is refused as padding over 9.
                for (const char d : digits) padding = std::min(padding * 10 + (d - '0'), max_padding + 1);
                if (!width.empty() && digits.empty()) fail("%0d gives no width; write %d or %0Nd");
                take_field(padding);
                i = end + 1;
            } else {
                *text += c;
                ++i;
            }
        } else {
            *text += c;
            ++i;
        }
    }
    // A pattern without a field is allowed for zero or one frame, because then no two frames can
    // share the name.
    if (!out.has_field && frame_count > 1)
        fail("has no frame field (#### or %04d) and " + std::to_string(frame_count) +
             " frames would all be written to it");
    return out;
}

std::string frame_file_name(const NamePattern &pattern, int frame) {
    if (!pattern.has_field) return pattern.before;
    // Frames are never negative; were one, its sign would lead the zeros.
    std::string number = std::to_string(frame < 0 ? -std::int64_t(frame) : std::int64_t(frame));
    // The magnitude is padded on its own. Frame 7 with padding 4 gets three zeros and becomes
    // "0007". Frame 12345 is already longer and stays whole. Padding 0 or 1 never adds a zero,
    // since a number always has at least one digit.
    if (int(number.size()) < pattern.padding) number.insert(0, std::size_t(pattern.padding) - number.size(), '0');
    return pattern.before + (frame < 0 ? "-" : "") + number + pattern.after;
}

}  // namespace vek::anim

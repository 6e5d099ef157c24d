// Output names with a frame field: #### and %04d, padding, and the patterns
// refused.
#include "anim/frame_names.h"

#include <gtest/gtest.h>

#include "anim/frames.h"

namespace vek::anim {
namespace {

// Folds success and failure into one string, so each case compares against either a file name or
// the full AnimError message.
std::string named(const std::string &pattern, int frames, int frame) {
    try {
        return frame_file_name(name_pattern(pattern, frames), frame);
    } catch (const AnimError &e) {
        return e.what();
    }
}

// Each field form appears here with both short and long frames. "shot.#.exr" with frame 42 shows a
// frame wider than its padding written whole. "100%%_##.exr" shows %% collapsing to one % before
// the field.
TEST(FrameNames, Fields) {
    const struct {
        const char *pattern;
        int frame;
        const char *expected;
    } cases[] = {
        {"shot.####.exr", 7, "shot.0007.exr"},
        {"shot.####.exr", 12345, "shot.12345.exr"},
        {"shot.#.exr", 42, "shot.42.exr"},
        {"out/#########.png", 3, "out/000000003.png"},
        {"shot.%04d.exr", 7, "shot.0007.exr"},
        {"shot.%d.exr", 7, "shot.7.exr"},
        {"shot.%03d.exr", 1234, "shot.1234.exr"},
        {"%04d", 0, "0000"},
        {"100%%_##.exr", 5, "100%_05.exr"},
        {"a%b_##.exr", 5, "a%b_05.exr"},  // a % that starts no field stays
        {"v%x.%02d.exr", 9, "v%x.09.exr"},
        {"trailing%_#", 1, "trailing%_1"},
    };
    // Every case is named for 10 frames, so a pattern without a field would be refused. Each
    // pattern listed here has exactly one field.
    for (const auto &c : cases) EXPECT_EQ(named(c.pattern, 10, c.frame), c.expected) << c.pattern;
}

TEST(FrameNames, WithoutAFieldOnlyOneFrame) {
    // One frame is asked for, so a name without a field is returned unchanged for any frame
    // number.
    EXPECT_EQ(named("still.exr", 1, 5), "still.exr");
    EXPECT_EQ(named("still.exr", 2, 5),
              "output name \"still.exr\": has no frame field (#### or %04d) and 2 frames would all be written to it");
}

// Each pattern is parsed for 3 frames. The expected text is name_pattern's prefix (the quoted
// pattern) followed by the fault. "%d_%d.exr" shows two printf fields. "%099999999999999d" shows
// the capped width accumulation.
TEST(FrameNames, PatternsRefused) {
    const struct {
        const char *pattern;
        const char *fault;
    } cases[] = {
        {"shot.##.v##.exr", "more than one frame field (a run of #s or %0Nd, once)"},
        {"shot.#.%04d.exr", "more than one frame field (a run of #s or %0Nd, once)"},
        {"%d_%d.exr", "more than one frame field (a run of #s or %0Nd, once)"},
        {"shot.%4d.exr", "%4d pads with spaces; write %04d for zeros"},
        {"shot.%0d.exr", "%0d gives no width; write %d or %0Nd"},
        {"shot.%010d.exr", "pads to more than 9 digits"},
        {"shot.##########.exr", "pads to more than 9 digits"},
        {"shot.%099999999999999d.exr", "pads to more than 9 digits"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(named(c.pattern, 3, 1), "output name \"" + std::string(c.pattern) + "\": " + c.fault);
}

}  // namespace
}  // namespace vek::anim

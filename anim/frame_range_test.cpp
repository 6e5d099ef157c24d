// Command-line frame ranges: the forms accepted, the frames they list, what
// is refused, and ranges against a file's frames.
#include "anim/frame_range.h"

#include <gtest/gtest.h>

namespace vek::anim {
namespace {

// Renders a parsed range as "first last step", or returns the error message, so one string covers
// both outcomes.
std::string parsed(const std::string &text) {
    try {
        const FrameRange r = parse_frame_range(text);
        return std::to_string(r.first) + " " + std::to_string(r.last) + " " + std::to_string(r.step);
    } catch (const AnimError &e) {
        return e.what();
    }
}

// Leading zeros read as decimal ("007" is 7), and 999999 is the largest number any field takes.
// Every text that does not split into clean digit pieces gets the one generic message. Only an
// inverted range or a zero step gets its own.
TEST(FrameRange, Forms) {
    // This must match the forms text in frame_range.cpp word for word, since the whole message is
    // compared.
    const std::string forms = "give a frame (5), a range (1-120) or a range with a step (1-120x2)";
    const struct {
        const char *text;
        std::string expected;
    } cases[] = {
        {"5", "5 5 1"},
        {"0", "0 0 1"},
        {"1-120", "1 120 1"},
        {"1-120x2", "1 120 2"},
        {"007-008", "7 8 1"},
        {"0-999999x999999", "0 999999 999999"},
        {"", "frames \"\": " + forms},
        {"a", "frames \"a\": " + forms},
        {"-5", "frames \"-5\": " + forms},
        {"5-", "frames \"5-\": " + forms},
        {"1-2-3", "frames \"1-2-3\": " + forms},
        {"1x2", "frames \"1x2\": " + forms},
        {"1-5x", "frames \"1-5x\": " + forms},
        {"1-5x2x3", "frames \"1-5x2x3\": " + forms},
        {" 5", "frames \" 5\": " + forms},
        {"+5", "frames \"+5\": " + forms},
        {"1.5", "frames \"1.5\": " + forms},
        {"1000000", "frames \"1000000\": " + forms},
        {"1-99999999999", "frames \"1-99999999999\": " + forms},
        {"10-5", "frames \"10-5\": the last frame is before the first"},
        {"1-5x0", "frames \"1-5x0\": the step must be at least 1"},
    };
    // Each case names its text on failure, so a mismatch shows which input went wrong.
    for (const auto &c : cases) EXPECT_EQ(parsed(c.text), c.expected) << c.text;
}

TEST(FrameRange, FramesListed) {
    EXPECT_EQ(frames_of(parse_frame_range("5")), std::vector<int>{5});
    // Step 1 lists every frame, both ends included.
    EXPECT_EQ(frames_of(parse_frame_range("3-6")), (std::vector<int>{3, 4, 5, 6}));
    // The step lands on 1, 5, 9: the asked last frame 10 is not rendered.
    const FrameRange stepped = parse_frame_range("1-10x4");
    EXPECT_EQ(frames_of(stepped), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(frame_count(stepped), 3);
    EXPECT_EQ(last_frame(stepped), 9);
    // 0-999999 gives the largest possible count, 1000000, which still fits an int.
    EXPECT_EQ(frame_count(parse_frame_range("0-999999")), 1000000);
}

TEST(FrameRange, WithinTheFilesFrames) {
    // The file animates frames 1 to 119, both ends included.
    const FrameSpan span{1, 119};
    EXPECT_NO_THROW(check_within(parse_frame_range("1-119"), span));
    EXPECT_NO_THROW(check_within(parse_frame_range("1-120x2"), span));  // 119 is the last rendered
    const struct {
        const char *text;
        const char *expected;
    } refused[] = {
        {"0-5", "frame 0 is before the file's frames 1-119"},
        {"1-120", "frame 120 is after the file's frames 1-119"},
        {"200", "frame 200 is after the file's frames 1-119"},
    };
    // Every range here must throw; reaching ADD_FAILURE means one was accepted. A too-early range
    // reports its first frame. A too-late one reports last_frame, so the single frame "200"
    // reports 200.
    for (const auto &c : refused) {
        try {
            check_within(parse_frame_range(c.text), span);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const AnimError &e) {
            EXPECT_STREQ(e.what(), c.expected);
        }
    }
}

}  // namespace
}  // namespace vek::anim

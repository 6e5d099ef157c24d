// Frame ranges from the command line: "5" (one frame), "1-120" (both ends
// included), "1-120x2" (every second frame: 1, 3, ..., 119; the last frame
// only when the step lands on it). Frame numbers and the step are digits only,
// at most six of them (0 .. max_frame; the step at least 1), so a range is
// bounded before its frames are listed.
#pragma once

#include <string>
#include <vector>

#include "anim/frames.h"

namespace vek::anim {

struct FrameRange {
    int first = 0;
    int last = 0;  // as asked; the last frame rendered is last_frame()
    int step = 1;
};

// Throws AnimError naming the text and what is wrong.
FrameRange parse_frame_range(const std::string &text);

int frame_count(const FrameRange &range);
int last_frame(const FrameRange &range);
std::vector<int> frames_of(const FrameRange &range);

// Throws AnimError when a frame of the range lies outside the file's frames.
void check_within(const FrameRange &range, const FrameSpan &span);

}  // namespace vek::anim

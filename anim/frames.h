// What every part of animation shares: the error that names where a fault is,
// the bounds of frame numbers, and a scene file's frame range.
#pragma once

#include <stdexcept>

namespace vek::anim {

// Bad input: the message names the track and key, the range or the pattern,
// and what is wrong; the command puts "vek <command>: " in front of it.
struct AnimError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Frames are numbered 0 .. max_frame: six digits, so that every count of
// frames fits an int and a frame list is bounded before it is made.
constexpr int max_frame = 999999;

// The frames a file animates, both ends included (first <= last).
struct FrameSpan {
    int first = 0;
    int last = 0;
};

}  // namespace vek::anim

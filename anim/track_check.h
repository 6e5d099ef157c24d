// The checks a track and a file's frame range pass before anything is
// evaluated; each fault is one AnimError naming the track and the key.
#pragma once

#include <cstddef>
#include <string>

#include "anim/frames.h"
#include "anim/keyframes.h"

namespace vek::anim {

// Bounded before a reader allocates for them.
constexpr std::size_t max_keys = 1u << 16;

// A file's "frames": [first, last] as read: whole numbers in 0 .. max_frame,
// last not before first. `where` names the field ("scene.json: field \"frames\"").
FrameSpan frame_span(double first, double last, const std::string &where);

// At least one key and at most max_keys; every frame and value finite, every
// value within a float's range (what a scene stores); frames strictly
// increasing (two keys at one frame overlap) and within `span`. Keys are
// counted from 1 in messages.
void check_track(const ScalarTrack &track, const FrameSpan &span);
void check_track(const VectorTrack &track, const FrameSpan &span);

// A frame number as a message shows it: whole frames in plain digits, others
// as the shortest decimal that reads back as the same double.
std::string frame_text(double frame);

}  // namespace vek::anim

// Output names with the frame number in them, for renders of several frames.
//
// A pattern holds at most one frame field:
//   a run of #s       the frame padded with zeros to as many digits as #s
//                     (shot.####.exr: shot.0007.exr, shot.12345.exr)
//   %d or %0Nd        printf's way (shot.%04d.exr); %Nd, which pads with
//                     spaces, is refused
// "%%" is a percent sign, and a % that starts no field stays as it is. A
// frame with more digits than the padding is written whole. A pattern without
// a field names one frame only; two fields (two runs of #s, or # and %d) are
// refused, and so is padding of more than max_padding digits.
#pragma once

#include <string>

namespace vek::anim {

constexpr int max_padding = 9;

struct NamePattern {
    std::string before;  // the name up to the field, %% already a single %
    std::string after;
    bool has_field = false;
    int padding = 0;  // digits at least (0 or 1: none)
};

// Throws AnimError naming the pattern and the fault; `frame_count` is how
// many frames the name is asked for.
NamePattern name_pattern(const std::string &pattern, int frame_count);

std::string frame_file_name(const NamePattern &pattern, int frame);

}  // namespace vek::anim

// Judging numbers against their bounds, and saying what is wrong in the
// terms of the file's field.
#include "stand_in_host/number_bounds.h"

#include <cmath>
#include <cstdio>

namespace vek::host {

namespace {

std::string shown(float v) {
    char text[32];
    // Nine significant digits are enough to tell any two floats apart. An infinity prints as
    // "inf".
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

}  // namespace

bool within(float value, const NumberBounds &b) {
    // With magnitude, the sign is dropped first, so -2 passes scale_bounds just as 2 does.
    const float v = b.magnitude ? std::fabs(value) : value;
    return v >= b.low && v <= b.high;  // false for a NaN
}

std::string bounds_problem(const float *values, std::size_t count, const NumberBounds &b) {
    bool ok = true, infinite = false;
    // The loop does not stop at the first failure, because an infinity anywhere in the list adds
    // the note at the end.
    for (std::size_t i = 0; i < count; ++i) {
        ok = ok && within(values[i], b);
        infinite = infinite || std::isinf(values[i]);
    }
    if (ok) return {};
    // A single value is shown bare, several in brackets, as "[1, 2e+06, 0]".
    std::string got = count == 1 ? shown(values[0]) : "[";
    for (std::size_t i = 0; count > 1 && i < count; ++i) got += (i ? ", " : "") + shown(values[i]);
    if (count > 1) got += "]";
    return std::string(count == 1 ? "must be a number " : "must be numbers ") + b.text + ", got " + got +
           (infinite ? " (too large for a float)" : "");
}

std::string direction_problem(const miVector &v) {
    std::string problem = bounds_problem(v, coordinate_bounds);
    if (!problem.empty()) return problem;
    // The squares are taken in double, where very small components keep their value.
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    // A direction such as (1e-6, 0, 0) has components in bounds but is refused as too short.
    if (length < double(min_direction_length))
        return "must not be zero: a direction is at least 1e-5 long";
    return {};
}

std::string rect_problem(const double (&rect)[4]) {
    // The corners are judged as the floats they are stored in.
    const float corners[4] = {float(rect[0]), float(rect[1]), float(rect[2]), float(rect[3])};
    std::string problem = bounds_problem(corners, 4, coordinate_bounds);
    if (!problem.empty()) return "\"rect\" " + problem;
    // A rect of (0, 0, 2e-5, 1) has a width of 2e-5, below 1e-4, and is refused.
    const float sides[2] = {std::fabs(corners[2] - corners[0]), std::fabs(corners[3] - corners[1])};
    problem = bounds_problem(sides, 2, rect_side_bounds);
    if (!problem.empty()) return "\"rect\": its width and height " + problem;
    return {};
}

}  // namespace vek::host

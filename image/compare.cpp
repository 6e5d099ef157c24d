// Comparing two images for the regression tests: the largest channel difference
// per pixel against a threshold, and the pixels beyond it against a budget.
#include "image/compare.h"

#include <cmath>
#include <limits>

namespace vek::image {

namespace {

// NaN against NaN counts as equal (0), and NaN against a number gives +inf, so that pixel fails
// whatever finite threshold is set.
float channel_difference(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0f : std::numeric_limits<float>::infinity();
    // Equal infinities must be caught here, since inf - inf would give NaN; infinities of opposite
    // sign fall through to an infinite difference.
    if (a == b) return 0.0f;  // also equal infinities
    return std::fabs(a - b);
}

}  // namespace

Comparison compare(const Image &reference, const Image &actual, const Tolerance &t) {
    Comparison c;
    // On a shape mismatch the result returns with same_shape false, failing 0 and an empty diff,
    // so passed() is false whatever the budget.
    if (reference.width != actual.width || reference.height != actual.height) {
        c.shape_problem = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                          ", reference " + std::to_string(reference.width) + "x" + std::to_string(reference.height);
        return c;
    }
    if (reference.channels != actual.channels) {
        std::string got, want;
        for (const auto &n : actual.channels) got += " " + n;
        for (const auto &n : reference.channels) want += " " + n;
        c.shape_problem = "channels" + got + ", reference" + want;
        return c;
    }
    c.same_shape = true;
    // The diff image holds one value per pixel, so pixel p is indexed directly without a channel
    // stride.
    c.diff = Image(actual.width, actual.height, {"diff"});
    const std::size_t n = actual.channel_count();
    const std::size_t pixels = static_cast<std::size_t>(actual.width) * actual.height;
    for (std::size_t p = 0; p < pixels; ++p) {
        float d = 0.0f;
        // For example, values 0, NaN, inf, 1 against 0.01, 0, -inf, 1 give differences 0.01, inf,
        // inf, 0, and a threshold of 0.05 fails two pixels.
        for (std::size_t k = 0; k < n; ++k) d = std::fmax(d, channel_difference(reference.pixels[p * n + k], actual.pixels[p * n + k]));
        c.diff.pixels[p] = d;
        c.worst = std::fmax(c.worst, d);
        // The comparison is strict, so a difference exactly equal to the threshold still passes.
        if (d > t.threshold) ++c.failing;
    }
    return c;
}

}  // namespace vek::image

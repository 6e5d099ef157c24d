// Piecewise-constant distributions: cumulative sums in double, drawn from by
// bisection.
#include "light/distribution.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vek::light {

namespace {

// The largest double below 1: where a draw from [0, 1) is clamped.
constexpr double one_minus_epsilon = 0x1.fffffffffffffp-1;

// Checks that the weights fill width * height exactly, then gives each row's mean weight for the
// row distribution to draw from. It runs in Distribution2D's initializer, so a bad size throws
// before the constructor body slices rows out of the weights.
std::vector<float> row_totals(const std::vector<float> &weights, std::size_t width, std::size_t height) {
    if (width == 0 || height == 0 || weights.size() != width * height)
        throw std::invalid_argument("a 2D distribution needs width * height weights, at least one");
    std::vector<float> totals(height);
    for (std::size_t row = 0; row < height; ++row) {
        double sum = 0;
        for (std::size_t column = 0; column < width; ++column) sum += weights[row * width + column];
        // The mean keeps the row's total in float range whatever the width.
        totals[row] = static_cast<float>(sum / double(width));
    }
    return totals;
}

}  // namespace

// cdf_ first holds prefix sums of w[i] / n, so cdf_[n] is the mean weight, and is then divided by
// that mean. For {0, 1, 3, 0, 4, 0}: n = 6, integral_ = 8/6, and cdf_ = 0, 0, 1/8, 1/2, 1/2, 1, 1.
Distribution1D::Distribution1D(const std::vector<float> &weights) : weights_(weights.begin(), weights.end()) {
    if (weights_.empty()) throw std::invalid_argument("a distribution needs at least one weight");
    // !(w >= 0) is also true for NaN, and isfinite rejects the infinities.
    for (double w : weights_)
        if (!(w >= 0) || !std::isfinite(w))
            throw std::invalid_argument("a distribution's weights must be finite and not negative");
    const std::size_t n = weights_.size();
    cdf_.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) cdf_[i + 1] = cdf_[i] + weights_[i] / double(n);
    integral_ = cdf_[n];
    if (integral_ > 0) {
        for (std::size_t i = 1; i <= n; ++i) cdf_[i] /= integral_;
    } else {
        // All weights are zero, so the steps are even and sample(u) gives x = u.
        for (std::size_t i = 1; i <= n; ++i) cdf_[i] = double(i) / double(n);
    }
    // Set to exactly 1, so rounding in the division cannot leave the last entry below a clamped u.
    cdf_[n] = 1.0;
}

Distribution1D::Sample Distribution1D::sample(double u) const {
    u = std::clamp(u, 0.0, one_minus_epsilon);
    // The bin i with cdf[i] <= u < cdf[i + 1]: never one of zero width.
    const auto above = std::upper_bound(cdf_.begin(), cdf_.end(), u);
    // Since cdf_[0] = 0 <= u < 1 = cdf_[n], above lies past the first entry and no further than
    // the last, so bin runs from 0 to n - 1. In the example above, u = 0.3 first exceeds cdf_[3] =
    // 1/2, giving bin 2.
    const std::size_t bin = std::min<std::size_t>(std::size_t(above - cdf_.begin()) - 1, weights_.size() - 1);
    const double width = cdf_[bin + 1] - cdf_[bin];
    const double within = width > 0 ? (u - cdf_[bin]) / width : 0.0;
    Sample s;
    s.bin = bin;
    // Continuing the example: within = (0.3 - 1/8) / (3/8) = 7/15 and x = (2 + 7/15) / 6. The min
    // stops rounding from reaching 1.
    s.x = std::min((double(bin) + within) / double(weights_.size()), one_minus_epsilon);
    s.pdf = integral_ > 0 ? weights_[bin] / integral_ : 1.0;
    return s;
}

double Distribution1D::pdf(double x) const {
    if (!(x >= 0 && x < 1)) return 0;
    const std::size_t bin = std::min(std::size_t(x * double(weights_.size())), weights_.size() - 1);
    return integral_ > 0 ? weights_[bin] / integral_ : 1.0;
}

Distribution2D::Distribution2D(const std::vector<float> &weights, std::size_t width, std::size_t height)
    : rows_(row_totals(weights, width, height)) {
    row_columns_.reserve(height);
    for (std::size_t row = 0; row < height; ++row)
        row_columns_.emplace_back(std::vector<float>(weights.begin() + std::ptrdiff_t(row * width),
                                                     weights.begin() + std::ptrdiff_t((row + 1) * width)));
}

// The row's pdf (row mean over overall mean) times the column's pdf (weight over row mean) is
// weight over overall mean. In the test's row 0 (mean 1, overall mean 12/9), weight 2 gives 0.75 *
// 2 = 1.5.
Distribution2D::Sample Distribution2D::sample(double u1, double u2) const {
    const Distribution1D::Sample row = rows_.sample(u2);
    const Distribution1D::Sample column = row_columns_[row.bin].sample(u1);
    return {column.x, row.x, row.pdf * column.pdf};
}

double Distribution2D::pdf(double u, double v) const {
    if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) return 0;
    const std::size_t row = std::min(std::size_t(v * double(row_columns_.size())), row_columns_.size() - 1);
    return rows_.pdf(v) * row_columns_[row].pdf(u);
}

}  // namespace vek::light

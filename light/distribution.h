// Piecewise-constant distributions on [0, 1) and [0, 1)^2: a table of
// non-negative weights turned into something to draw from in proportion, with
// the density of what was drawn. An image is importance sampled by drawing its
// pixels in proportion to their luminance.
#pragma once

#include <cstddef>
#include <vector>

namespace vek::light {

// Weights w[0 .. n-1] over [0, 1), bin i being [i/n, (i+1)/n): the density at
// x is w[i] / (mean of the weights). Weights must be finite and not negative.
// When every weight is 0 the distribution is uniform and integral() says 0,
// so a caller can tell that there is nothing to draw.
class Distribution1D {
public:
    explicit Distribution1D(const std::vector<float> &weights);

    struct Sample {
        double x = 0;       // in [0, 1)
        double pdf = 0;     // density at x over [0, 1)
        std::size_t bin = 0;
    };
    // The point whose cumulative share is u (u in [0, 1)): a bin of zero weight
    // is never drawn.
    Sample sample(double u) const;
    double pdf(double x) const;  // 0 outside [0, 1)

    std::size_t size() const { return weights_.size(); }
    double integral() const { return integral_; }  // the mean weight
    double weight(std::size_t bin) const { return weights_[bin]; }

private:
    std::vector<double> weights_;
    std::vector<double> cdf_;  // size() + 1 entries, 0 ... 1
    double integral_ = 0;
};

// Weights w[row * width + column] over [0, 1)^2, u along the columns and v
// along the rows: a row is drawn by its total weight, then a column within it.
class Distribution2D {
public:
    Distribution2D(const std::vector<float> &weights, std::size_t width, std::size_t height);

    struct Sample {
        double u = 0, v = 0;  // in [0, 1)
        double pdf = 0;       // density at (u, v) over [0, 1)^2
    };
    Sample sample(double u1, double u2) const;
    double pdf(double u, double v) const;  // 0 outside [0, 1)^2
    double integral() const { return rows_.integral(); }

private:
    std::vector<Distribution1D> row_columns_;  // one per row
    Distribution1D rows_;
};

}  // namespace vek::light

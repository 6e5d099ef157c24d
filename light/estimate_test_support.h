// What the light sources' tests share: reproducible uniform numbers and a
// running mean with its standard error, to hold a Monte Carlo estimate against
// a closed form or a second estimator.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "light/light_vec.h"

namespace vek::light::testing {

// Uniform floats in [0, 1) from a fixed seed, the same on every machine.
class Uniform {
public:
    explicit Uniform(std::uint32_t seed) : engine_(seed) {}
    float operator()() { return float(engine_() >> 8) * 0x1p-24f; }

private:
    std::mt19937 engine_;
};

struct Estimate {
    double sum = 0, sum2 = 0;
    long n = 0;
    void add(double x) { sum += x, sum2 += x * x, ++n; }
    double mean() const { return sum / n; }
    double variance() const { return std::max(0.0, (sum2 - sum * sum / n) / (n - 1)); }
    double standard_error() const { return std::sqrt(variance() / n); }
};

// A direction drawn uniformly over the unit sphere; its pdf is 1 / (4 pi).
inline LightVec uniform_sphere(float u1, float u2) {
    const double z = 1 - 2.0 * u1, r = std::sqrt(std::max(0.0, 1 - z * z)), phi = 2 * 3.14159265358979323846 * u2;
    return {float(r * std::cos(phi)), float(r * std::sin(phi)), float(z)};
}

constexpr double four_pi = 4 * 3.14159265358979323846;

// Means further apart than this many standard errors count as different.
constexpr double standard_errors_allowed = 4;

}  // namespace vek::light::testing

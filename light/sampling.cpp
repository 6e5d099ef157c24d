// The warps and the power heuristic (see sampling.h).
#include "light/sampling.h"

#include <cmath>

namespace vek::light {

// Maps the unit square onto the disc by concentric rings: u is first moved to [-1, 1]^2, and the
// larger of |a| and |b| becomes the radius.
Vec2 sample_disc(Vec2 u) {
    const float a = 2 * u.x - 1, b = 2 * u.y - 1;
    // The centre maps to the origin, which keeps the divisions b / a and a / b from dividing by
    // zero.
    if (a == 0 && b == 0) return {0, 0};
    float r, phi;
    // The radius r may be negative, which mirrors the point through the origin. Example: u = (0,
    // 0.5) gives a = -1 and b = 0, so r = -1 and phi = 0, and the point is (-1, 0).
    if (std::fabs(a) > std::fabs(b)) {
        r = a;
        phi = (pi / 4) * (b / a);
    } else {
        r = b;
        phi = pi / 2 - (pi / 4) * (a / b);
    }
    return {r * std::cos(phi), r * std::sin(phi)};
}

Vec3 sample_cosine_hemisphere(Vec2 u) {
    const Vec2 d = sample_disc(u);
    // The fmax keeps rounding from taking the square root of a slightly negative number at the
    // rim.
    return {d.x, d.y, std::sqrt(std::fmax(0.0f, 1 - d.x * d.x - d.y * d.y))};
}

float cosine_hemisphere_pdf(Vec3 w) { return w.z > 0 ? w.z / pi : 0; }

Vec3 sample_sphere(Vec2 u) {
    const float z = 1 - 2 * u.x;
    const float r = std::sqrt(std::fmax(0.0f, 1 - z * z));
    const float phi = 2 * pi * u.y;
    return {r * std::cos(phi), r * std::sin(phi), z};
}

Vec3 sample_cone(Vec2 u, float cos_max) {
    cos_max = std::fmin(1.0f, std::fmax(-1.0f, cos_max));
    // z is uniform in [cos_max, 1]: u.x = 0 gives z = 1, and u.x near 1 gives z near cos_max.
    const float z = 1 - u.x * (1 - cos_max);
    const float r = std::sqrt(std::fmax(0.0f, 1 - z * z));
    const float phi = 2 * pi * u.y;
    return {r * std::cos(phi), r * std::sin(phi), z};
}

float cone_pdf(float cos_max) {
    cos_max = std::fmin(1.0f, std::fmax(-1.0f, cos_max));
    // At cos_max = 1 this divides by zero.
    return 1 / (2 * pi * (1 - cos_max));
}

Vec3 sample_triangle(Vec2 u) {
    const float s = std::sqrt(u.x);
    const float b0 = 1 - s, b1 = u.y * s;
    return {b0, b1, 1 - b0 - b1};
}

Vec3 triangle_point(Vec3 b, Vec3 p0, Vec3 p1, Vec3 p2) { return p0 * b.x + p1 * b.y + p2 * b.z; }

// The cross product's length is twice the area, so 2 / |cross| = 1 / area.
float triangle_pdf(Vec3 p0, Vec3 p1, Vec3 p2) { return 2 / length(cross(p1 - p0, p2 - p0)); }

float power_heuristic(int nf, float f_pdf, int ng, float g_pdf) {
    const float f = nf * f_pdf, g = ng * g_pdf;
    // An infinite f weighs 1 even when g is infinite too. The test !(f > 0) also sends a NaN f to
    // 0.
    if (std::isinf(f)) return 1;
    if (!(f > 0) || std::isinf(g)) return 0;
    // Scaled by the larger so that neither square overflows.
    const float m = std::fmax(f, g);
    // Example: f = 3e30 and g = 1e30 give fs = 1 and gs = 1/3, so the weight is 1 / (1 + 1/9) =
    // 0.9.
    const float fs = f / m, gs = g / m;
    return fs * fs / (fs * fs + gs * gs);
}

}  // namespace vek::light

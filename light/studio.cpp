// The studio environment's image, computed pixel by pixel from the constants
// below with arithmetic whose bits do not depend on the machine's libraries.
#include "light/studio.h"

#include <cmath>

namespace vek::light {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double half_pi = pi / 2;

struct Rgb {
    double r, g, b;
};

// The backdrop.
constexpr Rgb floor_radiance{0.12, 0.12, 0.12};
constexpr Rgb horizon_radiance{0.75, 0.75, 0.75};
constexpr Rgb zenith_radiance{0.55, 0.57, 0.60};
// sin(8 degrees): the floor blends into the horizon over this height.
constexpr double floor_blend_height = 0.13917310096006544;

struct SoftBox {
    double azimuth_degrees, elevation_degrees;
    // Half the box's width and height as tangents of the angle seen from the
    // ball (tan 20 degrees ~ 0.364), and the width of the soft edge, likewise.
    double half_width, half_height, edge;
    Rgb radiance;
};

constexpr SoftBox soft_boxes[] = {
    // key
    {-135, 35, 0.364, 0.268, 0.05, {8.0, 7.76, 7.36}},
    // fill
    {120, 10, 0.577, 0.364, 0.08, {1.38, 1.44, 1.5}},
    // rim
    {20, 40, 0.141, 0.577, 0.03, {6.0, 6.0, 6.0}},
};

// sin and cos of x (|x| <= 2 pi) by Taylor polynomials on a quarter turn:
// only basic arithmetic, so the same bits everywhere.
void sin_cos(double x, double &s, double &c) {
    const double quarter = std::nearbyint(x / half_pi);
    const double r = x - quarter * half_pi;  // |r| <= pi / 4
    const double r2 = r * r;
    double sr = 0, cr = 0, term_s = r, term_c = 1;
    for (int k = 1; k <= 10; ++k) {
        sr += term_s, cr += term_c;
        term_s *= -r2 / ((2 * k) * (2 * k + 1));
        term_c *= -r2 / ((2 * k - 1) * (2 * k));
    }
    switch ((static_cast<long>(quarter) % 4 + 4) % 4) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
    }
}

double smoothstep(double lo, double hi, double x) {
    if (x <= lo) return 0;
    if (x >= hi) return 1;
    const double t = (x - lo) / (hi - lo);
    return (3 - 2 * t) * t * t;
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct Dir {
    double x, y, z;
};

double dot(Dir a, Dir b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The direction at azimuth phi from -z towards +x and angle theta from +y.
Dir direction(double theta, double phi) {
    double st, ct, sp, cp;
    sin_cos(theta, st, ct);
    sin_cos(phi, sp, cp);
    return {st * sp, ct, -st * cp};
}

Rgb backdrop(Dir d) {
    if (d.y < 0) return mix(horizon_radiance, floor_radiance, smoothstep(0, floor_blend_height, -d.y));
    return mix(horizon_radiance, zenith_radiance, d.y);
}

// A box's frame: its centre direction n, and right and up in its plane.
struct BoxFrame {
    Dir n, right, up;
};

BoxFrame frame_of(const SoftBox &box) {
    const double to_radians = pi / 180;
    BoxFrame f;
    f.n = direction(half_pi - box.elevation_degrees * to_radians, box.azimuth_degrees * to_radians);
    // Right: horizontal, n x (+y) normalised; up: right x n.
    const double h = std::sqrt(f.n.z * f.n.z + f.n.x * f.n.x);
    f.right = {-f.n.z / h, 0, f.n.x / h};
    f.up = {f.right.y * f.n.z - f.right.z * f.n.y, f.right.z * f.n.x - f.right.x * f.n.z,
            f.right.x * f.n.y - f.right.y * f.n.x};
    return f;
}

// How much of the box covers direction d: 1 inside, 0 outside, smooth between.
double coverage(const SoftBox &box, const BoxFrame &f, Dir d) {
    const double facing = dot(d, f.n);
    if (!(facing > 0)) return 0;
    const double a = std::fabs(dot(d, f.right) / facing), b = std::fabs(dot(d, f.up) / facing);
    return (1 - smoothstep(box.half_width - box.edge, box.half_width + box.edge, a)) *
           (1 - smoothstep(box.half_height - box.edge, box.half_height + box.edge, b));
}

}  // namespace

LatLongImage studio_image() {
    constexpr int box_count = sizeof soft_boxes / sizeof soft_boxes[0];
    BoxFrame frames[box_count];
    for (int i = 0; i < box_count; ++i) frames[i] = frame_of(soft_boxes[i]);
    LatLongImage image;
    image.width = studio_width, image.height = studio_height;
    image.rgb.resize(std::size_t(studio_width) * studio_height * 3);
    for (int y = 0; y < studio_height; ++y) {
        const double theta = pi * (y + 0.5) / studio_height;
        for (int x = 0; x < studio_width; ++x) {
            const Dir d = direction(theta, 2 * pi * ((x + 0.5) / studio_width - 0.5));
            Rgb c = backdrop(d);
            for (int i = 0; i < box_count; ++i) c = mix(c, soft_boxes[i].radiance, coverage(soft_boxes[i], frames[i], d));
            float *p = &image.rgb[(std::size_t(y) * studio_width + x) * 3];
            p[0] = float(c.r), p[1] = float(c.g), p[2] = float(c.b);
        }
    }
    return image;
}

Environment studio_environment(double rotation_degrees, float intensity) {
    return Environment(studio_image(), rotation_degrees, intensity, "studio");
}

}  // namespace vek::light

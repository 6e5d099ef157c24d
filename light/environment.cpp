// The latitude-longitude environment: its file read with OpenEXR, bounded
// before anything is allocated and checked pixel by pixel; lookups and
// importance sampling in the image's own frame, turned about +y.
#include "light/environment.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

namespace vek::light {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees_to_radians = pi / 180.0;

std::string in_quotes(const std::string &s) { return "\"" + s + "\""; }

// The first pixel that is not finite or is negative, as a message; "" if none.
std::string bad_pixel(const LatLongImage &image) {
    static const char *const names[3] = {"R", "G", "B"};
    for (std::size_t i = 0; i < image.rgb.size(); ++i) {
        const float value = image.rgb[i];
        if (std::isfinite(value) && value >= 0) continue;
        // Value i is channel i % 3 of pixel i / 3, which sits at x = pixel % width and y = pixel /
        // width. With width 4, index 3 * 5 + 1 is G of pixel (1, 1).
        const std::size_t pixel = i / 3;
        std::ostringstream out;
        out << "pixel (" << pixel % std::size_t(image.width) << ", " << pixel / std::size_t(image.width) << ") has "
            << names[i % 3] << " = " << value << (std::isfinite(value) ? ", below 0" : ", not a finite number");
        return out.str();
    }
    return "";
}

// Only Environment's initializer calls this, so distribution_ is built from an image already
// checked. A width or height below 1 is refused before the weight and row arithmetic that needs
// both.
LatLongImage checked(LatLongImage image, const std::string &name) {
    if (image.width < 1 || image.height < 1 || image.rgb.size() != std::size_t(image.width) * image.height * 3)
        throw EnvironmentError(in_quotes(name) + ": the environment image is empty or its size does not match");
    const std::string fault = bad_pixel(image);
    if (!fault.empty()) throw EnvironmentError(in_quotes(name) + ": " + fault);
    return image;
}

// sin(theta) at the centre of each row: the share of the sphere a row covers.
double row_sine(int row, int height) { return std::sin(pi * (row + 0.5) / height); }

// What the sampling follows: each pixel's mean luminance as the bilinear
// lookup spreads it over the pixel (a [1/8 3/4 1/8] filter each way, wrapping
// across the seam, held at the poles), so every direction with radiance can be
// drawn; times sin(theta), the share of the sphere the row covers.
std::vector<float> importance_weights(const LatLongImage &image) {
    const int w = image.width, h = image.height;
    std::vector<double> lum(std::size_t(w) * h);
    for (std::size_t i = 0; i < lum.size(); ++i)
        lum[i] = luminance({image.rgb[3 * i], image.rgb[3 * i + 1], image.rgb[3 * i + 2]});
    // Averaging the bilinear tent over one pixel gives 1/8 to each neighbour and 3/4 to the pixel
    // itself, summing to 1. So a lone bright pixel also weights its neighbours, where the lookup
    // blends its light in.
    constexpr double side = 0.125, middle = 0.75;
    std::vector<double> across(lum.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double *row = &lum[std::size_t(y) * w];
            // Adding w - 1 before the modulo wraps column 0 to its left neighbour, w - 1, without
            // a negative operand.
            across[std::size_t(y) * w + x] = side * row[(x + w - 1) % w] + middle * row[x] + side * row[(x + 1) % w];
        }
    std::vector<float> weights(lum.size());
    for (int y = 0; y < h; ++y) {
        // Rows 0 and h - 1 reuse themselves as the missing neighbour, matching the lookup, which
        // clamps rows.
        const double *above = &across[std::size_t(std::max(y - 1, 0)) * w];
        const double *here = &across[std::size_t(y) * w];
        const double *below = &across[std::size_t(std::min(y + 1, h - 1)) * w];
        const double sine = row_sine(y, h);
        for (int x = 0; x < w; ++x)
            weights[std::size_t(y) * w + x] = static_cast<float>((side * above[x] + middle * here[x] + side * below[x]) * sine);
    }
    return weights;
}

}  // namespace

LatLongImage read_environment_exr(const std::string &path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw EnvironmentError(in_quotes(path) + ": no such file");
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) throw EnvironmentError(in_quotes(path) + ": cannot read the file");
    // The size bound is checked before OpenEXR opens the file at all.
    if ((long long)bytes > max_environment_file_bytes)
        throw EnvironmentError(in_quotes(path) + ": larger than " + std::to_string(max_environment_file_bytes >> 20) +
                               " MiB");
    LatLongImage image;
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // The extents are computed in long long, so window corners far apart cannot overflow int,
        // and neither can w * h below.
        const long long w = (long long)window.max.x - window.min.x + 1, h = (long long)window.max.y - window.min.y + 1;
        // Every bound is tested before rgb is allocated, so a header claiming a huge image cannot
        // force a huge allocation.
        if (w < 1 || h < 1 || w > max_environment_side || h > max_environment_side || w * h > max_environment_pixels)
            throw EnvironmentError(in_quotes(path) + ": the environment must be 1 to " +
                                   std::to_string(max_environment_side) + " pixels on each side and at most " +
                                   std::to_string(max_environment_pixels) + " pixels, not " + std::to_string(w) +
                                   " x " + std::to_string(h));
        const Imf::ChannelList &channels = file.header().channels();
        for (const char *c : {"R", "G", "B"})
            if (!channels.findChannel(c)) throw EnvironmentError(in_quotes(path) + ": has no channel " + c);
        image.width = int(w), image.height = int(h);
        image.rgb.assign(std::size_t(w) * std::size_t(h) * 3, 0.0f);
        const std::size_t x_stride = 3 * sizeof(float), y_stride = x_stride * std::size_t(w);
        // OpenEXR addresses pixel (x, y) at base + x * xStride + y * yStride in data-window
        // coordinates. Moving base back by the window's corner puts the window's first pixel at
        // rgb[0].
        char *base = reinterpret_cast<char *>(image.rgb.data()) -
                     (std::ptrdiff_t(window.min.x) * std::ptrdiff_t(x_stride) +
                      std::ptrdiff_t(window.min.y) * std::ptrdiff_t(y_stride));
        Imf::FrameBuffer frame;
        const char *names[3] = {"R", "G", "B"};
        // The channels are interleaved: the three slices share strides and their offsets differ by
        // one float.
        for (int c = 0; c < 3; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), x_stride, y_stride));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
    } catch (const EnvironmentError &) {
        throw;
    } catch (const std::exception &e) {
        throw EnvironmentError(in_quotes(path) + ": not a readable EXR file: " + e.what());
    }
    // Every value read is checked here, before the image is returned.
    const std::string fault = bad_pixel(image);
    if (!fault.empty()) throw EnvironmentError(in_quotes(path) + ": " + fault);
    return image;
}

// For u = 3/4, v = 1/2: theta = pi/2 and phi = pi/2, giving (1, 0, 0), the +x of the header's
// mapping.
LightVec direction_of_uv(double u, double v) {
    const double theta = pi * v, phi = 2 * pi * (u - 0.5);
    const double s = std::sin(theta);
    return {float(s * std::sin(phi)), float(std::cos(theta)), float(-s * std::cos(phi))};
}

void uv_of_direction(LightVec d, double &u, double &v) {
    const double x = d.x, y = d.y, z = d.z;
    // Both angles come from atan2 of the components, so they do not depend on d's length.
    v = std::atan2(std::sqrt(x * x + z * z), y) / pi;
    // For d along -z, atan2(0, 1) = 0 gives u = 1/2, the image's middle column.
    u = std::atan2(x, -z) / (2 * pi) + 0.5;
    if (!(u < 1)) u = 0;  // atan2 gives +pi and -pi alike along +z
}

// image_ is declared before distribution_, so it is checked and moved in before importance_weights
// reads it. Reordering those members would read an object not yet constructed.
Environment::Environment(LatLongImage image, double rotation_degrees, float intensity, const std::string &name)
    : image_(checked(std::move(image), name)), distribution_(importance_weights(image_), image_.width, image_.height) {
    if (!std::isfinite(rotation_degrees))
        throw EnvironmentError(in_quotes(name) + ": the rotation must be a finite number of degrees");
    if (!std::isfinite(intensity) || intensity < 0)
        throw EnvironmentError(in_quotes(name) + ": the intensity must be finite and not negative");
    // fmod first keeps the angle within one turn, so 450 degrees gives the same turn as 90.
    const double a = std::fmod(rotation_degrees, 360.0) * degrees_to_radians;
    cos_rotation_ = std::cos(a), sin_rotation_ = std::sin(a);
    intensity_ = intensity;
}

LightVec Environment::to_image(LightVec w) const {
    // The inverse turn: by -rotation about +y.
    return {float(w.x * cos_rotation_ - w.z * sin_rotation_), w.y, float(w.x * sin_rotation_ + w.z * cos_rotation_)};
}

// This is the forward turn. At 90 degrees, image +x (1, 0, 0) becomes (0, 0, -1), so what lay
// along +x now lies along -z.
LightVec Environment::to_world(LightVec i) const {
    return {float(i.x * cos_rotation_ + i.z * sin_rotation_), i.y, float(-i.x * sin_rotation_ + i.z * cos_rotation_)};
}

// There is no bounds check here: radiance passes an x already wrapped and a y already clamped.
LightVec Environment::texel(int x, int y) const {
    const float *p = &image_.rgb[(std::size_t(y) * image_.width + x) * 3];
    return {p[0], p[1], p[2]};
}

LightVec Environment::radiance(LightVec d) const {
    // A non-finite direction returns {} rather than reaching atan2 and the integer casts.
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return {};
    double u, v;
    uv_of_direction(to_image(d), u, v);
    // Pixel centres sit at half-integers of x = u * width, y = v * height.
    const int w = image_.width, h = image_.height;
    // For u = 6.5/8 and width 8, x = 6 exactly, so ax = 0 and pixel 6 is returned unblended.
    const double x = u * w - 0.5, y = v * h - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const float ax = float(x - fx), ay = float(y - fy);
    // The double modulo handles a negative fx. At u = 0, x = -0.5 and fx = -1, giving x0 = 7 and
    // x1 = 0 for width 8, which blends across the seam.
    const int x0 = (int(fx) % w + w) % w, x1 = (x0 + 1) % w;
    // Rows are clamped, not wrapped: above the top row's centre and below the bottom row's centre,
    // both rows are the same row.
    const int y0 = std::clamp(int(fy), 0, h - 1), y1 = std::clamp(int(fy) + 1, 0, h - 1);
    const LightVec top = texel(x0, y0) * (1 - ax) + texel(x1, y0) * ax;
    const LightVec bottom = texel(x0, y1) * (1 - ax) + texel(x1, y1) * ax;
    return (top * (1 - ay) + bottom * ay) * intensity_;
}

EnvironmentSample Environment::sample(float u1, float u2) const {
    EnvironmentSample s;
    // A black map returns the default sample, whose pdf of 0 tells the caller there is nothing to
    // draw.
    if (black()) return s;
    const Distribution2D::Sample uv = distribution_.sample(u1, u2);
    const double sine = std::sin(pi * uv.v);
    // At v = 0 the sine is 0 and the division below would be infinite, so such a draw is dropped
    // with pdf 0.
    if (!(sine > 0)) return s;
    s.direction = to_world(direction_of_uv(uv.u, uv.v));
    // Radiance is looked up through the world direction, as a caller's radiance() would be, so the
    // two agree.
    s.radiance = radiance(s.direction);
    // From (u, v) to solid angle: d omega = 2 pi^2 sin(theta) du dv.
    s.pdf = float(uv.pdf / (2 * pi * pi * sine));
    return s;
}

float Environment::pdf(LightVec d) const {
    if (black()) return 0;
    double u, v;
    // Uses the same mapping and change of measure as sample(), so pdf(s.direction) matches s.pdf
    // to within float rounding of the direction.
    uv_of_direction(to_image(d), u, v);
    const double sine = std::sin(pi * v);
    if (!(sine > 0)) return 0;
    return float(distribution_.pdf(u, v) / (2 * pi * pi * sine));
}

}  // namespace vek::light

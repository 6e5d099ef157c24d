// Image maps read with OpenEXR, bounded before anything is allocated, and
// looked up bilinearly.
#include "scene/texture_map.h"

#include <cmath>
#include <filesystem>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include "scene/scene.h"
#include "stand_in_host/file_text.h"

namespace vek::scene {

TextureMap read_texture_map(const std::string &path, const std::string &where) {
    std::error_code ec;
    // The error_code form reports a missing or unreadable file as a SceneError, and the size is
    // checked before OpenEXR opens or allocates anything.
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) throw SceneError(where + ": cannot read \"" + path + "\": " + host::why_unreadable(path));
    if (bytes > max_texture_file_bytes)
        throw SceneError(where + ": \"" + path + "\" is larger than " + std::to_string(max_texture_file_bytes >> 20) +
                         " MiB");
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // The data window's corners are inclusive, and the sum is taken in long long so that
        // extreme corners cannot overflow int.
        const long long w = (long long)window.max.x - window.min.x + 1, h = (long long)window.max.y - window.min.y + 1;
        if (w < 1 || h < 1 || w > max_texture_side || h > max_texture_side)
            throw SceneError(where + ": \"" + path + "\" must be 1 to " + std::to_string(max_texture_side) +
                             " texels on each side");
        const Imf::ChannelList &channels = file.header().channels();
        // R, G and B must be present, but A may be missing.
        for (const char *c : {"R", "G", "B"})
            if (!channels.findChannel(c)) throw SceneError(where + ": \"" + path + "\" has no channel " + c);
        TextureMap map;
        map.width = int(w), map.height = int(h);
        map.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0.0f);
        const std::size_t x_stride = 4 * sizeof(float), y_stride = x_stride * std::size_t(w);
        // OpenEXR writes texel (x, y) at base + x * x_stride + y * y_stride. Offsetting the base
        // by the window's minimum puts the texel at (min.x, min.y) at rgba[0].
        char *base = (char *)map.rgba.data() - (window.min.x * x_stride + window.min.y * y_stride);
        Imf::FrameBuffer frame;
        const char *names[4] = {"R", "G", "B", "A"};
        // A channel that the file lacks is filled with the slice's fill value.
        for (int c = 0; c < 4; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), x_stride, y_stride, 1, 1,
                                              c == 3 ? 1.0 : 0.0));  // a missing alpha fills with 1
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        return map;
    } catch (const SceneError &) {
        throw;
    } catch (const std::exception &e) {
        throw SceneError(where + ": cannot read \"" + path + "\": " + e.what());
    }
}

miColor TextureMap::lookup(float u, float v) const {
    // NaN or infinite coordinates return transparent black before floor and fmod can see them.
    if (!std::isfinite(u) || !std::isfinite(v)) return {0, 0, 0, 0};
    // Texel centres sit at half-integers of x = u * width, y = (1 - v) * height.
    const double x = double(u) * width - 0.5, y = (1.0 - double(v)) * height - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const double ax = x - fx, ay = y - fy;
    const auto wrap = [](double i, int n) {
        // fmod keeps the sign of i, so a negative remainder is shifted up. With n = 2, i = -1
        // gives -1 and then 1.
        const double m = std::fmod(i, double(n));
        return static_cast<int>(m < 0 ? m + n : m);
    };
    const int x0 = wrap(fx, width), x1 = wrap(fx + 1, width), y0 = wrap(fy, height), y1 = wrap(fy + 1, height);
    // Texels are stored row by row, with four floats each.
    const auto at = [&](int tx, int ty, int c) { return double(rgba[(std::size_t(ty) * width + tx) * 4 + c]); };
    float out[4];
    for (int c = 0; c < 4; ++c) {
        const double top = at(x0, y0, c) * (1 - ax) + at(x1, y0, c) * ax;
        const double bottom = at(x0, y1, c) * (1 - ax) + at(x1, y1, c) * ax;
        out[c] = static_cast<float>(top * (1 - ay) + bottom * ay);
    }
    return {out[0], out[1], out[2], out[3]};
}

}  // namespace vek::scene

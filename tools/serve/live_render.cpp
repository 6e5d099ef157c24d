/*
 * Fills an image with one channel for each of the network's channels plus an opacity channel, by
 * rendering the swatch in tiles on several threads. Each thread gets a sampler of its own, built
 * from the network by `make`. Each finished tile is copied into the image row by row, and after
 * the copy the shared generation counter is compared, so a newer request stops the render between
 * two tiles.
 */
#include "tools/serve/live_render.h"

#include <functional>
#include <memory>

#include "image/image_files.h"
#include "render/swatch.h"

namespace vek::serve {

image::Image render_live(const host::Network &network, const render::Swatch &s, int threads,
                          const std::atomic<std::uint64_t> &latest, std::uint64_t generation) {
    render::check_swatch_bounds(s);
    std::vector<std::string> names;
    for (const host::Channel &c : network.channels()) names.push_back(c.name);
    // Opacity is appended after the network's channels, so its index is their count; each sampler
    // is told this index.
    const int opacity_channel = static_cast<int>(names.size());
    names.push_back("opacity");
    image::Image image(s.width, s.height, names, image::Image::Unwritten{});
    const std::size_t n = image.channel_count();
    const std::function<render::NetworkSampler()> make = [&network, opacity_channel] {
        return render::NetworkSampler{std::make_unique<host::ShadingContext>(network), opacity_channel};
    };
    // Throwing from a tile cancels the tiles not yet started; the render
    // rethrows once the running ones have ended.
    const std::function<void(const render::Tile &)> put = [&](const render::Tile &t) {
        // Tile pixels are laid out row after row with n values per pixel: a tile 16 wide with 4
        // channels has rows of 64 values, and row y starts at (y - y0) * 64.
        const std::size_t row = static_cast<std::size_t>(t.x1 - t.x0) * n;
        for (int y = t.y0; y < t.y1; ++y)
            std::copy(t.pixels + (y - t.y0) * row, t.pixels + (y - t.y0 + 1) * row, image.at(t.x0, y));
        if (latest.load(std::memory_order_relaxed) != generation) throw Overtaken{};
    };
    render::render_tiles<render::NetworkSampler>(s, static_cast<int>(n), threads, make, put);
    return image;
}

std::vector<unsigned char> swatch_png(const image::Image &image) {
    return image::encode_png(image, image::image_layers(image).front());
}

}  // namespace vek::serve

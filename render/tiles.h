// Tile-parallel rendering of a swatch: every pixel is shaded from its own
// coordinates alone and its sub-samples are summed in a fixed order, so the
// image has the same bits whatever the thread count or tile schedule.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "host/mi_types.h"
#include "image/image.h"

namespace vek::render {

// The swatch: a width x height raster laid over the rectangle [x0, x1] x [y0, y1]
// of the z = 0 plane, y upwards (row 0 is the top edge at y1). Texture space 0
// is the swatch's own u, v in [0, 1], with w = 0.
struct Swatch {
    int width = 128;
    int height = 128;
    double x0 = 0.0, y0 = 0.0, x1 = 1.0, y1 = 1.0;
    int samples = 1;  // per axis: samples x samples sub-pixel points on a regular grid
};

// The largest swatch a render takes, per side, and the largest sub-sample grid
// per axis: the pixel and tile arithmetic stays within int, and a size is
// refused before anything is allocated for it.
constexpr int max_swatch_side = 16384;
constexpr int max_samples_per_axis = 64;

constexpr int tile_size = 16;

// Where one sub-sample of a pixel lands: its texture u, v and its point in the plane.
struct SamplePoint {
    miVector uvw;
    miVector point;
};

inline SamplePoint sample_point(const Swatch &s, int px, int py, int sx, int sy) {
    const double n = s.samples;
    const double u = (px + (sx + 0.5) / n) / s.width;
    const double v = 1.0 - (py + (sy + 0.5) / n) / s.height;
    SamplePoint p;
    p.uvw = {static_cast<float>(u), static_cast<float>(v), 0.0f};
    p.point = {static_cast<float>(s.x0 + u * (s.x1 - s.x0)), static_cast<float>(s.y0 + v * (s.y1 - s.y0)), 0.0f};
    return p;
}

// Reports how far a render is, on standard error, once it has run for a while.
class Progress {
public:
    explicit Progress(bool enabled, int total) : enabled_(enabled), total_(total) {}
    void tile_done() {
        const int done = ++done_;
        // The last tile is reported by finish(), which ends the line.
        if (!enabled_ || done >= total_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1)) return;
        std::lock_guard<std::mutex> lock(print_);
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        printed_ = true;
        std::fprintf(stderr, "\rrendering: %3d%% (%d/%d tiles)", done * 100 / total_, done, total_);
        std::fflush(stderr);
    }
    void finish() {
        if (printed_) std::fprintf(stderr, "\rrendering: 100%% (%d/%d tiles)\n", total_, total_);
    }

private:
    bool enabled_;
    int total_;
    std::atomic<int> done_{0};
    std::mutex print_;
    bool printed_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

// One finished tile: the pixels x0 <= x < x1, y0 <= y < y1, interleaved,
// (y - y0) * (x1 - x0) + (x - x0) times the channel count, valid only while
// the tile's callback runs.
struct Tile {
    int index;
    int x0, y0, x1, y1;
    const float *pixels;
};

// Refuses a swatch out of bounds before anything is allocated for it.
inline void check_swatch_bounds(const Swatch &s) {
    if (s.width < 1 || s.width > max_swatch_side || s.height < 1 || s.height > max_swatch_side || s.samples < 1 ||
        s.samples > max_samples_per_axis)
        throw std::invalid_argument("a swatch is 1 to " + std::to_string(max_swatch_side) +
                                    " pixels a side, with 1 to " + std::to_string(max_samples_per_axis) +
                                    " samples per axis");
}

// Renders tile by tile with one Context per worker thread, made by
// `make_context` before its first tile, and hands each finished tile to `put`
// on the thread that shaded it (tiles in parallel, each exactly once).
// Context::shade(const SamplePoint &, float *out) writes `n_channels` values
// for one sub-sample (a channel it leaves alone stays 0); it must not
// allocate or lock. After the render, `each_context` (when given) sees every
// thread's Context, so that what a Context noted while shading is read
// without a pass over the image.
template <typename Context>
void render_tiles(const Swatch &s, int n_channels, int threads, const std::function<Context()> &make_context,
                  const std::function<void(const Tile &)> &put, bool show_progress = false,
                  const std::function<void(const Context &)> &each_context = {}) {
    check_swatch_bounds(s);
    const int tiles_x = (s.width + tile_size - 1) / tile_size;
    const int tiles_y = (s.height + tile_size - 1) / tile_size;
    const int tiles = tiles_x * tiles_y;
    Progress progress(show_progress, tiles);
    tbb::enumerable_thread_specific<Context> contexts(make_context);
    // The tile's pixels and the sub-sample sums live per thread, so the
    // per-sample path never allocates and a tile stays in the cache until
    // `put` has taken it.
    const std::size_t tile_values = static_cast<std::size_t>(tile_size) * tile_size * n_channels;
    tbb::enumerable_thread_specific<std::vector<float>> tile_pixels{std::vector<float>(tile_values)};
    tbb::enumerable_thread_specific<std::vector<double>> sums{std::vector<double>(n_channels)};
    tbb::enumerable_thread_specific<std::vector<float>> samples{std::vector<float>(n_channels)};

    auto shade_tile = [&](int tile) {
        Context &ctx = contexts.local();
        float *pixels = tile_pixels.local().data();
        double *sum = sums.local().data();
        float *one = samples.local().data();
        const int tx = tile % tiles_x, ty = tile / tiles_x;
        const int xb = tx * tile_size, yb = ty * tile_size;
        const int xe = std::min(s.width, xb + tile_size), ye = std::min(s.height, yb + tile_size);
        std::fill(pixels, pixels + static_cast<std::size_t>(xe - xb) * (ye - yb) * n_channels, 0.0f);
        float *out = pixels;
        for (int y = yb; y < ye; ++y)
            for (int x = xb; x < xe; ++x, out += n_channels) {
                if (s.samples == 1) {
                    ctx.shade(sample_point(s, x, y, 0, 0), out);
                    continue;
                }
                for (int c = 0; c < n_channels; ++c) sum[c] = 0.0;
                for (int sy = 0; sy < s.samples; ++sy)
                    for (int sx = 0; sx < s.samples; ++sx) {
                        ctx.shade(sample_point(s, x, y, sx, sy), one);
                        for (int c = 0; c < n_channels; ++c) sum[c] += one[c];
                    }
                const double count = static_cast<double>(s.samples) * s.samples;
                for (int c = 0; c < n_channels; ++c) out[c] = static_cast<float>(sum[c] / count);
            }
        put(Tile{tile, xb, yb, xe, ye, pixels});
        progress.tile_done();
    };

    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    arena.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, tiles, 1),
            [&](const tbb::blocked_range<int> &r) {
                for (int t = r.begin(); t != r.end(); ++t) shade_tile(t);
            },
            tbb::simple_partitioner());
    });
    progress.finish();
    if (each_context) contexts.combine_each(each_context);
}

// render_tiles into an image of the given channels.
template <typename Context>
image::Image render_image(const Swatch &s, std::vector<std::string> channels, int threads,
             const std::function<Context()> &make_context, bool show_progress = false,
             const std::function<void(const Context &)> &each_context = {}) {
    check_swatch_bounds(s);
    // Every tile writes its own pixels: the image's memory is first touched
    // on the render's threads, not zero-filled on one beforehand.
    image::Image image(s.width, s.height, std::move(channels), image::Image::Unwritten{});
    const std::size_t n = image.channel_count();
    const std::function<void(const Tile &)> put = [&image, n](const Tile &t) {
        const std::size_t row = static_cast<std::size_t>(t.x1 - t.x0) * n;
        for (int y = t.y0; y < t.y1; ++y)
            std::copy(t.pixels + (y - t.y0) * row, t.pixels + (y - t.y0 + 1) * row, image.at(t.x0, y));
    };
    render_tiles<Context>(s, static_cast<int>(n), threads, make_context, put, show_progress, each_context);
    return image;
}

}  // namespace vek::render

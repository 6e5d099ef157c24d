// Rendering a network into its files tile by tile: the sinks that keep what
// an EXR or a PNG writes, and the opacity plane made only when a sample sets
// an opacity other than 1.
#include "render/image_out.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "image/atomic_write.h"
#include "image/image_files.h"
#include "image/png_bands.h"
#include "image/srgb8.h"
#include "render/swatch.h"

namespace vek::render {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct TileGrid {
    int width, height, tiles_x, tiles_y;
    explicit TileGrid(const Swatch &s)
        : width(s.width), height(s.height), tiles_x((s.width + tile_size - 1) / tile_size),
          tiles_y((s.height + tile_size - 1) / tile_size) {}
    int tiles() const { return tiles_x * tiles_y; }
};

// The opacity channel is written only when it says something: its plane is
// made the first time a tile holds an opacity other than 1. A tile whose
// every opacity is 1 is only noted, and given its ones once the render is
// done and the plane turns out to be needed (rarely: most networks set none).
template <typename T>
class OpacityPlane {
public:
    OpacityPlane(const TileGrid &grid, T (*encode)(float), T one)
        : grid_(grid), encode_(encode), one_(one), all_one_(static_cast<std::size_t>(grid.tiles()), 0) {}

    // On the tile's own thread; `channel` of every `stride` floats is the opacity.
    void put(const Tile &t, std::size_t stride, int channel) {
        const std::size_t count = static_cast<std::size_t>(t.x1 - t.x0) * (t.y1 - t.y0);
        bool all_one = true;
        for (std::size_t i = 0; i < count; ++i) all_one &= t.pixels[i * stride + channel] == 1.0f;
        if (all_one) {
            all_one_[t.index] = 1;
            return;
        }
        std::call_once(made_, [this] { plane_.resize(static_cast<std::size_t>(grid_.width) * grid_.height); });
        const float *in = t.pixels + channel;
        for (int y = t.y0; y < t.y1; ++y) {
            T *out = &plane_[static_cast<std::size_t>(y) * grid_.width + t.x0];
            for (int x = t.x0; x < t.x1; ++x, in += stride) *out++ = encode_(*in);
        }
    }

    bool needed() const { return !plane_.empty(); }

    // After the render, when needed: the tiles noted all ones get theirs.
    void fill_ones() {
        tbb::parallel_for(0, grid_.tiles(), [this](int tile) {
            if (!all_one_[tile]) return;
            const int x0 = tile % grid_.tiles_x * tile_size, y0 = tile / grid_.tiles_x * tile_size;
            const int x1 = std::min(grid_.width, x0 + tile_size), y1 = std::min(grid_.height, y0 + tile_size);
            for (int y = y0; y < y1; ++y) {
                T *row = &plane_[static_cast<std::size_t>(y) * grid_.width];
                std::fill(row + x0, row + x1, one_);
            }
        });
    }

    const T *data() const { return plane_.data(); }

private:
    TileGrid grid_;
    T (*encode_)(float);
    T one_;
    std::vector<char> all_one_;  // per tile, written by the tile's thread only
    std::once_flag made_;
    std::vector<T, image::PixelAllocator<T>> plane_;
};

float as_float(float v) { return v; }

std::vector<std::string> network_channel_names(const host::Network &network) {
    std::vector<std::string> names;
    for (const host::Channel &c : network.channels()) names.push_back(c.name);
    return names;
}

struct Render {
    const host::Network &network;
    const Swatch &swatch;
    int threads;
    bool progress;

    // Renders the network's channels and the opacity after them, handing each tile to `put`.
    void operator()(const std::function<void(const Tile &)> &put) const {
        const int opacity_channel = static_cast<int>(network.channels().size());
        const std::function<NetworkSampler()> make = [this, opacity_channel] {
            return NetworkSampler{std::make_unique<host::ShadingContext>(network), opacity_channel};
        };
        render_tiles<NetworkSampler>(swatch, opacity_channel + 1, threads, make, put, progress);
    }
};

// Hands bands of lines to `write` in order, top to bottom, as the render
// finishes them in any order: the thread that finishes the next band writes
// it and every finished band after it, while the other threads render on.
class BandsInOrder {
public:
    BandsInOrder(int bands, std::function<void(int band)> write)
        : bands_(bands), done_(new std::atomic<bool>[bands]), write_(std::move(write)) {
        for (int i = 0; i < bands; ++i) done_[i] = false;
    }

    void finished(int band) {
        done_[band] = true;
        for (;;) {
            int next;
            {
                // A thread that finds the writing taken leaves its band to the
                // writer, which looks again once it has let go.
                std::unique_lock<std::mutex> lock(writing_, std::try_to_lock);
                if (!lock) return;
                while (next_ < bands_ && done_[next_]) write_(next_++);
                next = next_;
            }
            if (next == bands_ || !done_[next]) return;
        }
    }

private:
    const int bands_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::function<void(int)> write_;
    std::mutex writing_;
    int next_ = 0;  // the first band not written, under writing_
};

std::vector<std::string> render_exr(const Render &render, const std::string &path, const OutputOptions &options,
                                    OutputTimes &times) {
    const Clock::time_point start = Clock::now();
    const TileGrid grid(render.swatch);
    const std::vector<std::string> names = network_channel_names(render.network);
    const std::size_t m = names.size(), stride = m + 1;
    image::Image kept(grid.width, grid.height, names, image::Image::Unwritten{});
    OpacityPlane<float> opacity(grid, as_float, 1.0f);
    std::vector<image::ExrChannel> channels;
    for (std::size_t c = 0; c < m; ++c) channels.push_back({names[c], kept.pixels.data() + c, sizeof(float) * m});
    image::ExrOptions exr = options.exr;
    exr.threads = render.threads > 0 ? render.threads : tbb::info::default_concurrency();

    image::write_atomically(path, [&](const std::string &tmp) {
        // The file is written band by band beside the render, on the guess
        // that no sample sets an opacity (most networks set none); when one
        // does, the file is written again with its opacity channel.
        auto file = std::make_unique<image::ExrLineWriter>(tmp, path, grid.width, grid.height, channels, exr);
        BandsInOrder bands(grid.tiles_y, [&](int band) {
            file->write_lines(std::min(tile_size, grid.height - band * tile_size));
        });
        std::unique_ptr<std::atomic<int>[]> tiles_done(new std::atomic<int>[grid.tiles_y]);
        for (int i = 0; i < grid.tiles_y; ++i) tiles_done[i] = 0;
        render([&](const Tile &t) {
            const float *in = t.pixels;
            for (int y = t.y0; y < t.y1; ++y) {
                float *out = kept.at(t.x0, y);
                for (int x = t.x0; x < t.x1; ++x, in += stride, out += m) std::copy(in, in + m, out);
            }
            opacity.put(t, stride, static_cast<int>(m));
            const int band = t.index / grid.tiles_x;
            if (tiles_done[band].fetch_add(1, std::memory_order_acq_rel) + 1 == grid.tiles_x) bands.finished(band);
        });
        times.render = seconds_since(start);
        if (!opacity.needed()) return;
        file.reset();  // closed before the file is written again
        tbb::task_arena arena(render.threads > 0 ? render.threads : tbb::task_arena::automatic);
        arena.execute([&] { opacity.fill_ones(); });
        std::vector<image::ExrChannel> with_opacity = channels;
        with_opacity.push_back({"opacity", opacity.data(), sizeof(float)});
        image::ExrLineWriter(tmp, path, grid.width, grid.height, with_opacity, exr).write_lines(grid.height);
    });
    times.write = seconds_since(start) - times.render;
    return {path};
}

// One PNG file being filled: its 8-bit pixels and its bands.
struct PngTarget {
    image::PngLayout layout;
    int bytes_per_pixel;
    std::vector<unsigned char, image::PixelAllocator<unsigned char>> pixels;
    image::PngBands bands;

    PngTarget(const TileGrid &grid, const image::PngLayout &l)
        : layout(l), bytes_per_pixel(l.bytes_per_pixel()),
          pixels(static_cast<std::size_t>(grid.width) * grid.height * bytes_per_pixel),
          bands(grid.width, grid.height, bytes_per_pixel, tile_size) {}
};

std::string png_file_for_layer(const std::string &path, const std::string &layer, bool first) {
    if (first) return path;
    fs::path target = path;
    target.replace_filename(fs::path(path).stem().string() + "." + layer + ".png");
    return target.string();
}

std::vector<std::string> render_png(const Render &render, const std::string &path, OutputTimes &times) {
    const Clock::time_point start = Clock::now();
    const TileGrid grid(render.swatch);
    const std::vector<std::string> names = network_channel_names(render.network);
    const std::size_t stride = names.size() + 1;
    const std::vector<std::string> layers = image::image_layers(names);
    std::vector<std::unique_ptr<PngTarget>> targets;
    for (const std::string &layer : layers)
        targets.push_back(std::make_unique<PngTarget>(grid, image::png_layout(names, layer)));
    OpacityPlane<unsigned char> opacity(grid, image::encode_srgb8, image::encode_srgb8(1.0f));
    // A band is deflated by the thread that finishes its last tile.
    std::unique_ptr<std::atomic<int>[]> tiles_done(new std::atomic<int>[grid.tiles_y]);
    for (int i = 0; i < grid.tiles_y; ++i) tiles_done[i] = 0;
    render([&](const Tile &t) {
        for (const auto &target : targets) {
            const int bpp = target->bytes_per_pixel;
            const float *in = t.pixels;
            for (int y = t.y0; y < t.y1; ++y, in += stride * (t.x1 - t.x0))
                target->layout.encode_row(in, stride, t.x1 - t.x0,
                                          &target->pixels[(static_cast<std::size_t>(y) * grid.width + t.x0) * bpp]);
        }
        opacity.put(t, stride, static_cast<int>(names.size()));
        const int band = t.index / grid.tiles_x;
        if (tiles_done[band].fetch_add(1, std::memory_order_acq_rel) + 1 == grid.tiles_x)
            for (const auto &target : targets) target->bands.encode(band, target->pixels.data());
    });
    times.render = seconds_since(start);

    const Clock::time_point write_start = Clock::now();
    std::vector<std::string> written;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        written.push_back(png_file_for_layer(path, layers[i], i == 0));
        targets[i]->bands.write(written.back());
    }
    if (opacity.needed()) {
        image::PngBands bands(grid.width, grid.height, 1, tile_size);
        tbb::task_arena arena(render.threads > 0 ? render.threads : tbb::task_arena::automatic);
        arena.execute([&] {
            opacity.fill_ones();
            tbb::parallel_for(0, bands.bands(), [&](int band) { bands.encode(band, opacity.data()); });
        });
        written.push_back(png_file_for_layer(path, "opacity", written.empty()));
        bands.write(written.back());
    }
    times.write = seconds_since(write_start);
    return written;
}

}  // namespace

std::vector<std::string> render_network_to_file(const host::Network &network, const Swatch &swatch, int threads,
                                                const std::string &path, const OutputOptions &options,
                                                bool progress, OutputTimes *times) {
    image::check_output_path(path);
    check_swatch_bounds(swatch);
    OutputTimes own;
    const Render render{network, swatch, threads, progress};
    if (fs::path(path).extension() == ".exr") return render_exr(render, path, options, times ? *times : own);
    return render_png(render, path, times ? *times : own);
}

}  // namespace vek::render

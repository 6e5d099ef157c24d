// Baking over oneTBB: the map's bins of texels are rasterised and shaded each
// on its own by whichever thread takes it, with that thread's shading
// context, made once; then each tile is padded.
#include "bake/baker.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "bake/edge_padding.h"
#include "bake/texel_raster.h"
#include "render/progress.h"
#include "scene/ray_caster.h"
#include "stand_in_host/matrix.h"
#include "stand_in_host/near_names.h"

namespace vek::bake {

namespace {

// One thread's working set, made on its first bin.
struct Worker {
    // The shading context is made from the network by the factory given to `workers` below, so
    // each thread builds it once and keeps it for every bin it takes.
    std::unique_ptr<host::ShadingContext> context;
    // Kept from bin to bin so rasterise can reuse its memory instead of allocating again for each
    // bin.
    BinSamples bin;
    // Holds one shade's channel values, and `sums` adds them in double over a texel's samples;
    // both are sized to the network's channels, without coverage.
    std::vector<float> sample;
    std::vector<double> sums;
};

const char *shape_name(scene::Object::Shape shape) {
    switch (shape) {
    case scene::Object::Shape::sphere: return "a sphere";
    case scene::Object::Shape::disc: return "a disc";
    default: return "a surface";
    }
}

}  // namespace

// Returns the index of the first instance with this name. If that instance is a locator, or its
// object is a sphere or a disc, it throws, so a later instance of the same name is never tried.
int bake_instance(const scene::Scene &scene, const std::string &name) {
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        const scene::SceneInstance &instance = scene.instances[i];
        if (instance.name != name) continue;
        const std::string at = scene.file + ": instance \"" + name + "\": ";
        if (instance.object < 0) throw BakeError(at + "a locator has no surface to bake onto");
        const scene::Object &object = scene.objects[instance.object];
        if (object.shape == scene::Object::Shape::sphere || object.shape == scene::Object::Shape::disc)
            throw BakeError(at + "object \"" + object.name + "\" is " + shape_name(object.shape) +
                            ", which has no triangles to lay out; bake a mesh, a box or a plane");
        return static_cast<int>(i);
    }
    // A scene may hold a million instances: the message names the nearest and the first few.
    std::vector<std::string> known;
    for (const scene::SceneInstance &i : scene.instances)
        if (i.object >= 0) known.push_back(i.name);
    throw BakeError(scene.file + ": no instance \"" + name + "\"" + host::did_you_mean(name, known) +
                    host::listed("instances with a surface", known));
}

// `fill_padding` is allowed as a value of its own, outside the 0 to `max_padding` range, and a
// thread count of 0 leaves the choice to oneTBB further on.
void check_settings(const BakeSettings &s) {
    if (s.width < 1 || s.height < 1 || s.width > max_map_side || s.height > max_map_side)
        throw BakeError("the map size must be 1 to " + std::to_string(max_map_side) + " texels on each side");
    if (s.samples < 1 || s.samples > max_samples)
        throw BakeError("samples must be 1 to " + std::to_string(max_samples) + " per axis");
    if ((s.padding < 0 || s.padding > max_padding) && s.padding != fill_padding)
        throw BakeError("padding must be 0 to " + std::to_string(max_padding) + " texels, or fill");
    if (s.threads < 0) throw BakeError("threads must not be negative");
}

namespace {

std::vector<UdimTile> instance_layout(const scene::Scene &scene, int instance, const BakeSettings &settings) {
    const scene::Object &object = scene.objects.at(scene.instances.at(instance).object);
    return udim_tiles(object.mesh, settings.width, settings.height, scene.file + ": object \"" + object.name + "\"");
}

}  // namespace

// Checks the settings first, as bake does, so that the same settings fail here too. The numbers
// come back ascending, because `udim_tiles` builds its tiles in a `std::map` keyed by UDIM.
std::vector<int> layout_udims(const scene::Scene &scene, int instance, const BakeSettings &settings) {
    check_settings(settings);
    std::vector<int> udims;
    for (const UdimTile &tile : instance_layout(scene, instance, settings)) udims.push_back(tile.udim);
    return udims;
}

BakeResult bake(const scene::Scene &scene, int instance, const host::Network &network, const BakeSettings &settings) {
    check_settings(settings);
    const scene::Mesh &mesh = scene.objects.at(scene.instances.at(instance).object).mesh;
    const std::vector<UdimTile> tiles = instance_layout(scene, instance, settings);

    std::vector<std::string> names;
    for (const host::Channel &c : network.channels()) names.push_back(c.name);
    // Coverage is the last channel, after every network channel. With 3 channels it sits at index
    // 3 of 4.
    const int coverage = static_cast<int>(names.size());
    names.push_back("coverage");
    // The estimate is made before any image is allocated. For example, 2 tiles of 1024 x 1024 with
    // 5 channels take 2 * 1024 * 1024 * 5 * 4 bytes, which is 40 MiB.
    const std::size_t bytes =
        tiles.size() * std::size_t(settings.width) * std::size_t(settings.height) * names.size() * sizeof(float);
    if (bytes > max_map_bytes)
        throw BakeError(std::to_string(tiles.size()) + " maps of " + std::to_string(settings.width) + " x " +
                        std::to_string(settings.height) + " need " + std::to_string(bytes >> 20) +
                        " MiB, more than the bound of " + std::to_string(max_map_bytes >> 20) + " MiB");

    BakeResult result;
    std::vector<TileRaster> rasters;
    // This is a running total of bins. For tiles of 16 and 9 bins it holds {0, 16}, and `bins`
    // ends at 25.
    std::vector<int> first_bin;  // the global index of each tile's first bin
    int bins = 0;
    for (const UdimTile &tile : tiles) {
        // Every texel is written below, covered or not.
        result.tiles.push_back({tile.udim, image::Image(settings.width, settings.height, names, image::Image::Unwritten{}), {}});
        rasters.emplace_back(tile, settings.width, settings.height, settings.samples);
        first_bin.push_back(bins);
        bins += rasters.back().bins();
    }

    const std::size_t channels = names.size() - 1;
    // `local()` runs this factory on a thread's first call only, and the contexts all live until
    // `workers` goes out of scope at the end of bake.
    tbb::enumerable_thread_specific<Worker> workers([&] {
        return Worker{std::make_unique<host::ShadingContext>(network), {}, std::vector<float>(channels),
                      std::vector<double>(channels)};
    });
    const float *to_world = scene.placements[instance].local_to_world;
    // With 3 samples per axis, each covered texel averages 9 shades.
    const double per_texel = double(settings.samples) * settings.samples;
    // Bins of one tile may run on different threads, and they all add to that tile's single
    // overlap report.
    std::mutex overlaps_lock;
    render::ProgressBar progress(settings.progress, bins, "baking");
    const auto bake_bin = [&](int global) {
        // This maps a global bin to its tile. With `first_bin` {0, 16}, bin 15 finds 16 at index
        // 1, which gives tile 0, and bin 16 finds the end at index 2, which gives tile 1 and local
        // bin 0.
        const int t = int(std::upper_bound(first_bin.begin(), first_bin.end(), global) - first_bin.begin()) - 1;
        const TileRaster &raster = rasters[t];
        image::Image &image = result.tiles[t].image;
        Worker &w = workers.local();
        raster.rasterise(global - first_bin[t], w.bin);
        // Counts texels row by row over the bin, matching the order of `w.bin.first`.
        std::size_t texel = 0;
        for (int y = w.bin.y0; y < w.bin.y1; ++y)
            for (int x = w.bin.x0; x < w.bin.x1; ++x, ++texel) {
                float *pixel = image.at(x, y);
                const std::int32_t first = w.bin.first[texel];
                // An uncovered texel gets zero in every channel, coverage included. `pad_edges`
                // later tells filled texels from empty ones by that coverage.
                if (first < 0) {
                    std::fill(pixel, pixel + channels + 1, 0.0f);
                    continue;
                }
                std::fill(w.sums.begin(), w.sums.end(), 0.0);
                const TexelSample *sample = &w.bin.samples[first];
                // A texel's N x N samples sit one after another, starting at `first`.
                for (int k = 0; k < settings.samples * settings.samples; ++k, ++sample) {
                    const UvTriangle &tri = raster.tile().triangles[sample->triangle];
                    const miVector &p0 = mesh.positions[tri.vertex[0]], &p1 = mesh.positions[tri.vertex[1]],
                                   &p2 = mesh.positions[tri.vertex[2]];
                    // The first corner's weight is not stored, so it is derived here, since the
                    // three weights sum to 1.
                    const double b0 = 1 - sample->b1 - sample->b2, b1 = sample->b1, b2 = sample->b2;
                    const miVector local{float(b0 * p0.x + b1 * p1.x + b2 * p2.x), float(b0 * p0.y + b1 * p1.y + b2 * p2.y),
                                         float(b0 * p0.z + b1 * p1.z + b2 * p2.z)};
                    miVector world;
                    host::point_transform(&world, &local, to_world);
                    scene::Hit hit;
                    scene::place_hit(scene, instance, world, &hit);
                    // The hit's texture coordinates are replaced with the sample's own, so shading
                    // reads the coordinates of the point being baked.
                    hit.u = sample->u, hit.v = sample->v;
                    w.context->shade(scene::surface_hit(hit), w.sample.data());
                    for (std::size_t c = 0; c < channels; ++c) w.sums[c] += w.sample[c];
                }
                // The sum is divided by N * N, so every covered texel is a plain mean of its
                // samples.
                for (std::size_t c = 0; c < channels; ++c) pixel[c] = static_cast<float>(w.sums[c] / per_texel);
                pixel[coverage] = 1;
            }
        // The lock is taken only when this bin found overlapped texels.
        if (w.bin.overlaps.texels > 0) {
            const std::lock_guard<std::mutex> hold(overlaps_lock);
            result.tiles[t].overlaps.add(w.bin.overlaps);
        }
        progress.tile_done();
    };
    // A thread count of 0 lets oneTBB choose how many threads the arena has.
    tbb::task_arena arena(settings.threads > 0 ? settings.threads : tbb::task_arena::automatic);
    arena.execute([&] {
        // With a grain of 1 and the simple partitioner, ranges split down to single bins, so idle
        // threads can take bins one at a time.
        tbb::parallel_for(
            tbb::blocked_range<int>(0, bins, 1),
            [&](const tbb::blocked_range<int> &r) {
                for (int b = r.begin(); b != r.end(); ++b) bake_bin(b);
            },
            tbb::simple_partitioner());
        // Padding runs only after `parallel_for` has returned, so every texel and its coverage are
        // final by then.
        for (BakedTile &tile : result.tiles) pad_edges(tile.image, coverage, settings.padding);
    });
    progress.finish();
    // The overlapped texels of all the tiles are added up only once every tile's report is
    // complete.
    for (const BakedTile &tile : result.tiles) result.overlapped += tile.overlaps.texels;
    return result;
}

}  // namespace vek::bake

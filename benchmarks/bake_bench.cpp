// Baking's figures: texels per second for a shipped mesh, and how the time
// splits between rasterising in texture space and shading.
//
//   vek_bench_bake [--size N] [--rounds R] [--samples S]
//     the torus of scenes/shader_ball.json (instance ring1, its material: a
//     distance to the ball driving a mix) baked into an N x N map (default
//     4096), one and two threads alternately, best and median of R rounds
//     (default 3); then rasterisation alone on one thread (every bin's
//     samples found, none shaded), as a share of the one-thread bake.
//
// Only the bake is timed (rasterising, shading, padding); reading the scene
// and writing a file are not.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bake/baker.h"
#include "bake/texel_raster.h"
#include "bake/texture_layout.h"
#include "scene/scene.h"

using namespace vek;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
    int size = 4096, rounds = 3, samples = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--samples")) samples = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: vek_bench_bake [--size N] [--rounds R] [--samples S]\n");
            return 1;
        }
    }
    const scene::Scene scene =
        scene::read_scene(VEK_SOURCE_DIR "/scenes/shader_ball.json", scene::ReadOptions{{VEK_PLUGIN_DIR}});
    const int ring = bake::bake_instance(scene, "ring1");
    const host::Network &network = *scene.materials[scene.instances[ring].material].network;
    bake::BakeSettings settings;
    settings.width = settings.height = size;
    settings.samples = samples;
    const double texels = double(size) * size;

    std::vector<double> times[2];
    std::size_t covered = 0;
    for (int r = 0; r < rounds; ++r)
        for (int threads : {1, 2}) {
            settings.threads = threads;
            const auto start = std::chrono::steady_clock::now();
            const bake::BakeResult result = bake::bake(scene, ring, network, settings);
            times[threads - 1].push_back(seconds_since(start));
            if (covered == 0) {
                const image::Image &map = result.tiles.at(0).image;
                const int c = map.find("coverage");
                for (std::size_t p = c; p < map.pixels.size(); p += map.channel_count()) covered += map.pixels[p] != 0;
            }
        }

    // Rasterisation alone: the same bins, their samples found and dropped.
    const std::vector<bake::UdimTile> tiles =
        bake::udim_tiles(scene.objects[scene.instances[ring].object].mesh, size, size, "ring");
    std::vector<double> raster_times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t found = 0;
        for (const bake::UdimTile &tile : tiles) {
            const bake::TileRaster raster(tile, size, size, samples);
            bake::BinSamples bin;
            for (int b = 0; b < raster.bins(); ++b) {
                raster.rasterise(b, bin);
                found += bin.samples.size();
            }
        }
        raster_times.push_back(seconds_since(start));
        if (found == 0) std::fprintf(stderr, "no samples found\n");
    }

    std::printf("bake of ring1 (torus, %zu triangles), %d x %d, %d x %d samples per texel, %.1f%% of texels covered\n",
                scene.objects[scene.instances[ring].object].mesh.triangles.size() / 3, size, size, samples, samples,
                100.0 * covered / texels);
    for (int t = 0; t < 2; ++t) {
        const double best = *std::min_element(times[t].begin(), times[t].end());
        std::printf("  %d thread%s  best %.3f s (%.1f M texels/s)  median %.3f s\n", t + 1, t ? "s" : " ", best,
                    texels / best / 1e6, median(times[t]));
    }
    const double best1 = *std::min_element(times[0].begin(), times[0].end());
    const double raster = *std::min_element(raster_times.begin(), raster_times.end());
    std::printf("  rasterisation alone, 1 thread: best %.3f s, %.1f%% of the bake; shading and padding the rest\n",
                raster, 100.0 * raster / best1);
    return 0;
}

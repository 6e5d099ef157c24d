// Rendering the film: tiles of pixels over oneTBB, each pixel's samples on a
// regular N x N pattern, shaded by the thread's own SurfaceShader.
#include "render/film.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "render/progress.h"
#include "render/surface_shading.h"
#include "scene/camera.h"

namespace vek::render {

namespace {

constexpr int tile_size = 16;
// After R, G, B, A and the raw outputs: Z, N.X, N.Y, N.Z, P.X, P.Y, P.Z, id.
constexpr int geometry_channels = 8;
// How far past a see-through surface the ray goes on, relative to its distance.
constexpr float layer_margin = 1e-4f;

// One thread's working set, made on its first tile.
struct Worker {
    SurfaceShader shader;
    std::vector<float> sums;   // R, G, B, A and the raw outputs, summed over a pixel's samples
    std::vector<float> raw;    // one sample's raw outputs
    std::vector<float> behind;  // the raw outputs of the surfaces behind the first, not kept
    Worker(const scene::Scene &s, const scene::RayCaster &c, const std::vector<MaterialLayout> &l, bool unlit,
           std::size_t raw_count)
        : shader(s, c, l, unlit), sums(4 + raw_count), raw(raw_count), behind(raw_count) {}
};

// The layers behind a first hit whose shader set an opacity, composited front
// to back into `rgba` (which holds the first layer's colour): each colour
// channel weighted by the opacity's matching channel and by what the layers
// in front let through; the background behind the last layer.
void composite(const scene::Scene &scene, const scene::RayCaster &caster, Worker &w, scene::Ray ray,
               scene::Hit hit, const miColor &first_opacity, float *rgba) {
    float sum[4] = {0, 0, 0, 0};
    float through[4] = {1, 1, 1, 1};
    float layer[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    miColor opacity = first_opacity;
    for (int depth = 1;; ++depth) {
        const float o[4] = {opacity.r, opacity.g, opacity.b, opacity.a};
        for (int c = 0; c < 4; ++c) {
            sum[c] += through[c] * o[c] * layer[c];
            through[c] *= 1 - o[c];
        }
        if (depth == max_layers || (through[0] <= 0 && through[1] <= 0 && through[2] <= 0 && through[3] <= 0)) break;
        // On behind this surface, past it by a margin relative to the distance.
        ray.t_near = hit.t + layer_margin * std::max(1.0f, hit.t);
        if (!caster.intersect(ray, &hit)) {
            const float background[4] = {scene.background.r, scene.background.g, scene.background.b,
                                         scene.background.a};
            for (int c = 0; c < 4; ++c) sum[c] += through[c] * background[c];
            break;
        }
        if (!w.shader.shade(hit, layer, w.behind.data(), &opacity)) opacity = {1, 1, 1, 1};
    }
    std::copy(sum, sum + 4, rgba);
}

}  // namespace

Region covered_region(const Settings &s) {
    const Region &r = s.region;
    return r.x1 > r.x0 || r.y1 > r.y0 ? r : Region{0, 0, s.width, s.height};
}

void check_settings(const scene::Scene &scene, const Settings &s) {
    if (s.width < 1 || s.height < 1 || s.width > max_image_side || s.height > max_image_side)
        throw RenderError("the image size must be 1 to " + std::to_string(max_image_side) + " pixels on each side");
    if (s.samples < 1 || s.samples > max_samples)
        throw RenderError("samples must be 1 to " + std::to_string(max_samples) + " per axis");
    if (s.threads < 0) throw RenderError("threads must not be negative");
    const Region r = covered_region(s);
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > s.width || r.y1 > s.height || r.x0 >= r.x1 || r.y0 >= r.y1)
        throw RenderError("the region " + std::to_string(r.x0) + " " + std::to_string(r.y0) + " " +
                          std::to_string(r.x1) + " " + std::to_string(r.y1) + " is not a part of the " +
                          std::to_string(s.width) + " x " + std::to_string(s.height) + " frame");
    std::size_t raw = 0;
    for (const scene::Material &m : scene.materials) raw += material_channel_count(m);
    const std::size_t channels = s.lit_only ? 4 : 4 + raw + geometry_channels;
    const std::size_t bytes = std::size_t(s.width) * std::size_t(s.height) * channels * 4;
    if (bytes > max_film_bytes)
        throw RenderError("a film of " + std::to_string(s.width) + " x " + std::to_string(s.height) + " needs " +
                          std::to_string(bytes >> 20) + " MiB, more than the bound of " +
                          std::to_string(max_film_bytes >> 20) + " MiB");
}

image::Image render_scene(const scene::Scene &scene, const Settings &settings) {
    check_settings(scene, settings);
    std::vector<std::string> raw_names;
    const std::vector<MaterialLayout> layouts = material_layouts(scene, &raw_names);
    std::vector<std::string> names = {"R", "G", "B", "A"};
    const bool all_channels = !settings.lit_only;
    if (all_channels) {
        names.insert(names.end(), raw_names.begin(), raw_names.end());
        for (const char *n : {"Z", "N.X", "N.Y", "N.Z", "P.X", "P.Y", "P.Z", "id"}) names.push_back(n);
    }
    const std::size_t raw_count = raw_names.size();
    const std::size_t geometry_at = 4 + raw_count;
    const std::size_t averaged = all_channels ? geometry_at : 4;  // the channels that average the samples

    const scene::RayCaster caster(scene);
    const scene::CameraRays camera(scene.camera, settings.width, settings.height);
    const Region region = covered_region(settings);
    image::Image image(region.width(), region.height(), names, image::Image::Unwritten{});
    tbb::enumerable_thread_specific<Worker> workers(
        [&] { return Worker(scene, caster, layouts, settings.unlit, raw_count); });

    const int n = settings.samples;
    const int centre = n / 2;  // the sample whose Z, N, P and id the pixel keeps
    const float inverse_count = 1.0f / float(n * n);
    const int tiles_x = (region.width() + tile_size - 1) / tile_size;
    const int tiles_y = (region.height() + tile_size - 1) / tile_size;
    ProgressBar progress(settings.progress, tiles_x * tiles_y);
    const auto render_tile = [&](int tile) {
        Worker &w = workers.local();
        // Tiles in frame coordinates, from the region's top left corner.
        const int x0 = region.x0 + (tile % tiles_x) * tile_size, y0 = region.y0 + (tile / tiles_x) * tile_size;
        const int x1 = std::min(x0 + tile_size, region.x1), y1 = std::min(y0 + tile_size, region.y1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                float *pixel = image.at(x - region.x0, y - region.y0);
                std::fill(w.sums.begin(), w.sums.end(), 0.0f);
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx) {
                        const scene::Ray ray = camera.ray(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
                        scene::Hit hit;
                        const bool found = caster.intersect(ray, &hit);
                        float rgba[4];
                        if (found) {
                            miColor opacity;
                            if (w.shader.shade(hit, rgba, w.raw.data(), &opacity))
                                composite(scene, caster, w, ray, hit, opacity, rgba);
                        } else {
                            rgba[0] = scene.background.r, rgba[1] = scene.background.g;
                            rgba[2] = scene.background.b, rgba[3] = scene.background.a;
                            std::fill(w.raw.begin(), w.raw.end(), 0.0f);
                        }
                        for (int c = 0; c < 4; ++c) w.sums[c] += rgba[c];
                        if (!all_channels) continue;
                        for (std::size_t c = 0; c < raw_count; ++c) w.sums[4 + c] += w.raw[c];
                        if (sx == centre && sy == centre) {
                            float *g = pixel + geometry_at;
                            if (found) {
                                const float length = std::sqrt(ray.direction.x * ray.direction.x +
                                                               ray.direction.y * ray.direction.y +
                                                               ray.direction.z * ray.direction.z);
                                g[0] = hit.t * length;
                                g[1] = hit.normal.x, g[2] = hit.normal.y, g[3] = hit.normal.z;
                                g[4] = hit.point.x, g[5] = hit.point.y, g[6] = hit.point.z;
                                g[7] = float(hit.instance + 1);
                            } else {
                                g[0] = std::numeric_limits<float>::infinity();
                                std::fill(g + 1, g + geometry_channels, 0.0f);
                            }
                        }
                    }
                for (std::size_t c = 0; c < averaged; ++c) pixel[c] = w.sums[c] * inverse_count;
            }
        progress.tile_done();
    };
    tbb::task_arena arena(settings.threads > 0 ? settings.threads : tbb::task_arena::automatic);
    arena.execute([&] {
        tbb::parallel_for(0, tiles_x * tiles_y, render_tile);
    });
    progress.finish();
    return image;
}

}  // namespace vek::render

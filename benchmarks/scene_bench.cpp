// The scene renderer's cost per camera sample, taken apart, on one thread:
//
//   vek_bench_scene [--size WxH] [--rounds R] [--scaling] [scene.json]
//     (default scenes/shader_ball.json at 640 x 480, one sample per pixel)
//     cast   a camera ray and its nearest hit (Embree)
//     shade  the hit's material through the stand-in host, unlit
//     light  the lit colour less the unlit one: shadow rays and the lights' sums
//     film   the whole render on one thread less the three: tiles, sums,
//            see-through layers, the film's memory; with every channel (what
//            an EXR holds) and with R, G, B, A only (what a PNG shows)
//   Each part the median of R rounds, the parts alternating within a round;
//   then the film's channels and bytes per pixel.
//   With --scaling instead: the whole render on two threads against one,
//   alternately (medians), whether the two films agree bit for bit, and the
//   CPU time each took (what a busy machine withheld from the two threads).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <time.h>

#include "render/film.h"
#include "render/surface_shading.h"
#include "scene/camera.h"
#include "scene/ray_caster.h"
#include "scene/scene.h"

using namespace vek;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The CPU time of the whole process (every thread), seconds.
double cpu_now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Options {
    std::string scene = std::string(VEK_SOURCE_DIR) + "/scenes/shader_ball.json";
    int width = 640, height = 480, rounds = 5;
    bool scaling = false;
};

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (!std::strcmp(argv[i], "--size") && more) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width < 1 || o.height < 1) return false;
        } else if (!std::strcmp(argv[i], "--rounds") && more) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--scaling")) {
            o.scaling = true;
        } else if (argv[i][0] != '-') {
            o.scene = argv[i];
        } else {
            return false;
        }
    }
    return true;
}

// What the parts leave behind, summed so no part can be left out by the compiler.
volatile float sink;

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: vek_bench_scene [--size WxH] [--rounds R] [--scaling] [scene.json]\n");
        return 2;
    }
    try {
        const scene::Scene scene = scene::read_scene(o.scene, {{VEK_PLUGIN_DIR}});
        std::vector<std::string> raw_names;
        const std::vector<render::MaterialLayout> layouts = render::material_layouts(scene, &raw_names);
        const scene::RayCaster caster(scene);
        const scene::CameraRays camera(scene.camera, o.width, o.height);
        render::SurfaceShader unlit(scene, caster, layouts, true), lit(scene, caster, layouts, false);
        const std::size_t samples = std::size_t(o.width) * o.height;
        std::vector<scene::Hit> hits(samples);
        std::vector<char> found(samples);
        std::vector<float> raw(raw_names.size() + 1);
        render::Settings one;
        one.width = o.width, one.height = o.height, one.threads = 1;

        const double ns = 1e9 / double(samples);
        if (o.scaling) {
            render::Settings two = one;
            two.threads = 2;
            std::vector<double> t1, t2, cpu1, cpu2;
            bool same = true;
            for (int round = 0; round < o.rounds; ++round) {
                double start = now(), cpu = cpu_now();
                const image::Image a = render::render_scene(scene, one);
                t1.push_back(now() - start);
                cpu1.push_back(cpu_now() - cpu);
                start = now(), cpu = cpu_now();
                const image::Image b = render::render_scene(scene, two);
                t2.push_back(now() - start);
                cpu2.push_back(cpu_now() - cpu);
                same = same && std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(float)) == 0;
            }
            std::printf("%s, %d x %d: two threads %.2f x one (medians of %d rounds: %.1f and %.1f ns per sample), "
                        "films %s\n",
                        o.scene.c_str(), o.width, o.height, median(t1) / median(t2), o.rounds, median(t1) * ns,
                        median(t2) * ns, same ? "identical bit for bit" : "DIFFERENT");
            // The work two threads do against one's: near 1, the render has no share that runs alone or
            // twice, and a shortfall in the speed-up is CPU time the machine gave to others.
            std::printf("CPU time of two threads against one: %.2f; two threads ran %.2f CPUs' worth on average\n",
                        median(cpu2) / median(cpu1), median(cpu2) / median(t2));
            return 0;
        }

        render::Settings lit_only = one;
        lit_only.lit_only = true;
        std::vector<double> cast_t, unlit_t, lit_t, whole_t, lit_only_t;
        for (int round = 0; round < o.rounds; ++round) {
            double start = now();
            for (int y = 0; y < o.height; ++y)
                for (int x = 0; x < o.width; ++x) {
                    const std::size_t i = std::size_t(y) * o.width + x;
                    found[i] = caster.intersect(camera.ray(x + 0.5, y + 0.5), &hits[i]);
                }
            cast_t.push_back(now() - start);
            for (render::SurfaceShader *shader : {&unlit, &lit}) {
                float sum = 0, rgba[4];
                miColor opacity;
                start = now();
                for (std::size_t i = 0; i < samples; ++i)
                    if (found[i]) {
                        shader->shade(hits[i], rgba, raw.data(), &opacity);
                        sum += rgba[0];
                    }
                (shader == &unlit ? unlit_t : lit_t).push_back(now() - start);
                sink = sum;
            }
            start = now();
            const image::Image image = render::render_scene(scene, one);
            whole_t.push_back(now() - start);
            sink = image.pixels[0];
            start = now();
            const image::Image lit_image = render::render_scene(scene, lit_only);
            lit_only_t.push_back(now() - start);
            sink = lit_image.pixels[0];
        }
        std::size_t hit_count = 0;
        for (char f : found) hit_count += f;
        const double cast = median(cast_t), shade = median(unlit_t), light = median(lit_t) - shade,
                     whole = median(whole_t), whole_lit = median(lit_only_t);
        std::printf("%s, %d x %d, 1 sample per pixel (%.0f%% of them hit), one thread, median of %d rounds\n",
                    o.scene.c_str(), o.width, o.height, 100.0 * hit_count / samples, o.rounds);
        std::printf("| part | ns per camera sample | share |\n|---|---:|---:|\n");
        const struct {
            const char *name;
            double seconds;
        } parts[] = {{"ray casting", cast}, {"shading (unlit)", shade}, {"lighting (shadow rays)", light},
                     {"film (the rest of the render), every channel", whole - cast - shade - light},
                     {"whole render, every channel (EXR)", whole},
                     {"film (the rest of the render), R, G, B, A only", whole_lit - cast - shade - light},
                     {"whole render, R, G, B, A only (PNG)", whole_lit}};
        for (const auto &p : parts)
            std::printf("| %s | %.1f | %.0f%% |\n", p.name, p.seconds * ns, 100 * p.seconds / whole);
        const std::size_t channels = 4 + raw_names.size() + 8;
        std::printf("film: %zu float channels, %zu bytes per pixel (R, G, B, A only: 16)\n", channels,
                    channels * sizeof(float));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vek_bench_scene: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Cost per call of the light library's surface: evaluate, sample, pdf and
// albedo of the standard surface on three looks (a plastic, a rough gold, a
// coated mix), one number of the sample sequence, and, as the yardstick in the
// same run, a bare Lambertian lobe (its value and cosine pdf written out).
// Every call takes the next of 1024 prepared direction pairs and sample
// points, so the branches see a spread of cases.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "light/sampling.h"
#include "light/sequence.h"
#include "light/standard_surface.h"

using namespace vek::light;

namespace {

constexpr int prepared = 1024;

struct Prepared {
    std::vector<Vec3> wo, wi;
    std::vector<Vec2> u;
};

const Prepared &inputs() {
    static const Prepared p = [] {
        Prepared q;
        for (std::uint32_t i = 0; i < prepared; ++i) {
            q.wo.push_back(sample_cosine_hemisphere(sequence_2d(1, 0, i, 0)));
            q.wi.push_back(sample_cosine_hemisphere(sequence_2d(1, 0, i, 1)));
            q.u.push_back(sequence_2d(1, 0, i, 2));
        }
        return q;
    }();
    return p;
}

SurfaceInputs look(int which) {
    SurfaceInputs s;
    if (which == 0) {  // plastic
        s.base_color = {0.7f, 0.1f, 0.05f};
        s.specular_roughness = 0.3f;
    } else if (which == 1) {  // rough gold
        s.base_color = {1.0f, 0.71f, 0.29f};
        s.metalness = 1;
        s.specular_roughness = 0.5f;
    } else {  // coated mix
        s.base_color = {0.2f, 0.4f, 0.8f};
        s.metalness = 0.5f;
        s.specular_roughness = 0.6f;
        s.coat = 1;
        s.coat_roughness = 0.1f;
    }
    return s;
}

const char *look_names[] = {"plastic", "gold", "coated"};

void evaluate_bench(benchmark::State &state) {
    const Prepared &p = inputs();
    const SurfaceInputs s = look(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluate(s, p.wo[i], p.wi[i]));
        i = (i + 1) & (prepared - 1);
    }
    state.SetLabel(look_names[state.range(0)]);
}

void sample_bench(benchmark::State &state) {
    const Prepared &p = inputs();
    const SurfaceInputs s = look(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sample(s, p.wo[i], p.u[i]));
        i = (i + 1) & (prepared - 1);
    }
    state.SetLabel(look_names[state.range(0)]);
}

void pdf_bench(benchmark::State &state) {
    const Prepared &p = inputs();
    const SurfaceInputs s = look(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pdf(s, p.wo[i], p.wi[i]));
        i = (i + 1) & (prepared - 1);
    }
    state.SetLabel(look_names[state.range(0)]);
}

void albedo_bench(benchmark::State &state) {
    const Prepared &p = inputs();
    const SurfaceInputs s = look(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(albedo(s, p.wo[i]));
        i = (i + 1) & (prepared - 1);
    }
    state.SetLabel(look_names[state.range(0)]);
}

void lambert_yardstick(benchmark::State &state) {
    const Prepared &p = inputs();
    const Colour base{0.7f, 0.1f, 0.05f};
    int i = 0;
    for (auto _ : state) {
        const Vec3 wi = p.wi[i];
        BsdfValue v;
        if (p.wo[i].z > 0 && wi.z > 0) v = {base * (1 / pi), {}, cosine_hemisphere_pdf(wi)};
        benchmark::DoNotOptimize(v);
        i = (i + 1) & (prepared - 1);
    }
}

void sequence_bench(benchmark::State &state) {
    std::uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sequence_2d(i & 63, i >> 6 & 63, i >> 12, 3));
        ++i;
    }
}

}  // namespace

BENCHMARK(evaluate_bench)->DenseRange(0, 2);
BENCHMARK(sample_bench)->DenseRange(0, 2);
BENCHMARK(pdf_bench)->DenseRange(0, 2);
BENCHMARK(albedo_bench)->DenseRange(0, 2);
BENCHMARK(lambert_yardstick);
BENCHMARK(sequence_bench);

BENCHMARK_MAIN();

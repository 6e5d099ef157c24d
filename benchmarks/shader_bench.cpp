// Cost per shading sample of every shader, three ways in one run:
//   real/<case>       the stand-in host shades a sample: the loaded plug-in's
//                     export called through its address, parameters stored;
//   limit/<case>      the same maths called directly from the pure functions,
//                     the settings already in hand;
//   connected/<case>  real, with every parameter connected to a constant node.
// Then the binding layer alone, and a summary table with the ratios and the
// allocations per sample (which must be 0).
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchmarks/alloc_counter.h"
#include "benchmarks/bench_networks.h"
#include "render/tiles.h"
#include "shaders/distance/distance.h"
#include "shaders/grid_multiout/grid_multiout.h"
#include "shaders/grid_multiout/pattern_space.h"
#include "shaders/mixer/mixer.h"
#include "shaders/replace_alpha/replace_alpha.h"
#include "stand_in_host/matrix.h"
#include "stand_in_host/network_impl.h"
#include "stand_in_host/plugin_module.h"

using namespace vek;
using bench::json;

namespace {

// ---- Sample points ----------------------------------------------------------

// A 64 x 64 swatch of the unit square, cycled through: the branches see a
// picture, not one point.
constexpr int sample_count = 4096;
// The mask stands in for a modulus only because 4096 is a power of two: i++ & 4095 runs 0, 1, …,
// 4095, then 0 again, and the unsigned counter wraps without a jump in the cycle.
constexpr int sample_mask = sample_count - 1;

// Built once, on the first call, and shared by every benchmark and by the consistency check.
// Points are stored row by row, so sample k is x = k % 64, y = k / 64.
const std::vector<render::SamplePoint> &samples() {
    static const std::vector<render::SamplePoint> points = [] {
        render::Swatch s;
        s.width = s.height = 64;
        std::vector<render::SamplePoint> p;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) p.push_back(render::sample_point(s, x, y, 0, 0));
        return p;
    }();
    return points;
}

// ---- The maths alone, settings in hand --------------------------------------

// Everything a limit needs besides its parameter block: the host's matrices,
// read once.
struct Scene {
    // Copied from the loaded network by scene_of, so a limit reads the same matrices the host
    // would, without asking the host per sample.
    float object_world_to_local[16];
    // Stays the identity when the network has one instance only; distance_limit takes its origin
    // from elements 12 to 14.
    float reference_local_to_world[16];
    float reference_world_to_local[16];
};

using Limit = std::function<void(const render::SamplePoint &, float *)>;

// Copies the parameter block of node "n", or of "grid" when no "n" exists, as raw bytes. The
// gallery grid networks name their node "grid". P must have the block's exact layout, since sizeof
// P bytes are taken.
template <typename P>
P block_of(const host::Network &net) {
    P p;
    std::memcpy(&p, net.node_block(net.node_index("n") >= 0 ? net.node_index("n") : net.node_index("grid")),
                sizeof p);
    return p;
}

// The grid's rotation depends on its settings alone: built once for a case,
// like the scene's matrices; a sample pays for the product that turns its point.
struct GridTurn {
    // False leaves grid_limit skipping the product; the rotation matrix is filled either way.
    bool turns = false;
    float rotation[16];
};

// Merges the per-axis and vector rotate settings by the rotate mode, then builds the matrix from
// the degrees turned to radians.
GridTurn grid_turn(const grid::Params &p) {
    using namespace grid;
    const miVector degrees = combined(component_mode(p.rotate_mode), p.rotate_vector,
                                      {p.rotate_x, p.rotate_y, p.rotate_z}, rotate_neutral);
    GridTurn t;
    t.turns = turns(degrees);
    host::matrix_rotate(t.rotation, radians(degrees.x), radians(degrees.y), radians(degrees.z));
    return t;
}

// Follows the host's order: pick the coordinate source, turn the point, map it into pattern space
// with mirror, scale and offset, optionally distort, take the pattern value, shape it, then colour
// it.
void grid_limit(const grid::Params &p, const Scene &scene, const GridTurn &turn, const render::SamplePoint &s,
                float *out) {
    using namespace grid;
    const PatternSizes sizes{p.cell_size, p.line_width, p.softness};
    const Mirrors mirror{p.mirror_x != 0, p.mirror_y != 0, p.mirror_z != 0};
    const miVector scale = combined(component_mode(p.scale_mode), p.scale_vector, {p.scale_x, p.scale_y, p.scale_z},
                                    scale_neutral);
    const miVector offset = combined(component_mode(p.offset_mode), p.offset_vector,
                                     {p.offset_x, p.offset_y, p.offset_z}, offset_neutral);
    miVector point = s.point;
    switch (coordinate_source(p.coordinate_source)) {
    // Object space comes from the object instance's world-to-local matrix held in scene.
    case CoordinateSource::object: host::point_transform(&point, &point, scene.object_world_to_local); break;
    case CoordinateSource::input: point = p.input_coordinate; break;
    // One texture entry is offered, taken from the sample's uvw.
    case CoordinateSource::texture: point = texture_entry(&s.uvw, 1, p.texture_space); break;
    case CoordinateSource::internal: break;
    }
    // The point rides in the translation slots of an identity matrix, so the matrix product
    // carries it through the rotation with the same routine as the matrices; the translation slots
    // of the result are the turned point.
    if (turn.turns) {
        float m[16];
        host::matrix_ident(m);
        m[12] = point.x;
        m[13] = point.y;
        m[14] = point.z;
        host::matrix_prod(m, m, turn.rotation);
        point = {m[12], m[13], m[14]};
    }
    Coords c = pattern_coordinates(point, mirror, scale, offset);
    double v = 0.0;
    // A pattern index outside the known kinds skips both distortion and the value, leaving v at 0
    // to be shaped.
    if (p.pattern >= 0 && p.pattern < pattern_kind_count) {
        if (p.distort) distort(distortion_of(p.pattern), c, p.distort_fade, static_cast<double>(p.distort_amount));
        v = pattern_value(p.pattern, c, sizes);
    }
    // Only the colour is written to out; same_results compares as many channels as the real
    // network reports.
    const Result r = outputs(shaped(v, p.bias, p.gain, p.fold != 0, p.invert != 0), p.pattern_color,
                             p.background_color, p.output_scale);
    std::memcpy(out, &r.color, sizeof r.color);
}

// swap_colors only exchanges which colour is top; the shortcut path, when takes_shortcut allows
// it, needs just the base colour and the top's alpha.
void mixer_limit(const mixer::Params &p, float *out) {
    const miColor &top = p.swap_colors ? p.color2 : p.color1;
    const miColor &base = p.swap_colors ? p.color1 : p.color2;
    const miColor r = mixer::takes_shortcut(p.amount, p.alpha_mode)
                          ? mixer::shortcut(base, top.a, p.amount, p.alpha_mode)
                          : mixer::mixed(top, base, p.mix_mode, p.amount, p.use_hsv != 0, p.alpha_mode);
    std::memcpy(out, &r, sizeof r);
}

// Measures the point against the first reference's origin in one of three frames, then optionally
// remaps the measure.
void distance_limit(const distance::Params &p, const Scene &scene, const render::SamplePoint &s, float *out) {
    using namespace distance;
    const miVector point = s.point;  // internal space is world space here
    float m = 0.0f;
    // An unknown mode yields 0 without touching the matrices.
    if (!valid_mode(p.mode)) {
        *out = 0.0f;
        return;
    }
    miVector d;
    // The reference origin is the translation part of its local-to-world matrix, elements 12 to
    // 14.
    const miVector origin{scene.reference_local_to_world[12], scene.reference_local_to_world[13],
                          scene.reference_local_to_world[14]};
    switch (frame_of(p.mode)) {
    case Frame::world: d = difference(point, origin); break;
    case Frame::reference: host::point_transform(&d, &point, scene.reference_world_to_local); break;
    // Both the origin and the point go into object space before the difference.
    case Frame::object: {
        miVector o, q;
        host::point_transform(&o, &origin, scene.object_world_to_local);
        host::point_transform(&q, &point, scene.object_world_to_local);
        d = difference(q, o);
        break;
    }
    }
    m = measured(measure_of(p.mode), d);
    if (p.remap) m = remapped(m, RemapSettings{p.min_distance, p.max_distance, p.bias, p.gain, p.invert});
    *out = m;
}

void replace_alpha_limit(const replace_alpha::Params &p, float *out) {
    // Pass-through returns the input colour unchanged and skips set_opacity, even when the case
    // sets it.
    if (p.pass_through) {
        std::memcpy(out, &p.input_color, sizeof p.input_color);
        return;
    }
    const miColor r = replace_alpha::replaced(p);
    std::memcpy(out, &r, sizeof r);
    // The opacity value has no reader here; DoNotOptimize keeps its cost in the measurement.
    if (p.set_opacity) {
        miColor opacity = {p.opacity, p.opacity, p.opacity, p.opacity};
        benchmark::DoNotOptimize(opacity);
    }
}

// ---- Cases ------------------------------------------------------------------

struct Case {
    // Used as the suffix of the three benchmark names and as the label in error messages.
    std::string name;
    json doc;
    std::string node = "n";  // the node under test, whose parameters get connected
    // Called once per case with the loaded real network, so every parameter read and matrix copy
    // happens before timing and the returned closure carries them by value.
    std::function<Limit(const host::Network &, const Scene &)> limit;
};

// The reference matrices stay the identity unless the network has a second instance, which is
// taken as the reference; 64 bytes is the 16 floats of a matrix.
Scene scene_of(const host::Network &net) {
    Scene s{};
    std::memcpy(s.object_world_to_local, net.instance(host::object_tag)->world_to_local, sizeof s.object_world_to_local);
    host::matrix_ident(s.reference_local_to_world);
    host::matrix_ident(s.reference_world_to_local);
    if (net.instances().size() > 1) {
        std::memcpy(s.reference_local_to_world, net.instances()[1].local_to_world, 64);
        std::memcpy(s.reference_world_to_local, net.instances()[1].world_to_local, 64);
    }
    return s;
}

// Builds every case in the order the benchmarks are registered and the table is printed.
std::vector<Case> cases() {
    std::vector<Case> all;
    // Grid: every kind, with and without distortion, as the gallery shows them.
    for (bool distorted : {false, true})
        for (int kind = 0; kind < grid::pattern_kind_count; ++kind) {
            // For a kind named k, the undistorted stem is "grid_k" and the case name "grid/k"; the
            // distorted ones are "grid_distorted_k" and "grid/k/distorted".
            const std::string stem = std::string(distorted ? "grid_distorted_" : "grid_") + grid::pattern_name(kind);
            Case c;
            c.name = std::string("grid/") + grid::pattern_name(kind) + (distorted ? "/distorted" : "");
            c.doc = bench::gallery_network(stem);
            // Parameters of the node named grid are the ones connected to constants in the
            // connected variant.
            c.node = "grid";
            c.limit = [](const host::Network &net, const Scene &scene) -> Limit {
                const grid::Params p = block_of<grid::Params>(net);
                const GridTurn turn = grid_turn(p);
                // The settings and the rotation are captured by value, so a sample pays only for
                // grid_limit itself.
                return [p, scene, turn](const render::SamplePoint &s, float *out) {
                    grid_limit(p, scene, turn, s, out);
                };
            };
            all.push_back(std::move(c));
        }

    // Mixer: one mode of each family, in RGB and in HSV; the plain weightings;
    // the shortcut.
    struct MixerSetting {
        const char *name;
        int mode;
        bool hsv;
        double amount;
        int alpha_mode;
    };
    // The three fixed entries get no colour-space suffix unless their mode lies in 1 to 28; mode
    // 12 (overlay) is given alpha mode 6 and every other added mode 5.
    std::vector<MixerSetting> mixes = {{"normal", 0, false, 0.7, 5}, {"normal_by_top_alpha", 40, false, 0.7, 5},
                                       {"shortcut", 4, false, 0.0, 3}};
    for (bool hsv : {false, true})
        for (auto [name, mode] : std::vector<std::pair<const char *, int>>{{"add", 1},
                                                                          {"multiply", 4},
                                                                          {"overlay", 12},
                                                                          {"soft_light", 14},
                                                                          {"color_dodge", 16},
                                                                          {"freeze", 24},
                                                                          {"cosine_interpolation", 26}})
            mixes.push_back({name, mode, hsv, 0.7, mode == 12 ? 6 : 5});
    for (const MixerSetting &m : mixes) {
        Case c;
        // Only modes 1 to 28 get "/hsv" or "/rgb": {"normal", 0} becomes "mixer/normal",
        // {"shortcut", 4} becomes "mixer/shortcut/rgb", {"add", 1, hsv} becomes "mixer/add/hsv".
        c.name = std::string("mixer/") + m.name + (m.mode >= 1 && m.mode <= 28 ? (m.hsv ? "/hsv" : "/rgb") : "");
        c.doc = bench::single_node("Vek_Mixer", json{{"color1", json::array({0.9, 0.5, 0.2, 0.8})},
                                                     {"color2", json::array({0.2, 0.45, 0.7, 1.0})},
                                                     {"mix_mode", m.mode},
                                                     {"amount", m.amount},
                                                     {"use_hsv", m.hsv},
                                                     {"alpha_mode", m.alpha_mode}});
        c.limit = [](const host::Network &net, const Scene &) -> Limit {
            const mixer::Params p = block_of<mixer::Params>(net);
            return [p](const render::SamplePoint &, float *out) { mixer_limit(p, out); };
        };
        all.push_back(std::move(c));
    }

    // Distance: full distance in each frame, with and without remapping.
    const json instances = {{"ref", json{{"translate", json::array({0.5, 0.5, 0.0})},
                                         {"rotate", json::array({0, 0, 30})},
                                         {"scale", json::array({2, 2, 2})}}}};
    // Each frame name is paired with its mode number; each pair runs plain and remapped, six cases
    // in all.
    for (auto [frame, mode] : std::vector<std::pair<const char *, int>>{{"world", 1}, {"reference", 11}, {"object", 21}})
        for (bool remap : {false, true}) {
            Case c;
            c.name = std::string("distance/") + frame + (remap ? "/remapped" : "");
            c.doc = bench::single_node("Vek_Distance",
                                       json{{"mode", mode},
                                            {"references", json::array({"ref"})},
                                            {"remap", remap},
                                            {"min_distance", 0.1},
                                            {"max_distance", 0.6},
                                            {"bias", 0.3},
                                            {"gain", 0.7},
                                            {"invert", true}},
                                       "n", instances);
            // Moves the object off the origin so the object frame differs from the world frame.
            c.doc["object"] = json{{"translate", json::array({0.1, 0.0, 0.0})}};
            c.limit = [](const host::Network &net, const Scene &scene) -> Limit {
                const distance::Params p = block_of<distance::Params>(net);
                return [p, scene](const render::SamplePoint &s, float *out) { distance_limit(p, scene, s, out); };
            };
            all.push_back(std::move(c));
        }

    // Replace-alpha: each path.
    const std::vector<std::pair<const char *, json>> alphas = {
        {"fixed", json{{"alpha", 0.5}}},
        {"average", json{{"average_alpha", true}}},
        {"alpha_as_rgb", json{{"alpha_as_rgb", true}}},
        {"pass_through", json{{"pass_through", true}, {"set_opacity", true}}},
        {"set_opacity", json{{"set_opacity", true}, {"opacity", 0.25}}},
    };
    for (const auto &[name, params] : alphas) {
        Case c;
        c.name = std::string("replace_alpha/") + name;
        // Copies the path's settings so the shared input colour can be added without changing the
        // table.
        json p = params;
        p["input_color"] = json::array({0.6, 0.3, 0.2, 0.9});
        c.doc = bench::single_node("Vek_Replace_Alpha", p);
        c.limit = [](const host::Network &net, const Scene &) -> Limit {
            const replace_alpha::Params p = block_of<replace_alpha::Params>(net);
            return [p](const render::SamplePoint &, float *out) { replace_alpha_limit(p, out); };
        };
        all.push_back(std::move(c));
    }
    return all;
}

// ---- Benchmarks -------------------------------------------------------------

constexpr int max_channels = 16;

// One shading context serves every iteration, so its setup is not timed. Allocations are counted
// over the whole timed loop and divided by the iterations the library chose.
void run_network(benchmark::State &st, const host::Network &net) {
    host::ShadingContext context(net);
    const auto &points = samples();
    float channels[max_channels];
    unsigned i = 0;
    const long before = bench::allocations();
    for (auto _ : st) {
        // The sample index cycles through the 4096 points, so each benchmark sees the whole
        // swatch.
        const render::SamplePoint &p = points[i++ & sample_mask];
        context.shade(p.point, p.uvw.x, p.uvw.y, channels);
        benchmark::DoNotOptimize(channels[0]);
    }
    st.counters["allocs_per_sample"] =
        static_cast<double>(bench::allocations() - before) / static_cast<double>(st.iterations());
}

// The same point cycle as run_network without the allocation count, so the two timings differ only
// in how a sample is shaded.
void run_limit(benchmark::State &st, const Limit &limit) {
    const auto &points = samples();
    float channels[max_channels];
    unsigned i = 0;
    for (auto _ : st) {
        limit(points[i++ & sample_mask], channels);
        benchmark::DoNotOptimize(channels[0]);
    }
}

// The real path, the connected path and the limit must give the same bits,
// or the comparison means nothing.
bool same_results(const host::Network &a, const host::Network &b, const Limit &limit, const std::string &name) {
    // Each network gets its own context so the two paths share no state.
    host::ShadingContext ca(a), cb(b);
    const std::size_t n = a.channels().size();
    // Every seventh point, k = 0, 7, …, 4095, 586 samples in all.
    for (int k = 0; k < sample_count; k += 7) {
        const render::SamplePoint &p = samples()[k];
        float ra[max_channels], rb[max_channels], rl[max_channels];
        ca.shade(p.point, p.uvw.x, p.uvw.y, ra);
        cb.shade(p.point, p.uvw.x, p.uvw.y, rb);
        limit(p, rl);
        // Compares bytes of the first n channels, 4 bytes a float: a NaN with other bits or a -0
        // against 0 counts as a difference.
        if (std::memcmp(ra, rb, n * 4) != 0 || std::memcmp(ra, rl, n * 4) != 0) {
            std::fprintf(stderr, "%s: the real, connected and direct results differ at sample %d\n", name.c_str(), k);
            return false;
        }
    }
    return true;
}

// The binding layer alone: a bound wrapper against a direct call of the same
// host function, both looped inside one module.
using PointFn = void (*)(miState *, miVector *, miVector *);
using BoundLoop = void (*)(miState *, miVector *, miVector *, long);
using DirectLoop = void (*)(PointFn, miState *, miVector *, miVector *, long);
// The summary divides each loop's time by this to give a figure per call.
constexpr long binding_calls = 1000;

// Holds the open module so the looked-up addresses stay valid for the whole run.
struct BindingModule {
    host::Module module;
    BoundLoop bound = nullptr;
    DirectLoop direct = nullptr;
    PointFn host_fn = nullptr;
};

// Opened on the first binding benchmark and kept for the rest of the run. The module is given the
// host's handle before any loop is called; host_fn is found in the host module itself, so the
// direct loop calls the same function the bound wrapper reaches.
BindingModule &binding_module() {
    static BindingModule m = [] {
        BindingModule b;
        b.module = host::Module::open(std::string(VEK_BENCH_PLUGIN_DIR) + "/vek_bench_binding.so", true);
        reinterpret_cast<void (*)(void *)>(b.module.symbol("miSetModuleHandle"))(host::host_module_handle());
        b.bound = reinterpret_cast<BoundLoop>(b.module.symbol("vek_bench_bound_loop"));
        b.direct = reinterpret_cast<DirectLoop>(b.module.symbol("vek_bench_direct_loop"));
        b.host_fn = reinterpret_cast<PointFn>(dlsym(host::host_module_handle(), "mi_point_to_world"));
        return b;
    }();
    return m;
}

// ---- Summary ----------------------------------------------------------------

// Keeps each benchmark's CPU time per iteration: the median when repeated.
class Collector : public benchmark::ConsoleReporter {
public:
    // Nanoseconds of CPU per iteration in the unit each benchmark set, and allocations per sample
    // where run_network reported them.
    struct Figure {
        double ns = 0;
        double allocs = 0;
        // Once a median is stored, later single runs of the same name cannot overwrite it.
        bool median = false;
    };
    std::map<std::string, Figure> figures;

    // Passes everything to the console first, then keeps one figure per name: failed runs and
    // aggregates other than the median are skipped, and with repetitions the median wins over the
    // last single run.
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            // Keyed by the registered name, such as "real/grid/k", which the table rebuilds from
            // the case names.
            Figure &f = figures[r.run_name.function_name];
            if (f.median && !median) continue;
            f.ns = r.GetAdjustedCPUTime();
            auto a = r.counters.find("allocs_per_sample");
            f.allocs = a == r.counters.end() ? 0.0 : static_cast<double>(a->second);
            f.median = median;
        }
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Networks live for the whole run; the benchmarks only borrow them.
    struct Loaded {
        std::unique_ptr<host::Network> real, connected;
        Limit limit;
    };
    std::vector<std::string> names;
    // The benchmark lambdas hold raw pointers into these entries; the unique pointers keep each
    // address fixed as the vector grows, and static storage keeps them alive until the run ends.
    static std::vector<std::unique_ptr<Loaded>> loaded;
    bool consistent = true;
    for (Case &c : cases()) {
        auto l = std::make_unique<Loaded>();
        l->real = bench::load(c.doc, c.name);
        l->connected = bench::load(bench::connected_variant(c.doc, c.node), c.name + " (connected)");
        // The limit is built from the real network, so all three paths start from the same
        // parameter block.
        l->limit = c.limit(*l->real, scene_of(*l->real));
        // same_results runs before the && so every case is checked and every mismatch printed, not
        // only the first.
        consistent = same_results(*l->real, *l->connected, l->limit, c.name) && consistent;
        Loaded *p = l.get();
        benchmark::RegisterBenchmark(("limit/" + c.name).c_str(), [p](benchmark::State &st) { run_limit(st, p->limit); })
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("real/" + c.name).c_str(), [p](benchmark::State &st) { run_network(st, *p->real); })
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("connected/" + c.name).c_str(),
                                     [p](benchmark::State &st) { run_network(st, *p->connected); })
            ->Unit(benchmark::kNanosecond);
        names.push_back(c.name);
        loaded.push_back(std::move(l));
    }
    // Any mismatch ends the run with 1 before timing, since the ratios would compare different
    // work.
    if (!consistent) return 1;

    benchmark::RegisterBenchmark("binding/bound_x1000", [](benchmark::State &st) {
        BindingModule &b = binding_module();
        miVector in{1, 2, 3}, out{};
        // The loops are called with a null state; the whole loop of 1000 calls is one iteration.
        for (auto _ : st) b.bound(nullptr, &out, &in, binding_calls);
        benchmark::DoNotOptimize(out);
    })->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("binding/direct_x1000", [](benchmark::State &st) {
        BindingModule &b = binding_module();
        miVector in{1, 2, 3}, out{};
        for (auto _ : st) b.direct(b.host_fn, nullptr, &out, &in, binding_calls);
        benchmark::DoNotOptimize(out);
    })->Unit(benchmark::kNanosecond);

    // Collects figures while the console output is printed as usual.
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    // The table: ns per sample, real / limit, connected, allocations.
    auto &f = collector.figures;
    bool allocation_free = true;
    std::printf("\n%-36s %9s %9s %7s %11s %7s %7s\n", "case", "limit ns", "real ns", "ratio", "connected", "ratio",
                "allocs");
    // Cases whose real or limit figure is missing, as when a filter left them out, are skipped in
    // the table.
    for (const std::string &n : names) {
        if (!f.count("real/" + n) || !f.count("limit/" + n)) continue;
        const auto &lim = f["limit/" + n], &real = f["real/" + n];
        const bool has_connected = f.count("connected/" + n) != 0;
        // A missing connected figure shows as zero time and zero allocations.
        const auto conn = has_connected ? f["connected/" + n] : Collector::Figure{};
        // The limit path has no allocation counter, so only the host paths count here.
        const double allocs = real.allocs + conn.allocs;
        allocation_free = allocation_free && allocs == 0;
        std::printf("%-36s %9.2f %9.2f %6.2fx %11.2f %6.2fx %7.3g\n", n.c_str(), lim.ns, real.ns, real.ns / lim.ns,
                    conn.ns, conn.ns / lim.ns, allocs);
    }
    // Both loops time 1000 calls, so dividing by binding_calls gives the cost of a single call.
    if (f.count("binding/bound_x1000") && f.count("binding/direct_x1000")) {
        const double bound = f["binding/bound_x1000"].ns / binding_calls;
        const double direct = f["binding/direct_x1000"].ns / binding_calls;
        std::printf("\nbinding layer: bound wrapper %.2f ns per call, direct call %.2f ns, ratio %.2fx\n", bound,
                    direct, bound / direct);
    }
    std::printf("\nallocations per sample: %s\n", allocation_free ? "0 in every case" : "NOT 0 (see the table)");
    // Exit codes: 1 for bad arguments or differing results, 2 when any case allocated, 0
    // otherwise.
    return allocation_free ? 0 : 2;
}

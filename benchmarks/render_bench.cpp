// The swatch renderer's figures, measured the way renderers are compared:
//
//   vek_bench_render figures [--size N] [--rounds R] [--only NAME,NAME...]
//     each network rendered at N x N, one sample per pixel, one thread,
//     alternately with a network of one constant colour; the cost per sample
//     is (time - constant's time) / samples, from the best time of each over
//     the rounds (other work on the machine only ever adds time), with the
//     median of the rounds' own differences beside it.
//     --only keeps the networks whose names contain one of the given parts (a
//     blend's share is shown when "alone" is among them). --baseline DIR
//     measures each network a second time over the plug-ins found in DIR (another
//     build's), alternately in the same rounds, and prints the ratio.
//   vek_bench_render fastest-cpu [--size N] [--rounds R] [--network STEM]
//     the CPU on which a gallery network renders fastest on one thread.
//   vek_bench_render profile [--size N] [--rounds R] [--network STEM]
//     a gallery network rendered R times on one thread and nothing else, to be
//     run under a profiler (valgrind --tool=callgrind counts its instructions).
//   vek_bench_render network [--network STEM]
//     prints a gallery network as a network file for `vek swatch`.
//   vek_bench_render stems
//     lists the gallery's networks by name.
//   vek_bench_render scaling [--size N] [--rounds R] [--network STEM]
//     a gallery network at N x N with one thread (on each CPU in turn) and with
//     every core, alternately; the median speed-up over the faster one-thread
//     render, the limit the CPUs' own speeds set, the speed-up of the best
//     times, and whether the images agree bit for bit.
//
// Only the render is timed (tiles, threads, shading contexts, every sample);
// loading the network and writing a file are not, so a file format whose
// compression depends on the picture does not enter the figure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sched.h>
#include <time.h>
#include <vector>

#include "benchmarks/bench_networks.h"
#include "render/swatch.h"
#include "shaders/grid_multiout/patterns.h"
#include "shaders/mixer/formulas.h"
#include "tools/gallery/gallery.h"

using namespace vek;
using bench::json;

namespace {

struct Options {
    int size = 2048;
    int rounds = 3;
    std::string network = "network_all";
    std::string only;      // figures: only the networks whose names contain one of these, comma-separated
    std::string baseline;  // figures: a folder of other builds of the plug-ins, measured beside these
};

bool wanted(const Options &o, const std::string &label) {
    if (o.only.empty()) return true;
    std::size_t start = 0;
    while (start <= o.only.size()) {
        const std::size_t end = std::min(o.only.find(',', start), o.only.size());
        if (end > start && label.find(o.only.substr(start, end - start)) != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

// Wall-clock seconds of one render, or the process's CPU seconds: on one thread
// the CPU time is the render's own, and stays honest while other programs run.
double seconds_to_render(const host::Network &net, const render::Swatch &s, int threads, image::Image *keep = nullptr,
                         bool cpu = false) {
    auto now = [cpu] {
        timespec t{};
        clock_gettime(cpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const double start = now();
    image::Image image = render::render_network(net, s, threads);
    const double t = now() - start;
    if (keep) *keep = std::move(image);
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double best(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

struct Entry {
    std::string label;       // what is shown
    std::unique_ptr<host::Network> net;
    std::vector<double> seconds;  // per round
    std::vector<double> ns;       // per round, ns per sample above that round's constant network
    std::unique_ptr<host::Network> base;  // the same network over the baseline's plug-ins (--baseline)
    std::vector<double> base_seconds;
};

int figures(const Options &o) {
    render::Swatch s;
    s.width = s.height = o.size;
    s.samples = 1;
    const double samples = static_cast<double>(o.size) * o.size;
    const auto constant = bench::load(bench::constant_color_network(), "constant");

    std::vector<Entry> entries;
    auto add = [&](const std::string &label, const json &doc, const std::string &output = "") {
        if (!wanted(o, label)) return;
        entries.push_back({label, bench::load(doc, label, output), {}, {},
                           o.baseline.empty() ? nullptr : bench::load_from(o.baseline, doc, label, output), {}});
    };
    for (bool distorted : {false, true})
        for (int kind = 0; kind < grid::pattern_kind_count; ++kind) {
            const std::string stem = std::string(distorted ? "grid_distorted_" : "grid_") + grid::pattern_name(kind);
            add(stem, bench::gallery_network(stem));
        }
    // Blends over the gallery's two patterns; the blend's own share is the
    // network less its two patterns rendered alone.
    const std::vector<int> blend_modes = {mixer::mode::multiply, mixer::mode::overlay, mixer::mode::soft_light};
    for (bool hsv : {false, true})
        for (int mode : blend_modes) {
            const std::string stem = std::string(hsv ? "mix_hsv_" : "mix_rgb_") + mixer::mix_mode_name(mode);
            add(stem, bench::gallery_network(stem));
        }
    const json pair = bench::gallery_network("mix_rgb_multiply");
    add("top pattern alone", pair, "top.color");
    add("base pattern alone", pair, "base.color");

    std::fprintf(stderr, "rendering %zu networks at %dx%d, %d rounds, one thread, each after the constant network\n",
                 entries.size(), o.size, o.size, o.rounds);
    std::vector<double> constant_times;
    // Warm: plug-ins, code and the image buffers touched once before any timing.
    seconds_to_render(*constant, s, 1);
    seconds_to_render(*entries.front().net, s, 1);
    for (int r = 0; r < o.rounds; ++r)
        for (Entry &e : entries) {
            const double tc = seconds_to_render(*constant, s, 1, nullptr, true);
            const double te = seconds_to_render(*e.net, s, 1, nullptr, true);
            constant_times.push_back(tc);
            e.seconds.push_back(te);
            e.ns.push_back((te - tc) / samples * 1e9);
            if (e.base) e.base_seconds.push_back(seconds_to_render(*e.base, s, 1, nullptr, true));
        }

    if (entries.empty()) return 1;
    const double constant_best = best(constant_times);
    auto figure = [&](const std::vector<double> &t) { return (best(t) - constant_best) / samples * 1e9; };
    const bool pair_shown = entries.size() >= 2 && entries[entries.size() - 2].label == "top pattern alone";
    const Entry *top = pair_shown ? &entries[entries.size() - 2] : nullptr;
    const Entry *base = pair_shown ? &entries.back() : nullptr;
    std::printf("swatch renderer, %dx%d, 1 sample per pixel, 1 thread, CPU time, best of %d rounds\n", o.size, o.size,
                o.rounds);
    std::printf("constant-colour network: %.1f ns per sample (best), subtracted below\n\n", constant_best / samples * 1e9);
    if (!o.baseline.empty()) {
        std::printf("%-34s %12s %12s %8s\n", "network", "ns/sample", "baseline", "ratio");
        for (const Entry &e : entries)
            std::printf("%-34s %12.1f %12.1f %8.3f\n", e.label.c_str(), figure(e.seconds), figure(e.base_seconds),
                        figure(e.seconds) / figure(e.base_seconds));
        return 0;
    }
    // Other renderers are measured beside this one in the same run (scripts/bench.sh --peers).
    std::printf("%-34s %10s %8s %14s\n", "network", "ns/sample", "median", "blend's share");
    for (const Entry &e : entries) {
        const bool blend = e.label.rfind("mix_", 0) == 0;
        char share[32] = "";
        // The blend alone: its network less its two patterns rendered on their own.
        if (blend && pair_shown)
            std::snprintf(share, sizeof share, "%.1f", figure(e.seconds) - figure(top->seconds) - figure(base->seconds));
        std::printf("%-34s %10.1f %8.1f %14s\n", e.label.c_str(), figure(e.seconds), median(e.ns), share);
    }
    return 0;
}

// The CPUs this process may run on.
std::vector<int> usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// Runs f with the calling thread held on one CPU (a one-thread render runs on
// the calling thread), then lets it run anywhere again.
template <typename F>
double on_cpu(int cpu, F f) {
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    const double t = f();
    sched_setaffinity(0, sizeof all, &all);
    return t;
}

int scaling(const Options &o) {
    render::Swatch s;
    s.width = s.height = o.size;
    s.samples = 1;
    const auto net = bench::load(bench::gallery_network(o.network), o.network);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::vector<int> cpus = usable_cpus();
    std::vector<std::vector<double>> one(cpus.size());
    std::vector<double> all, speedup, ideal;
    image::Image first, image;
    bool identical = true;
    auto same = [&] {
        identical = identical && image.channels == first.channels && image.pixels.size() == first.pixels.size() &&
                    std::memcmp(image.pixels.data(), first.pixels.data(), image.pixels.size() * sizeof(float)) == 0;
    };
    seconds_to_render(*net, s, 0, &first);  // warm: plug-ins, threads and pages touched once
    for (int r = 0; r < o.rounds; ++r) {
        // One thread on each CPU in turn: on a virtual machine one CPU can be
        // slower than the other for a while, and a speed-up taken against
        // the faster alone would blame the renderer for it.
        double fastest = 0.0, rate = 0.0;
        for (std::size_t c = 0; c < cpus.size(); ++c) {
            const double t1 = on_cpu(cpus[c], [&] { return seconds_to_render(*net, s, 1, &image); });
            same();
            one[c].push_back(t1);
            fastest = c == 0 ? t1 : std::min(fastest, t1);
            rate += 1.0 / t1;
        }
        const double tn = seconds_to_render(*net, s, 0, &image);
        same();
        all.push_back(tn);
        speedup.push_back(fastest / tn);
        ideal.push_back(fastest * rate);
    }
    const double pixels = double(o.size) * o.size;
    std::printf("thread scaling: gallery network \"%s\", %dx%d, median of %d rounds\n", o.network.c_str(), o.size,
                o.size, o.rounds);
    for (std::size_t c = 0; c < cpus.size(); ++c)
        std::printf("  1 thread on CPU %d: %.3f s (%.1f ns per sample)\n", cpus[c], median(one[c]),
                    median(one[c]) / pixels * 1e9);
    std::printf("  %u threads:         %.3f s\n", cores, median(all));
    std::printf("  speed-up:          %.2fx over the faster one-thread render\n", median(speedup));
    std::printf("  these CPUs' limit: %.2fx (the one-thread speeds added up), reached %.0f %%\n", median(ideal),
                100.0 * median(speedup) / median(ideal));
    double fastest_best = best(one[0]);
    for (const auto &t : one) fastest_best = std::min(fastest_best, best(t));
    std::printf("  best times:        %.2fx (the best one-thread render over the best with every core)\n",
                fastest_best / best(all));
    std::printf("  images bit for bit identical: %s\n", identical ? "yes" : "NO");
    return identical ? 0 : 2;
}

// Prints the CPU on which the gallery network renders fastest on one thread.
// One virtual CPU here is at times a third slower than the other; the other
// benchmarks are then held on the faster, so that a figure and its baseline
// are taken on the same CPU.
int fastest_cpu(const Options &o) {
    render::Swatch s;
    s.width = s.height = o.size;
    const auto net = bench::load(bench::gallery_network(o.network), o.network);
    const std::vector<int> cpus = usable_cpus();
    if (cpus.empty()) return 1;
    seconds_to_render(*net, s, 1);
    std::vector<std::vector<double>> t(cpus.size());
    for (int r = 0; r < o.rounds; ++r)
        for (std::size_t c = 0; c < cpus.size(); ++c)
            t[c].push_back(on_cpu(cpus[c], [&] { return seconds_to_render(*net, s, 1); }));
    std::size_t best = 0;
    for (std::size_t c = 1; c < cpus.size(); ++c)
        if (median(t[c]) < median(t[best])) best = c;
    std::printf("%d\n", cpus[best]);
    return 0;
}

int profile(const Options &o) {
    render::Swatch s;
    s.width = s.height = o.size;
    s.samples = 1;
    const auto net = bench::load(bench::gallery_network(o.network), o.network);
    double total = 0.0;
    for (int r = 0; r < o.rounds; ++r) total += seconds_to_render(*net, s, 1, nullptr, true);
    std::printf("%s: %.1f ns per sample on one thread, with the renderer's own cost\n", o.network.c_str(),
                total / o.rounds / (double(o.size) * o.size) * 1e9);
    return 0;
}

int print_stems() {
    for (const gallery::GalleryItem &item : gallery::swatch_items()) std::printf("%s\n", item.stem.c_str());
    return 0;
}

int print_network(const Options &o) {
    std::printf("%s\n", bench::gallery_network(o.network).dump(2).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s figures|scaling|fastest-cpu|profile|network|stems [--size N] [--rounds R] [--network STEM]\n",
                     argv[0]);
        return 1;
    }
    const std::string what = argv[1];
    Options o;
    if (what == "scaling") o.size = 1024;
    if (what == "fastest-cpu") o.size = 256, o.rounds = 5;
    if (what == "profile") o.size = 256, o.rounds = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--size") o.size = std::atoi(argv[i + 1]);
        else if (key == "--rounds") o.rounds = std::atoi(argv[i + 1]);
        else if (key == "--network") o.network = argv[i + 1];
        else if (key == "--only") o.only = argv[i + 1];
        else if (key == "--baseline") o.baseline = argv[i + 1];
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 1;
        }
    }
    if (o.size <= 0 || o.rounds <= 0) return 1;
    try {
        if (what == "figures") return figures(o);
        if (what == "scaling") return scaling(o);
        if (what == "fastest-cpu") return fastest_cpu(o);
        if (what == "profile") return profile(o);
        if (what == "network") return print_network(o);
        if (what == "stems") return print_stems();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vek_bench_render: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown command %s\n", what.c_str());
    return 1;
}

// The reading rate of scene and network files, in MB/s of file text, at two
// sizes ten times apart (a rate that holds across them is linear reading):
//
//   json/scene/N           the JSON of a scene of N locator instances, read in
//                          the file's order (what every reader of the pack uses)
//   json_unordered/scene/N the same text read by the library into sorted keys:
//                          the peer, the cost of reading without keeping order
//   json_library_ordered/scene/N  the library's own ordered reading, which
//                          searches each new key among those before it
//                          (quadratic: only the smaller size)
//   scene/N                a whole scene read into records: the JSON, the
//                          instances' placements, a material that names one
//   network/N              a network of N instances and N / 8 nodes, each but
//                          the first connected to it, loaded as vek swatch
//                          loads it: plug-ins, blocks, wiring
//
// Run by scripts/bench.sh; `--benchmark_filter=json` for the JSON alone.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "scene/scene.h"
#include "stand_in_host/json_reading.h"
#include "stand_in_host/network.h"

using namespace vek;

namespace {

constexpr int json_depth = 64;

std::string locators(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? ", " : "") + std::string("\"i") + std::to_string(i) + "\": {\"translate\": [" +
                std::to_string(i % 100) + ", 1.5, -2], \"scale\": [1, 1, 1]}";
    return text;
}

std::string scene_text(int instances) {
    return R"({"camera": {"position": [0, 0, 5], "look_at": [0, 0, 0]}, "objects": {"floor": {"type": "plane"}},
  "materials": {"m": {"nodes": {"d": {"shader": "Vek_Distance", "params": {"references": ["i0"]}}}, "output": "d"}},
  "instances": {"floor": {"object": "floor", "material": "m"}, )" +
           locators(instances) + "}}";
}

std::string network_text(int instances) {
    std::string nodes;
    for (int i = 0; i < instances / 8; ++i)
        nodes += (i ? ", " : "") + std::string("\"g") + std::to_string(i) +
                 "\": {\"shader\": \"Vek_Grid_MultiOut\", \"params\": {\"pattern\": " + std::to_string(i % 14) +
                 ", \"cell_size\": [0.25, 0.25, 1]" + (i ? ", \"pattern_color\": \"=g0.color\"" : "") +
                 "}}";
    return "{\"instances\": {" + locators(instances) + "}, \"nodes\": {" + nodes + "}, \"output\": \"g0\"}";
}

template <class Read>
void rate(benchmark::State &state, const std::string &text, Read read) {
    for (auto _ : state) benchmark::DoNotOptimize(read(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void json_ordered(benchmark::State &state) {
    rate(state, scene_text(static_cast<int>(state.range(0))),
         [](const std::string &t) { return host::read_json(t, json_depth); });
}

void json_unordered(benchmark::State &state) {
    rate(state, scene_text(static_cast<int>(state.range(0))),
         [](const std::string &t) { return nlohmann::json::parse(t); });
}

void json_library_ordered(benchmark::State &state) {
    rate(state, scene_text(static_cast<int>(state.range(0))),
         [](const std::string &t) { return nlohmann::ordered_json::parse(t); });
}

void scene_records(benchmark::State &state) {
    const scene::ReadOptions options{{VEK_PLUGIN_DIR}};
    rate(state, scene_text(static_cast<int>(state.range(0))),
         [&](const std::string &t) { return scene::read_scene_text(t, "bench.json", options).instances.size(); });
}

void network_loading(benchmark::State &state) {
    host::LoadOptions options;
    options.search_path = {VEK_PLUGIN_DIR};
    rate(state, network_text(static_cast<int>(state.range(0))),
         [&](const std::string &t) { return host::Network::load_text(t, "bench.json", options); });
}

}  // namespace

BENCHMARK(json_ordered)->Name("json/scene")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(json_unordered)->Name("json_unordered/scene")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(json_library_ordered)->Name("json_library_ordered/scene")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(scene_records)->Name("scene")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(network_loading)->Name("network")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// `vek serve [network-or-scene]`: reads what the page starts from, then
// serves the page until the program is stopped.
#include "tools/vek/commands.h"

#include <iostream>
#include <memory>

#include <nlohmann/json.hpp>

#include "render/tiles.h"
#include "stand_in_host/file_text.h"
#include "stand_in_host/json_reading.h"
#include "stand_in_host/near_names.h"
#include "stand_in_host/network.h"
#include "stand_in_host/network_loading.h"
#include "tools/cli/options.h"
#include "tools/serve/server.h"

namespace vek::cli {

using namespace vek::serve;

namespace {

using ordered_json = nlohmann::ordered_json;

// What the page shows when started without a file: a grid under a mixer.
constexpr const char *starter_network = R"({
  "nodes": {
    "grid": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 2 } },
    "mix": { "shader": "Vek_Mixer", "params": {
      "color1": { "connect": "grid.color" }, "color2": [0.8, 0.3, 0.1, 1], "mix_mode": 4 } }
  },
  "output": "mix",
  "swatch": { "size": [512, 512] }
})";

// Reads the whole file through host::read_file_text, capped at host::max_network_file_bytes. A
// non-empty reason string means it failed, and the reason becomes "cannot read <path>: <why>"; the
// tests expect this for a missing file and for a folder given as ".".
std::string read_text(const std::string &path) {
    std::string text;
    const std::string why = host::read_file_text(path, host::max_network_file_bytes, text);
    if (!why.empty()) throw std::runtime_error("cannot read " + path + ": " + why);
    return text;
}

// A scene's material as a network of its own: its nodes and output, with the
// scene's instances placed as the network's (only where they stand), so that
// a distance to one of them can be shown on the swatch too.
std::string material_network(const ordered_json &scene, const std::string &scene_file, std::string &material) {
    const auto materials = scene.find("materials");
    // A scene without a "materials" object, or with an empty one, is refused before any material
    // is chosen.
    if (materials == scene.end() || !materials->is_object() || materials->empty())
        throw std::runtime_error(scene_file + ": the scene has no materials");
    // An empty name takes the first material in the order the file wrote them, since ordered_json
    // keeps key order: for {"lock": {}, "key": {}} that is "lock". The name is written back
    // through the reference, so the caller's options.scene_material ends up naming it.
    if (material.empty()) material = materials->begin().key();
    // An unknown name is refused with every material name offered for the suggestion and the
    // listing: "look" against lock and key gives did you mean "lock" and the list lock, key.
    if (!materials->contains(material)) {
        std::vector<std::string> names;
        for (const auto &[name, entry] : materials->items()) names.push_back(name);
        throw std::runtime_error(scene_file + ": no material \"" + material + "\"" +
                                 host::did_you_mean(material, names) + host::listed("the scene's materials", names));
    }
    // A copy of the material, so adding "instances" below leaves the parsed scene as it was.
    ordered_json network = (*materials)[material];
    if (scene.contains("instances") && scene["instances"].is_object()) {
        ordered_json instances = ordered_json::object();
        for (const auto &[name, instance] : scene["instances"].items()) {
            ordered_json placed = ordered_json::object();
            // Only translate, rotate and scale are carried over. An instance that is not an object
            // still gets an entry, left empty.
            for (const char *key : {"translate", "rotate", "scale"})
                if (instance.is_object() && instance.contains(key)) placed[key] = instance[key];
            host::append_new_key(instances, name, std::move(placed));
        }
        // Replaces any "instances" key the material itself held.
        network["instances"] = instances;
    }
    // Indented with two spaces; the caller hands this text to the server in place of the file's
    // own text.
    return network.dump(2);
}

}  // namespace

void add_serve_command(CLI::App &vek, cli::Outcome &outcome) {
    struct Settings {
        std::string file, scene, material;
        std::vector<std::string> plugin_dirs;
        ServeOptions options;
    };
    // Shared so that the option bindings below and the callback, which runs after parsing and
    // after this function has returned, see the same Settings.
    auto settings = std::make_shared<Settings>();
    CLI::App *command = cli::add_command(
        vek, outcome, "serve",
        "Serves a page that edits a network as a node graph and shows it rendered as it changes: nodes added "
        "from a palette and wired by dragging, controls for every declared parameter with the reference's help "
        "(the reference is served too), undo and redo, presets, the value under the mouse, the network "
        "downloaded (vek swatch renders it to the same bits) and loaded back, the scene on request. Listens on "
        "127.0.0.1 unless --listen says otherwise.",
        [settings]() -> int {
            Settings &s = *settings;
            // A copy, so the search path and scene fields filled in below stay out of the parsed
            // settings.
            ServeOptions options = s.options;
            options.search_path = search_path_or_default(s.plugin_dirs);
            // Without a file the page starts from the starter network, and messages name it this
            // way.
            std::string text = starter_network, name = "the starter network";
            options.scene_file = s.scene.empty() ? VEK_DEFAULT_SCENE : s.scene;
            options.scene_material = s.material;
            if (!s.file.empty()) {
                text = read_text(s.file);
                name = s.file;
                ordered_json doc;
                // A parse failure is not reported here: a null doc leaves the text to be read as a
                // network, and the network loader then gives its own message.
                try {
                    doc = host::parse_json(text);
                } catch (const nlohmann::json::exception &) {
                    doc = nullptr;  // the network loader names the fault
                } catch (const host::JsonTooDeep &) {
                    doc = nullptr;
                }
                // A top-level "camera" key marks the file as a scene rather than a network.
                if (doc.is_object() && doc.contains("camera")) {
                    if (!s.scene.empty()) throw std::runtime_error("a scene is given twice: the file and --scene");
                    options.scene_file = s.file;
                    text = material_network(doc, s.file, options.scene_material);
                }
            }
            Server server(options, text, name);
            // The port is bound before the address is printed, so a --port of 0 prints the free
            // port actually chosen.
            const int port = server.bind();
            const std::string host = options.address.find(':') != std::string::npos ? "[" + options.address + "]"
                                                                                    : options.address;
            std::cout << "serving http://" << host << ":" << port << "/ (stop with Ctrl-C)" << std::endl;
            if (!is_loopback(options.address))
                std::cerr << "vek serve: listening on " << options.address
                          << ": anyone who reaches this address can use the page" << std::endl;
            // Blocks while serving; 0 is returned only once run comes back.
            server.run();
            return 0;
        });
    command->add_option("network", settings->file,
                        "Network file to start from, or a scene file whose first material (or --material) the page "
                        "edits; default: a grid under a mixer");
    command->add_option("--port", settings->options.port, "Port to listen on (default: any free port)")
        ->check(CLI::Range(0, 65535));
    command->add_option("--listen", settings->options.address,
                        "Address to listen on (default 127.0.0.1: this machine only)");
    command->add_option("--save-folder", settings->options.save_folder,
                        "Folder where the page may save networks and presets (nothing is written without one)");
    command->add_option("--scene", settings->scene, "Scene shown on request (default: the shader ball)");
    command->add_option("--material", settings->material, "The scene's material the network replaces");
    add_plugins_option(*command, settings->plugin_dirs);
    add_threads_option(*command, settings->options.threads);
    command->add_option("--max-size", settings->options.max_render_side,
                        "Largest picture side rendered (default " + std::to_string(default_max_render_side) +
                            ")")
        ->check(CLI::Range(1, render::max_swatch_side));
    // Bounds run from 1024 bytes to 64 << 20, that is 67108864 bytes (64 MiB).
    command->add_option("--max-request", settings->options.max_request_bytes,
                        "Largest request body in bytes (default " +
                            std::to_string(default_max_request_bytes) + ")")
        ->check(CLI::Range(1024, 64 << 20));
}

}  // namespace vek::cli

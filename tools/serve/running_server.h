// For the server's tests: a network to start from, a scratch folder, and a
// server answering on a free port of the loopback, on its own thread, for the
// length of a test.
#pragma once

#include <filesystem>
#include <string>
#include <thread>

#include <httplib.h>

#include "tools/serve/server.h"

namespace vek::serve::test_server {

inline const char *const grid_and_mixer = R"({
  "nodes": {
    "grid": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6 } },
    "mix": { "shader": "Vek_Mixer", "params": { "color1": { "connect": "grid.color" }, "color2": [0.2, 0.5, 0.9, 0.5],
                                                 "mix_mode": 4 } }
  },
  "output": "mix",
  "swatch": { "size": [40, 24] }
})";

inline std::filesystem::path scratch(const std::string &name) {
    const std::filesystem::path dir = std::filesystem::path(VEK_BINARY_DIR) / "serve_test" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline ServeOptions with_plugins(ServeOptions options) {
    options.search_path = {VEK_PLUGIN_DIR};
    return options;
}

struct Running {
    explicit Running(const ServeOptions &options = {}, const std::string &network = grid_and_mixer)
        : server(with_plugins(options), network, "start.json"),
          port(server.bind()), thread([this] { server.run(); }), client("127.0.0.1", port) {}
    ~Running() {
        server.stop();
        thread.join();
    }
    httplib::Result post(const std::string &path, const std::string &body,
                         const std::string &type = "application/json") {
        return client.Post(path.c_str(), body, type.c_str());
    }

    Server server;
    int port;
    std::thread thread;
    httplib::Client client;
};

}  // namespace vek::serve::test_server

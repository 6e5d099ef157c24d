// The look-dev server: one page that edits a shader network, and the
// endpoints behind it. Every change the page sends is loaded exactly as the
// swatch command loads a file (so a fault gets the command line's message),
// rendered, and overtakes any render still running for an older change.
//
//   GET  /, /index.html, /app.js, /style.css   the page (built into the program)
//   GET  /api/shaders            the shaders found, their parameters and named choices
//   GET  /api/network            the network last rendered; ?download=1 as a file
//   POST /api/render             a network (JSON): renders its swatch, answers the PNG
//                                the swatch command writes; 400 with the message, the
//                                node and the parameter when the network is bad; 409
//                                when a newer change overtook it
//   GET  /api/pixel?x=X&y=Y      every channel of the last render at a pixel
//   POST /api/scene?size=WxH     the scene with the network last rendered as its material
//   GET  /api/saved              the networks in the save folder
//   POST /api/save?name=N        writes the network last rendered to <folder>/N.json
//   GET  /api/load?name=N        reads <folder>/N.json back
//   GET  /api/presets, /api/preset; POST /api/preset
//                                a node's settings kept by name (presets.h)
//   GET  /reference/...          the shader reference as HTML, with its pictures (reference.h)
//
// Listening on the loopback address, it answers only requests whose Host is
// that address. Bodies of POST requests must be sent as application/json: a
// form of another site cannot send that without the browser asking this
// server first, which it never allows.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::serve {

// The largest request body taken, in bytes: a network of a few hundred nodes.
constexpr std::size_t default_max_request_bytes = 1 << 20;
// The largest picture side rendered for the page, swatch or scene.
constexpr int default_max_render_side = 2048;
// The most sub-samples per axis a swatch may ask of the server.
constexpr int max_render_samples = 4;
// The scene's picture when the page asks for none in particular.
constexpr int default_scene_width = 480, default_scene_height = 320;
// How many connections are served at once; when all are taken, a new one
// closes the connection that has waited longest on its client.
constexpr std::size_t connection_workers = 16;
// The time a client has to send a whole request, and to take its answer.
constexpr std::chrono::milliseconds default_exchange_time{10000};

struct ServeOptions {
    std::string address = "127.0.0.1";  // loopback only unless told otherwise
    int port = 0;                         // 0: any free port
    std::vector<std::string> search_path;
    std::string save_folder;              // where networks are saved; empty: saving is refused
    std::string scene_file;               // the scene shown on request
    std::string scene_material;           // its material that the network replaces
    std::size_t max_request_bytes = default_max_request_bytes;
    int max_render_side = default_max_render_side;
    int threads = 0;                      // render threads; 0: every core
    std::chrono::milliseconds exchange_time = default_exchange_time;
};

struct ServeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Server {
public:
    // `network_text` is the network the page starts from, read as `network_file`
    // names it in messages. Throws ServeError (or the loader's NetworkError)
    // when it cannot be served.
    Server(ServeOptions options, const std::string &network_text, const std::string &network_file);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds the address and port; returns the port. Throws ServeError.
    int bind();
    // Answers requests until stop(); call bind() first.
    void run();
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Whether an address (or a Host header's name) is this machine's loopback.
bool is_loopback(const std::string &address);

// The name under which the page's network is loaded, downloaded and named in
// messages: `vek swatch network.json` of the download says the same.
constexpr const char *network_file_name = "network.json";

}  // namespace vek::serve

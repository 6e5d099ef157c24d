/*
 * Serves the look-dev page and its endpoints over one guarded HTTP server that Impl owns with the
 * options, the shader catalogue, the reference and the state the handlers share. The constructor
 * checks the save folder and scene, builds the catalogue and reference, test-loads the start
 * network and registers the routes; bind(), run() and stop() must then be called in that order. A
 * render loads the posted network under `load_mutex`, records it as `current`, takes a new
 * generation and renders under `render_mutex`, keeping the picture for /api/pixel only if no newer
 * change came. Saving and loading saved networks open files without following links.
 */
#include "tools/serve/server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "image/atomic_write.h"
#include "render/film.h"
#include "render/swatch.h"
#include "scene/scene.h"
#include "stand_in_host/file_text.h"
#include "stand_in_host/network.h"
#include "stand_in_host/network_loading.h"
#include "tools/serve/catalogue.h"
#include "tools/serve/guarded_http.h"
#include "tools/serve/live_render.h"
#include "tools/serve/page_files.h"
#include "tools/serve/presets.h"
#include "tools/serve/reference.h"

namespace vek::serve {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// The answers' status codes: bad input 400, refused 403, absent 404, overtaken 409, not sent as
// JSON 415, failed on the server 500.
constexpr int status_bad_request = 400;
constexpr int status_forbidden = 403;
constexpr int status_not_found = 404;
constexpr int status_conflict = 409;
constexpr int status_unsupported_type = 415;
constexpr int status_server_error = 500;

// A saved network's name: a file name of its own, never a path.
const std::regex saved_name_pattern("[A-Za-z0-9_-]{1,64}");

// The swatch the page sees when a network sets none: the swatch command's own default.
constexpr int default_swatch_side = 256;

// The body always carries all three keys; `node` and `parameter` are empty strings when the fault
// names neither.
void answer_error(httplib::Response &res, int status, const std::string &message, const std::string &node = "",
                  const std::string &parameter = "") {
    res.status = status;
    // A message may quote what the client sent, bytes that are not UTF-8
    // included: those are shown as U+FFFD rather than failing the answer.
    res.set_content(nlohmann::json{{"error", message}, {"node", node}, {"parameter", parameter}}.dump(
                        -1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

void answer_json(httplib::Response &res, const std::string &body) { res.set_content(body, "application/json"); }

// Only the prefix is compared, so "application/json; charset=utf-8" passes; a missing header reads
// as "" and fails.
bool sent_as_json(const httplib::Request &req) {
    const std::string type = req.get_header_value("Content-Type");
    return type.rfind("application/json", 0) == 0;
}

// A whole number written in digits alone, within [low, high].
bool parse_whole(const std::string &text, int low, int high, int &out) {
    // At most nine digits keeps std::stoi inside int (999999999 < 2^31), so it never throws; signs
    // are refused and leading zeros kept, "007" reading as 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(text);
    return out >= low && out <= high;
}

// A missing parameter is refused like a malformed one.
bool whole_param(const httplib::Request &req, const char *name, int low, int high, int &out) {
    return req.has_param(name) && parse_whole(req.get_param_value(name), low, high, out);
}

// The name a request's Host header gives, without its port.
std::string host_name(const std::string &host) {
    // A bracketed IPv6 name with no port, "[::1]", ends in ']' and is kept whole; "[::1]:8080"
    // becomes "[::1]" and "localhost:8080" becomes "localhost".
    if (!host.empty() && host.back() == ']') return host;
    const auto colon = host.rfind(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

// The outcomes of read_saved; load_saved answers them as 200, 404, 403, 400 and 500.
enum class Saved { read, missing, not_a_file, too_large, unreadable };

// Reads a saved network: a plain file of the save folder, never through a
// link (one planted there could point anywhere, or at another saved file), a
// pipe or a device, and at most `most` bytes. The file is opened before it is
// checked, so that it cannot be swapped for a link in between.
Saved read_saved(const fs::path &file, std::size_t most, std::string &text) {
    // O_NOFOLLOW makes a link as the last component fail with ELOOP, reported as not_a_file;
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer, which fstat then refuses.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Saved::missing : errno == ELOOP ? Saved::not_a_file : Saved::unreadable;
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0) return Saved::unreadable;
    if (!S_ISREG(st.st_mode)) return Saved::not_a_file;
    // The size is checked before resizing, so an oversized file is never allocated; with the
    // default limit a file of 1 MiB plus one byte is too_large.
    if (static_cast<std::uintmax_t>(st.st_size) > most) return Saved::too_large;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // EINTR is retried; an error, or end of file before every byte the size promised, is
    // unreadable.
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Saved::unreadable;
        done += static_cast<std::size_t>(n);
    }
    return Saved::read;
}

// Writes a file of the save folder afresh: whatever has its name is removed
// first (a link planted there is removed, not followed), and the file is made
// new, so that nothing but the folder's own file is ever written.
void write_new_file(const std::string &path, const std::string &text) {
    // The removal's error is ignored because usually nothing has the name; O_EXCL then fails if
    // anything has the name again, and the write throws instead of writing through it.
    std::error_code ignored;
    fs::remove(path, ignored);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw ServeError("cannot write " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes or an error ends the loop; the short count throws below.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The close is checked too: a write error can be reported only there.
    const bool closed = ::close(fd) == 0;
    if (done < text.size() || !closed) throw ServeError("cannot write " + path);
}

// Read at most scene::max_scene_file_bytes; an unreadable file, malformed JSON or nesting too deep
// each become a ServeError naming the path.
ordered_json read_json_file(const std::string &path) {
    std::string text;
    const std::string why = host::read_file_text(path, scene::max_scene_file_bytes, text);
    if (!why.empty()) throw ServeError("cannot read " + path + ": " + why);
    try {
        return host::parse_json(text);
    } catch (const nlohmann::json::exception &e) {
        throw ServeError(path + ": malformed JSON: " + e.what());
    } catch (const host::JsonTooDeep &) {
        throw ServeError(path + ": " + host::too_deep_message());
    }
}

}  // namespace

struct Server::Impl {
    explicit Impl(ServeOptions o)
        : options(std::move(o)), http(GuardLimits{connection_workers, options.exchange_time}) {}

    ServeOptions options;
    GuardedHttpServer http;
    std::string catalogue;

    // Loading and unloading networks take turns: plug-ins are opened and
    // initialised as a network is loaded.
    std::mutex load_mutex;
    // One swatch render at a time, on every core; a newer change raises
    // `latest`, and the render running sees it between two tiles and stops.
    std::mutex render_mutex;
    // The generation counter: each render takes the next value, and render_live is handed both the
    // counter and its own value.
    std::atomic<std::uint64_t> latest{0};
    // Scenes have no way to stop early: one at a time, beside the swatches.
    std::mutex scene_mutex;

    std::unique_ptr<Reference> reference;

    // `current` is what /api/network, save and scene read; `last_image` is what pixel reads.
    std::mutex state_mutex;  // guards what follows
    ordered_json current;    // the network last accepted
    std::shared_ptr<const image::Image> last_image;

    // A loaded network, unloaded in turn with the others.
    struct Loaded {
        // The destructor takes `load_mutex` to unload, so unloading also waits for any load or
        // other unload.
        Impl &impl;
        std::unique_ptr<host::Network> network;
        ~Loaded() {
            std::lock_guard<std::mutex> lock(impl.load_mutex);
            network.reset();
        }
    };

    host::LoadOptions load_options() const {
        host::LoadOptions o;
        o.search_path = options.search_path;
        return o;
    }

    std::unique_ptr<Loaded> load(const std::string &text, const std::string &file) {
        // `loaded` is declared before the lock so that, when load_text throws, the lock is
        // released before Loaded's destructor takes it again; in the other order the destructor
        // would lock a mutex already held.
        std::unique_ptr<Loaded> loaded(new Loaded{*this, nullptr});
        std::lock_guard<std::mutex> lock(load_mutex);
        loaded->network = host::Network::load_text(text, file, load_options());
        return loaded;
    }

    // The swatch a network asks for, refused beyond what the server renders.
    render::Swatch swatch_of(const host::Network &network) const {
        // Starts from 256 a side and lets the network's "swatch" replace it: the test network's
        // [40, 24] gives 40 x 24. A side above max_render_side (2048 by default) or more than 4
        // samples throws a NetworkError.
        render::Swatch s;
        s.width = s.height = default_swatch_side;
        s = render::swatch_from_document(network, s);
        if (s.width > options.max_render_side || s.height > options.max_render_side ||
            s.samples > max_render_samples)
            throw host::NetworkError(network.file(), "", "",
                                     "\"swatch\": this server renders at most " +
                                         std::to_string(options.max_render_side) + " pixels a side and " +
                                         std::to_string(max_render_samples) + " samples per axis");
        return s;
    }

    void routes();
    void render(const httplib::Request &req, httplib::Response &res);
    void pixel(const httplib::Request &req, httplib::Response &res);
    void scene(const httplib::Request &req, httplib::Response &res);
    void save(const httplib::Request &req, httplib::Response &res);
    void saved(httplib::Response &res);
    void load_saved(const httplib::Request &req, httplib::Response &res);
};

void Server::Impl::routes() {
    // Behind the loopback address, only requests that name it are answered: a
    // site whose name was pointed at this machine cannot use the page through
    // its visitors' browsers.
    if (is_loopback(options.address))
        http.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
            const std::string name = host_name(req.get_header_value("Host"));
            if (is_loopback(name)) return httplib::Server::HandlerResponse::Unhandled;
            answer_error(res, status_forbidden, "this server answers only requests to the loopback address");
            return httplib::Server::HandlerResponse::Handled;
        });
    // Every handler runs with its request read whole: from then on the
    // connection is being answered and keeps its worker.
    const auto get = [this](const std::string &path, httplib::Server::Handler handler) {
        http.Get(path, GuardedHttpServer::answering(std::move(handler)));
    };
    const auto post = [this](const std::string &path, httplib::Server::Handler handler) {
        http.Post(path, GuardedHttpServer::answering(std::move(handler)));
    };
    for (const PageFile &f : page_files()) {
        // The handler keeps a reference to the page_files() entry, which must live as long as the
        // server.
        const auto serve_file = [&f](const httplib::Request &, httplib::Response &res) {
            res.set_content(f.body.data(), f.body.size(), std::string(f.content_type).c_str());
            // The page runs only its own script and shows (and reads back) only its own pictures.
            res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob:; connect-src 'self' blob:");
        };
        get(std::string(f.path), serve_file);
        // "/" answers the same as "/index.html".
        if (f.path == "/index.html") get("/", serve_file);
    }
    get("/api/shaders", [this](const httplib::Request &, httplib::Response &res) { answer_json(res, catalogue); });
    get("/api/network", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Two-space indent and a final newline, the same text save writes.
        answer_json(res, current.dump(2) + "\n");
        if (req.has_param("download"))
            res.set_header("Content-Disposition", std::string("attachment; filename=\"") + network_file_name + "\"");
    });
    post("/api/render", [this](const httplib::Request &req, httplib::Response &res) { render(req, res); });
    get("/api/pixel", [this](const httplib::Request &req, httplib::Response &res) { pixel(req, res); });
    post("/api/scene", [this](const httplib::Request &req, httplib::Response &res) { scene(req, res); });
    post("/api/save", [this](const httplib::Request &req, httplib::Response &res) { save(req, res); });
    get("/api/saved", [this](const httplib::Request &, httplib::Response &res) { saved(res); });
    get("/api/load", [this](const httplib::Request &req, httplib::Response &res) { load_saved(req, res); });
    // The preset's shader and params are loaded as a one-node network and dropped at once, so
    // settings that fail to load make the call throw.
    add_preset_routes(http, options.save_folder, [this](const std::string &shader, const nlohmann::json &params) {
        load(ordered_json{{"nodes", {{"preset", {{"shader", shader}, {"params", params}}}}}}.dump(), "preset");
    });
    get(std::string(reference_root) + "(.*)", [this](const httplib::Request &req, httplib::Response &res) {
        ReferenceFile file;
        try {
            if (!reference->find(req.matches[1].str(), file))
                return answer_error(res, status_not_found, "the reference has no " + req.matches[1].str());
        } catch (const std::exception &e) {
            return answer_error(res, status_server_error, e.what());
        }
        res.set_content(file.body, file.content_type.c_str());
        // The reference's pages style themselves and run nothing.
        res.set_header("Content-Security-Policy", "default-src 'self'; style-src 'unsafe-inline'; script-src 'none'");
    });
}

void Server::Impl::render(const httplib::Request &req, httplib::Response &res) {
    if (!sent_as_json(req)) return answer_error(res, status_unsupported_type, "send the network as application/json");
    std::unique_ptr<Loaded> loaded;
    render::Swatch s;
    try {
        // A network that fails to load, or asks for too large a swatch, answers 400 with the
        // loader's node and parameter.
        loaded = load(req.body, network_file_name);
        s = swatch_of(*loaded->network);
    } catch (const host::NetworkError &e) {
        return answer_error(res, status_bad_request, e.what(), e.node, e.parameter);
    } catch (const std::exception &e) {
        return answer_error(res, status_bad_request, e.what());
    }
    // The generation is taken only after the network loaded, so a bad network never stops the
    // render running; the network is recorded as current even if its render is later overtaken.
    const std::uint64_t generation = ++latest;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        current = loaded->network->document();
    }
    std::shared_ptr<const image::Image> image;
    try {
        std::lock_guard<std::mutex> lock(render_mutex);
        // Checked once the render lock is held: a request that waited behind an older render and
        // was overtaken meanwhile answers 409 without rendering.
        if (latest.load() != generation) throw Overtaken{};
        image = std::make_shared<const image::Image>(
            render_live(*loaded->network, s, options.threads, latest, generation));
    } catch (const Overtaken &) {
        return answer_error(res, status_conflict, "overtaken by a newer change");
    } catch (const std::exception &e) {
        return answer_error(res, status_server_error, e.what());
    }
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // A render that finished after a newer one leaves the newer picture's values.
        if (latest.load() == generation) last_image = image;
    }
    // Encoded outside every lock, so other requests are not held up.
    const std::vector<unsigned char> png = swatch_png(*image);
    res.set_content(reinterpret_cast<const char *>(png.data()), png.size(), "image/png");
    // The generation this picture belongs to, to compare against other answers.
    res.set_header("X-Vek-Generation", std::to_string(generation));
}

void Server::Impl::pixel(const httplib::Request &req, httplib::Response &res) {
    // The pointer is copied under the lock and read outside it; the image lives on even if a newer
    // render replaces it.
    std::shared_ptr<const image::Image> image;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        image = last_image;
    }
    if (!image) return answer_error(res, status_not_found, "nothing rendered yet");
    int x = 0, y = 0;
    // Each coordinate lies within [0, side - 1]: on a 40 x 24 picture x is 0 to 39 and y is 0 to
    // 23.
    if (!whole_param(req, "x", 0, image->width - 1, x) || !whole_param(req, "y", 0, image->height - 1, y))
        return answer_error(res, status_bad_request,
                            "x and y must be whole numbers within the " + std::to_string(image->width) + " x " +
                                std::to_string(image->height) + " picture");
    nlohmann::json channels = nlohmann::json::array();
    // Points at the pixel's channel_count() floats, in the order of `channels`.
    const float *p = image->at(x, y);
    for (std::size_t c = 0; c < image->channel_count(); ++c)
        channels.push_back({{"name", image->channels[c]}, {"value", p[c]}});
    answer_json(res, nlohmann::json{{"x", x}, {"y", y}, {"channels", channels}}.dump());
}

void Server::Impl::scene(const httplib::Request &req, httplib::Response &res) {
    // 480 x 320 unless `size` says otherwise.
    render::Settings settings;
    settings.width = default_scene_width;
    settings.height = default_scene_height;
    settings.threads = options.threads;
    if (options.scene_file.empty()) return answer_error(res, status_not_found, "no scene to show");
    if (req.has_param("size")) {
        const std::string size = req.get_param_value("size");
        // "640x480" splits at the first 'x' into 640 and 480, each within 1 to max_render_side;
        // "x480" or "640x" fails on the empty side.
        const auto x = size.find('x');
        if (x == std::string::npos || !parse_whole(size.substr(0, x), 1, options.max_render_side, settings.width) ||
            !parse_whole(size.substr(x + 1), 1, options.max_render_side, settings.height))
            return answer_error(res, status_bad_request,
                                "size must be WxH, at most " + std::to_string(options.max_render_side) + " a side");
    }
    ordered_json material;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        // Only the nodes and the output pass into the material; the network's swatch settings do
        // not.
        if (current.contains("nodes")) material["nodes"] = current["nodes"];
        if (current.contains("output")) material["output"] = current["output"];
    }
    try {
        // The scene file is read afresh on each request; its material named by `scene_material` is
        // replaced by the network.
        ordered_json doc = read_json_file(options.scene_file);
        doc["materials"][options.scene_material] = material;
        // One scene at a time for the whole read and render; `load_mutex` is held only while the
        // scene is read, when plug-ins are opened.
        std::lock_guard<std::mutex> one_scene(scene_mutex);
        std::unique_ptr<scene::Scene> scene;
        {
            std::lock_guard<std::mutex> lock(load_mutex);
            scene::ReadOptions read;
            read.search_path = options.search_path;
            scene = std::make_unique<scene::Scene>(scene::read_scene_text(doc.dump(), options.scene_file, read));
        }
        // Unloads the scene under `load_mutex` on every way out, a throwing render included.
        struct Unload {
            Impl &impl;
            std::unique_ptr<scene::Scene> &scene;
            ~Unload() {
                std::lock_guard<std::mutex> lock(impl.load_mutex);
                scene.reset();
            }
        } unload{*this, scene};
        render::check_settings(*scene, settings);
        const image::Image image = render::render_scene(*scene, settings);
        const std::vector<unsigned char> png = image::encode_png(image);
        res.set_content(reinterpret_cast<const char *>(png.data()), png.size(), "image/png");
    } catch (const std::exception &e) {
        // Any failure here, the render's own included, answers 400 with its message.
        answer_error(res, status_bad_request, e.what());
    }
}

void Server::Impl::save(const httplib::Request &req, httplib::Response &res) {
    if (!sent_as_json(req)) return answer_error(res, status_unsupported_type, "send the request as application/json");
    if (options.save_folder.empty())
        return answer_error(res, status_forbidden, "saving needs a folder: start vek serve with --save-folder");
    // A request with no name reads as "" and is refused by the pattern.
    const std::string name = req.get_param_value("name");
    if (!std::regex_match(name, saved_name_pattern))
        return answer_error(res, status_bad_request,
                            "a saved network's name is 1 to 64 letters, digits, '_' or '-', got \"" + name + "\"");
    std::string text;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        text = current.dump(2) + "\n";
    }
    // The pattern allows no '/' or '.', so the target is always `<name>.json` directly inside the
    // save folder.
    const fs::path target = fs::path(options.save_folder) / (name + ".json");
    try {
        // write_new_file writes the temporary path write_atomically hands it.
        image::write_atomically(target.string(), [&text](const std::string &tmp) { write_new_file(tmp, text); });
    } catch (const std::exception &e) {
        return answer_error(res, status_server_error, e.what());
    }
    answer_json(res, nlohmann::json{{"saved", target.string()}}.dump());
}

void Server::Impl::saved(httplib::Response &res) {
    nlohmann::json names = nlohmann::json::array();
    std::error_code ec;
    // A folder that cannot be listed sets `ec` and answers an empty list rather than failing.
    if (!options.save_folder.empty())
        for (const auto &entry : fs::directory_iterator(options.save_folder, ec)) {
            const std::string stem = entry.path().stem().string();
            std::error_code type_error;
            // A name is listed only if it is a `.json` whose stem matches the pattern and is
            // itself a regular file, links not followed, the same files load_saved reads.
            if (entry.path().extension() == ".json" && std::regex_match(stem, saved_name_pattern) &&
                entry.symlink_status(type_error).type() == fs::file_type::regular)
                names.push_back(stem);
        }
    std::sort(names.begin(), names.end());
    answer_json(res, nlohmann::json{{"saved", names}}.dump());
}

void Server::Impl::load_saved(const httplib::Request &req, httplib::Response &res) {
    const std::string name = req.get_param_value("name");
    // The folder is checked before the name, so with no save folder any name answers 404.
    if (options.save_folder.empty()) return answer_error(res, status_not_found, "no save folder");
    if (!std::regex_match(name, saved_name_pattern))
        return answer_error(res, status_bad_request, "no saved network may be named \"" + name + "\"");
    const fs::path file = fs::path(options.save_folder) / (name + ".json");
    std::string text;
    // Read up to the request body limit; the text is answered as it stands, not parsed.
    switch (read_saved(file, options.max_request_bytes, text)) {
    case Saved::read: return answer_json(res, text);
    case Saved::missing: return answer_error(res, status_not_found, "no saved network " + name);
    case Saved::not_a_file:
        return answer_error(res, status_forbidden,
                            file.string() + " is not a file the page saved (a link or a folder): it is not read");
    case Saved::too_large:
        return answer_error(res, status_bad_request, file.string() + " is larger than a request may be");
    case Saved::unreadable: return answer_error(res, status_server_error, "cannot read " + file.string());
    }
}

bool is_loopback(const std::string &address) {
    return address == "127.0.0.1" || address == "localhost" || address == "::1" || address == "[::1]";
}

Server::Server(ServeOptions options, const std::string &network_text, const std::string &network_file)
    : impl_(std::make_unique<Impl>(std::move(options))) {
    Impl &impl = *impl_;
    if (!impl.options.save_folder.empty()) {
        std::error_code ec;
        if (!fs::is_directory(impl.options.save_folder, ec))
            throw ServeError("the save folder " + impl.options.save_folder + " is not a folder");
    }
    if (!impl.options.scene_file.empty()) {
        // The material replaced by the page's network: the one named, or the scene's first.
        const ordered_json scene = read_json_file(impl.options.scene_file);
        const auto materials = scene.find("materials");
        if (!scene.is_object() || materials == scene.end() || !materials->is_object() || materials->empty())
            throw ServeError(impl.options.scene_file + ": a scene with materials is needed to show the network on");
        // With no material named, the scene's first in file order, kept by ordered_json, is taken.
        if (impl.options.scene_material.empty()) impl.options.scene_material = materials->begin().key();
        if (!materials->contains(impl.options.scene_material))
            throw ServeError(impl.options.scene_file + ": no material \"" + impl.options.scene_material + "\"");
    }
    impl.catalogue = shader_catalogue(impl.options.search_path).dump();
    // The reference shares `load_mutex`, so its picture renders take turns with the server's
    // loads.
    impl.reference = std::make_unique<Reference>(impl.options.search_path, impl.options.threads,
                                                 VEK_REFERENCE_EXAMPLES, impl.load_mutex);
    {
        // The start network is loaded only to check it and its swatch, and unloaded at the brace;
        // its document becomes `current`, and `last_image` stays empty, so /api/pixel answers 404
        // until the first render.
        const auto loaded = impl.load(network_text, network_file);
        impl.swatch_of(*loaded->network);
        impl.current = loaded->network->document();
    }
    impl.http.set_payload_max_length(impl.options.max_request_bytes);
    impl.routes();
}

Server::~Server() = default;

int Server::bind() {
    Impl &impl = *impl_;
    // Port 0 binds any free port and returns the one taken.
    if (impl.options.port == 0) {
        const int port = impl.http.bind_to_any_port(impl.options.address);
        if (port < 0) throw ServeError("cannot listen on " + impl.options.address);
        impl.http.widen_backlog();
        return port;
    }
    // Cleared first so that a stale EADDRINUSE is not reported for a bind that failed otherwise.
    errno = 0;
    if (!impl.http.bind_to_port(impl.options.address, impl.options.port)) {
        // The library keeps the failed bind's error: say the common case plainly.
        const bool in_use = errno == EADDRINUSE;
        throw ServeError("cannot listen on " + impl.options.address + " port " + std::to_string(impl.options.port) +
                         (in_use ? ": another program listens on it" : ""));
    }
    impl.http.widen_backlog();
    return impl.options.port;
}

// Blocks on the calling thread until stop() is called.
void Server::run() { impl_->http.listen_after_bind(); }

void Server::stop() { impl_->http.stop(); }

}  // namespace vek::serve

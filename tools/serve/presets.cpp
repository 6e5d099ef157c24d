/*
 * Serves the three preset endpoints through one PresetRoutes, which holds the save folder and the
 * check run on a preset's values. Each handler turns the query's shader and name into a path
 * through file_of. It answers 400 and returns an empty path when either is outside its pattern, so
 * no name reaches outside presets/<shader>. Writing refuses, in this order, a wrong content type,
 * a missing save folder, an oversized body, a bad name, JSON nested too deep or of another shape,
 * and values the check rejects. Only then does it create the folder and write the file.
 */
#include "tools/serve/presets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "stand_in_host/network.h"
#include "tools/serve/guarded_http.h"
#include "tools/swatch/atomic_write.h"

namespace vek::serve {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int status_bad_request = 400;
constexpr int status_forbidden = 403;
constexpr int status_not_found = 404;
constexpr int status_too_large = 413;
constexpr int status_unsupported_type = 415;
constexpr int status_server_error = 500;

// Levels of objects and arrays a preset may nest: a node's values need three.
constexpr int max_preset_depth = 8;

// A preset's name follows the rule of a saved network's: a file name of its own, never a path.
const std::regex preset_name_pattern("[A-Za-z0-9_-]{1,64}");
// A shader's name as the loader takes it, bounded so that it makes a short folder name.
const std::regex shader_name_pattern("[A-Za-z_][A-Za-z0-9_]{0,63}");

// Every error answer has the same JSON shape: "node" is always empty here, and "parameter" is
// empty unless the caller passes one.
void answer_error(httplib::Response &res, int status, const std::string &message, const std::string &parameter = "") {
    res.status = status;
    res.set_content(json{{"error", message}, {"node", ""}, {"parameter", parameter}}.dump(), "application/json");
}

// Held by one shared_ptr that each route's lambda copies, so the routes keep it alive as long as
// the server keeps them.
struct PresetRoutes {
    std::string save_folder;
    PresetCheck check;

    // The preset's file, or an answered error and an empty path.
    fs::path file_of(const httplib::Request &req, httplib::Response &res, bool listing = false) const {
        // A missing shader parameter gives an empty string, which the pattern rejects, since it
        // needs at least one character.
        const std::string shader = req.get_param_value("shader");
        if (!std::regex_match(shader, shader_name_pattern)) {
            answer_error(res, status_bad_request, "no shader may be named \"" + shader + "\"");
            return {};
        }
        const fs::path folder = fs::path(save_folder) / "presets" / shader;
        // Listing needs only the folder, so no name is read or checked.
        if (listing) return folder;
        const std::string name = req.get_param_value("name");
        if (!std::regex_match(name, preset_name_pattern)) {
            answer_error(res, status_bad_request,
                         "a preset's name is 1 to 64 letters, digits, '_' or '-', got \"" + name + "\"");
            return {};
        }
        // The name pattern admits no '/' or '.', so the file lies directly in the shader's folder:
        // shader=noise&name=warm gives <save folder>/presets/noise/warm.json.
        return folder / (name + ".json");
    }

    void list(const httplib::Request &req, httplib::Response &res) const {
        const fs::path folder = file_of(req, res, true);
        if (folder.empty()) return;
        json names = json::array();
        std::error_code ec;
        // Without a save folder the path would be relative to the working directory, so it is not
        // read and the list is empty. A missing folder sets ec and the loop runs no times, also
        // giving an empty list.
        if (!save_folder.empty())
            for (const auto &entry : fs::directory_iterator(folder, ec)) {
                const std::string stem = entry.path().stem().string();
                // Only files whose stem is itself a valid name are listed, so each listed name
                // passes file_of when it is read back.
                if (entry.path().extension() == ".json" && std::regex_match(stem, preset_name_pattern))
                    names.push_back(stem);
            }
        // Directory order is unspecified; sorting gives the same list each time.
        std::sort(names.begin(), names.end());
        res.set_content(json{{"presets", names}}.dump(), "application/json");
    }

    void read(const httplib::Request &req, httplib::Response &res) const {
        if (save_folder.empty()) return answer_error(res, status_not_found, "no save folder");
        const fs::path file = file_of(req, res);
        if (file.empty()) return;
        std::error_code ec;
        // A missing file sets ec and answers 404. The size is checked before reading, so an
        // oversized file is never loaded.
        const auto size = fs::file_size(file, ec);
        if (ec) return answer_error(res, status_not_found, "no preset " + file.stem().string());
        if (size > max_preset_bytes)
            return answer_error(res, status_too_large, file.string() + " is larger than a preset may be");
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The file is sent as stored, without being parsed again.
        res.set_content(text.str(), "application/json");
    }

    void write(const httplib::Request &req, httplib::Response &res) const {
        // rfind at position 0 is a prefix test, so "application/json; charset=utf-8" passes too.
        if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0)
            return answer_error(res, status_unsupported_type, "send the preset as application/json");
        if (save_folder.empty())
            return answer_error(res, status_forbidden, "presets need a folder: start vek serve with --save-folder");
        // Checked before parsing, so no body over max_preset_bytes is parsed.
        if (req.body.size() > max_preset_bytes)
            return answer_error(res, status_too_large,
                                "a preset is at most " + std::to_string(max_preset_bytes) + " bytes");
        const fs::path file = file_of(req, res);
        if (file.empty()) return;
        const std::string shader = req.get_param_value("shader"), name = req.get_param_value("name");
        // A node's values nest a level or two; deeper input is refused before it is built.
        const json::parser_callback_t shallow = [](int depth, json::parse_event_t event, json &) {
            // An object or array opened at depth max_preset_depth or more stops the parse before
            // it is built. The throw lands in the catch below with every other parse error.
            if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                depth >= max_preset_depth)
                throw std::invalid_argument("too deep");
            return true;
        };
        json body;
        try {
            body = json::parse(req.body, shallow);
        } catch (const std::exception &) {
            return answer_error(res, status_bad_request, "a preset must be JSON, {\"params\": {...}}, nested at most " +
                                                             std::to_string(max_preset_depth) + " levels");
        }
        // Exactly one member, "params", holding an object: {"params": {}} passes, {"params": {},
        // "x": 1} and {"params": []} do not.
        if (!body.is_object() || body.size() != 1 || !body.contains("params") || !body["params"].is_object())
            return answer_error(res, status_bad_request, "a preset must be {\"params\": {...}} and nothing else");
        try {
            // Only NetworkError becomes a 400 naming the parameter; any other exception from the
            // check leaves this handler.
            check(shader, body["params"]);
        } catch (const host::NetworkError &e) {
            return answer_error(res, status_bad_request, "preset \"" + name + "\" of " + shader + ": " +
                                    (e.parameter.empty() ? "" : "parameter \"" + e.parameter + "\": ") + e.problem,
                                e.parameter);
        }
        // The stored file carries the shader beside the params, indented by two spaces and ending
        // in a newline; read sends back this text.
        const std::string text = json{{"shader", shader}, {"params", body["params"]}}.dump(2) + "\n";
        try {
            // Creates presets/<shader> on the first save for that shader.
            fs::create_directories(file.parent_path());
            // The writer throws when the stream has failed after close, so a short write answers
            // 500 rather than "saved".
            swatch::write_atomically(file.string(), [&text](const std::string &tmp) {
                std::ofstream out(tmp, std::ios::binary);
                out << text;
                out.close();
                if (!out) throw std::runtime_error("cannot write " + tmp);
            });
        } catch (const std::exception &e) {
            return answer_error(res, status_server_error, e.what());
        }
        res.set_content(json{{"saved", name}}.dump(), "application/json");
    }
};

}  // namespace

void add_preset_routes(httplib::Server &http, const std::string &save_folder, PresetCheck check) {
    const auto routes = std::make_shared<PresetRoutes>(PresetRoutes{save_folder, std::move(check)});
    // Like every route, a preset's answer holds its connection against being closed to make room.
    http.Get("/api/presets", GuardedHttpServer::answering(
                                 [routes](const httplib::Request &req, httplib::Response &res) { routes->list(req, res); }));
    http.Get("/api/preset", GuardedHttpServer::answering(
                                [routes](const httplib::Request &req, httplib::Response &res) { routes->read(req, res); }));
    http.Post("/api/preset", GuardedHttpServer::answering(
                                 [routes](const httplib::Request &req, httplib::Response &res) { routes->write(req, res); }));
}

}  // namespace vek::serve

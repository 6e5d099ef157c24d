// Presets: a node's settings saved under a name and applied to another node of
// the same shader, kept in the save folder as presets/<shader>/<name>.json.
// Names follow the rules of saved networks (1 to 64 letters, digits, '_' or
// '-', never a path); a preset's values are checked as the loader checks a
// node's before anything is written.
//
//   GET  /api/presets?shader=S         {"presets": [names]} saved for shader S
//   GET  /api/preset?shader=S&name=N   {"shader": S, "params": {...}}
//   POST /api/preset?shader=S&name=N   body {"params": {...}} (application/json): writes it
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace vek::serve {

// The largest preset taken or read back, in bytes: a node's values, with room
// for long arrays.
constexpr std::size_t max_preset_bytes = 64 << 10;

// Loads one node of `shader` with `params` as the network loader would and
// throws its NetworkError when they are bad.
using PresetCheck = std::function<void(const std::string &shader, const nlohmann::json &params)>;

// Adds the endpoints above. Without a save folder the lists are empty and
// saving is refused.
void add_preset_routes(httplib::Server &http, const std::string &save_folder, PresetCheck check);

}  // namespace vek::serve

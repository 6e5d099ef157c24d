// What the page needs to build its controls: every shader of the search path
// with its result, its members and each declared parameter (type, array or
// not, default, and the named choices of an enumerated integer).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vek::serve {

// {"shaders": [{"name", "result", "members": [{"name", "type"}],
//               "parameters": [{"name", "type", "array", "default", "choices"?: [{"value", "name"}]}]}]}
// A declaration that cannot be read throws DeclarationError.
nlohmann::json shader_catalogue(const std::vector<std::string> &search_path);

}  // namespace vek::serve

// What the page needs to build its nodes and controls: every shader of the
// search path with its result, its members and each declared parameter (type,
// array or not, default, and the named choices of an enumerated integer), and
// for the shaders the reference documents, its help: what the shader, each
// output, parameter and choice is for, with links into the reference.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vek::serve {

// {"shaders": [{"name", "result", "summary"?, "reference"?,
//               "members": [{"name", "type", "help"?}], "result_help"?,
//               "parameters": [{"name", "type", "array", "default", "help"?, "range"?, "reference"?,
//                               "choices"?: [{"value", "name", "help"?}], "choices_reference"?}]}]}
// Help is plain text (the reference's Markdown without its marks); links are
// paths of the reference the server serves. A declaration that cannot be read
// throws DeclarationError.
nlohmann::json shader_catalogue(const std::vector<std::string> &search_path);

// A note of the reference as the page shows it: code marks dropped, links kept as their words.
std::string plain_text(const std::string &markdown);

}  // namespace vek::serve

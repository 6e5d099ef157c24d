// The enumerated integer parameters of the pack's shaders and the names of
// their values, taken from the shaders' own lists (the lists every switch of
// the shaders is generated from), so that a control can offer the choices by
// name and never drift from what the shaders do.
#pragma once

#include <string>
#include <vector>

namespace vek::serve {

struct Choice {
    int value;
    std::string name;
};

struct Enumeration {
    std::string shader;
    std::string parameter;
    std::vector<Choice> choices;  // in ascending value
};

const std::vector<Enumeration> &enumerations();

// The enumeration of one parameter, or nullptr when it takes any integer.
const Enumeration *find_enumeration(const std::string &shader, const std::string &parameter);

}  // namespace vek::serve

// The enumerated integer parameters the page offers as lists, and the names of
// their values, taken from the shaders' own lists (the lists every switch of
// the shaders is generated from) as the stand-in host reads them
// (stand_in_host/enumerations.h), so that a control offers the choices by the
// names a file may give and never drifts from what the shaders do.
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

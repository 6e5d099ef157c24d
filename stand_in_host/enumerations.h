// The enumerated integer parameters of the pack's shaders and the name of each
// of their values, read from the shaders' own lists (the lists their switches
// are generated from): the grid's pattern kinds, component modes, point
// sources and fades, the mixer's mixing and alpha modes, the distance
// shader's modes. A network or scene file may give such a value by its name,
// and a loader can say when a number is none of the listed ones.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct EnumeratedValue {
    int number;
    std::string name;
};

struct Enumeration {
    std::string shader, parameter;
    std::string what;                     // one value, in words: "pattern kind", "mixing mode"
    std::vector<EnumeratedValue> values;  // in ascending number
    std::string otherwise;                // what the shader does with any other number
};

// Every enumerated parameter of the pack, shader by shader.
const std::vector<Enumeration> &enumerations();

// The enumeration of one parameter, or nullptr when it takes any integer.
const Enumeration *find_enumeration(const std::string &shader, const std::string &parameter);

// The number of a value by its name; a blank counts as an underscore, so the
// names the reference writes in words read too.
std::optional<int> number_named(const Enumeration &e, const std::string &name);

// The name of a number, or nullptr when it is none of the listed values.
const std::string *name_of(const Enumeration &e, int number);

// The listed numbers, runs joined: "0 to 28, 40, 41".
std::string known_numbers(const Enumeration &e);

// The names in number order.
std::vector<std::string> value_names(const Enumeration &e);

}  // namespace vek::host

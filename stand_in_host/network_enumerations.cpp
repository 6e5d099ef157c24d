// Values of the shaders' enumerated parameters as a network gives them: a kind
// or a mode by its name, or a number; a number the shader's list does not hold
// is kept (the shader has its own answer to it) and the loader says so once.
#include "stand_in_host/enumerations.h"
#include "stand_in_host/near_names.h"
#include "stand_in_host/network_loading.h"

#include <cmath>
#include <limits>

namespace vek::host {

namespace {

// How many names an unknown one is answered with when none of them is near:
// every list of the pack is shorter.
constexpr std::size_t names_shown = 64;

}  // namespace

json enumerated_value(const Declaration &d, const ParameterDecl &p, const json &value, const Where &where,
                      std::vector<std::string> &warnings) {
    if (p.type != ValueType::integer || p.is_array) return value;
    const Enumeration *e = find_enumeration(d.shader, p.name);
    if (e == nullptr) return value;
    if (value.is_string()) {
        const std::string name = value.get<std::string>();
        if (const std::optional<int> number = number_named(*e, name)) return *number;
        const std::vector<std::string> names = value_names(*e);
        std::string hint = did_you_mean(name, names);
        if (hint.empty()) hint = listed("the " + e->what + "s", names, names_shown);
        where.fail("unknown " + e->what + " \"" + name + "\"" + hint);
    }
    if (!value.is_number()) return value;  // the integer's own check names the fault
    const double v = value.get<double>();
    if (v != std::floor(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return value;
    if (name_of(*e, static_cast<int>(v)) == nullptr)
        warnings.push_back(where.warning(value.dump() + " is none of the " + e->what + "s (" + known_numbers(*e) +
                                         "); the shader " + e->otherwise));
    return value;
}

}  // namespace vek::host

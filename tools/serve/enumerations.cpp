// The page's lists of named choices, taken from the stand-in host's reading
// of the shaders' lists: the grid's pattern kinds, the mixer's mixing and
// alpha modes, the distance shader's modes (a frame and a measure). A file
// names a value as the page does, so whatever the page shows reads back.
#include "tools/serve/enumerations.h"

#include "stand_in_host/enumerations.h"

namespace vek::serve {

namespace {

Enumeration choices_of(const char *shader, const char *parameter) {
    Enumeration out{shader, parameter, {}};
    if (const host::Enumeration *e = host::find_enumeration(shader, parameter))
        for (const host::EnumeratedValue &v : e->values) out.choices.push_back({v.number, v.name});
    return out;
}

}  // namespace

const std::vector<Enumeration> &enumerations() {
    static const std::vector<Enumeration> all = {
        choices_of("Vek_Grid_MultiOut", "pattern"),
        choices_of("Vek_Mixer", "mix_mode"),
        choices_of("Vek_Mixer", "alpha_mode"),
        choices_of("Vek_Distance", "mode"),
    };
    return all;
}

const Enumeration *find_enumeration(const std::string &shader, const std::string &parameter) {
    for (const Enumeration &e : enumerations())
        if (e.shader == shader && e.parameter == parameter) return &e;
    return nullptr;
}

}  // namespace vek::serve

// Named choices from the shaders' lists: the grid's pattern kinds, the mixer's
// mixing and alpha modes, the distance shader's modes (a frame times a measure).
#include "tools/serve/enumerations.h"

#include "shaders/distance/measures.h"
#include "shaders/grid_multiout/patterns.h"
#include "shaders/mixer/formulas.h"
#include "shaders/mixer/mixer.h"

namespace vek::serve {

namespace {

std::vector<Choice> pattern_kinds() {
    return {
#define VEK_SERVE_KIND(number, name, form, function) {number, #name},
        VEK_GRID_PATTERN_KINDS(VEK_SERVE_KIND)
#undef VEK_SERVE_KIND
    };
}

// Every value with a name of its own: the plain weightings around the formulas.
std::vector<Choice> mix_modes() {
    std::vector<Choice> choices;
    for (int m = mixer::mode::normal; m <= mixer::mode::normal_by_top_transparency; ++m)
        if (const char *name = mixer::mix_mode_name(m)) choices.push_back({m, name});
    return choices;
}

std::vector<Choice> alpha_modes() {
    return {
#define VEK_SERVE_ALPHA(number, name) {number, #name},
        VEK_ALPHA_MODES(VEK_SERVE_ALPHA)
#undef VEK_SERVE_ALPHA
    };
}

// Modes run through the measures within each frame, as the shader reads them.
std::vector<Choice> distance_modes() {
    static const char *const frames[] = {
#define VEK_SERVE_FRAME(name) #name,
        VEK_DISTANCE_FRAMES(VEK_SERVE_FRAME)
#undef VEK_SERVE_FRAME
    };
    static const char *const measures[] = {
#define VEK_SERVE_MEASURE(name, value) #name,
        VEK_DISTANCE_MEASURES(VEK_SERVE_MEASURE)
#undef VEK_SERVE_MEASURE
    };
    std::vector<Choice> choices;
    for (int mode = distance::first_mode; mode <= distance::last_mode; ++mode) {
        const int frame = static_cast<int>(distance::frame_of(mode));
        const int measure = static_cast<int>(distance::measure_of(mode));
        choices.push_back({mode, std::string(frames[frame]) + "_" + measures[measure]});
    }
    return choices;
}

}  // namespace

const std::vector<Enumeration> &enumerations() {
    static const std::vector<Enumeration> all = {
        {"Vek_Grid_MultiOut", "pattern", pattern_kinds()},
        {"Vek_Mixer", "mix_mode", mix_modes()},
        {"Vek_Mixer", "alpha_mode", alpha_modes()},
        {"Vek_Distance", "mode", distance_modes()},
    };
    return all;
}

const Enumeration *find_enumeration(const std::string &shader, const std::string &parameter) {
    for (const Enumeration &e : enumerations())
        if (e.shader == shader && e.parameter == parameter) return &e;
    return nullptr;
}

}  // namespace vek::serve

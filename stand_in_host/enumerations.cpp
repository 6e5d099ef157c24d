// The enumerations built once from the shaders' lists. Each list is expanded
// here and nowhere else in the stand-in host; the numbers are those the
// shaders' switches use, so a name always stands for what the shader does.
#include "stand_in_host/enumerations.h"

#include "shaders/distance/measures.h"
#include "shaders/grid_multiout/lattice.h"
#include "shaders/grid_multiout/pattern_space.h"
#include "shaders/grid_multiout/patterns.h"
#include "shaders/mixer/mixer.h"

namespace vek::host {

namespace {

// Builds, once, the table that maps each enumerated shader parameter to its numbered, named
// values, expanding the shaders' own X-macro lists so the numbers match their switches. Each
// helper turns one list into EnumeratedValue pairs; distance modes are made by joining a frame
// name and a measure name. enumerations() keeps the result in a function-local static, so the
// references and pointers handed out by the lookups stay valid for the life of the program.
// Lookups are linear scans, and known_numbers depends on the values being in ascending number
// order.
std::vector<EnumeratedValue> pattern_kinds() {
    return {
#define VEK_ENUM_KIND(number, name, form, function) {number, #name},
        VEK_GRID_PATTERN_KINDS(VEK_ENUM_KIND)
#undef VEK_ENUM_KIND
    };
}

std::vector<EnumeratedValue> component_modes() {
    return {
#define VEK_ENUM_COMPONENT_MODE(enumerator, name) {static_cast<int>(grid::ComponentMode::enumerator), #name},
        VEK_GRID_COMPONENT_MODES(VEK_ENUM_COMPONENT_MODE)
#undef VEK_ENUM_COMPONENT_MODE
    };
}

std::vector<EnumeratedValue> coordinate_sources() {
    return {
#define VEK_ENUM_SOURCE(enumerator, name) {static_cast<int>(grid::CoordinateSource::enumerator), #name},
        VEK_GRID_COORDINATE_SOURCES(VEK_ENUM_SOURCE)
#undef VEK_ENUM_SOURCE
    };
}

std::vector<EnumeratedValue> fades() {
    return {
#define VEK_ENUM_FADE(name) {static_cast<int>(grid::Fade::name), #name},
        VEK_GRID_FADES(VEK_ENUM_FADE)
#undef VEK_ENUM_FADE
    };
}

// Every mixing mode with a name of its own: the plain weightings around the formulas.
std::vector<EnumeratedValue> mix_modes() {
    std::vector<EnumeratedValue> values;
    // Numbers in the range that mix_mode_name gives no name for are skipped, so the values can
    // have gaps and known_numbers lists them as separate runs.
    for (int m = mixer::mode::normal; m <= mixer::mode::normal_by_top_transparency; ++m)
        if (const char *name = mixer::mix_mode_name(m)) values.push_back({m, name});
    return values;
}

std::vector<EnumeratedValue> alpha_modes() {
    return {
#define VEK_ENUM_ALPHA(number, name) {number, #name},
        VEK_ALPHA_MODES(VEK_ENUM_ALPHA)
#undef VEK_ENUM_ALPHA
    };
}

// A mode is a frame and a measure, "world_signed_y": the measures run within
// each frame, as the shader reads them.
std::vector<EnumeratedValue> distance_modes() {
    static const char *const frames[] = {
#define VEK_ENUM_FRAME(name) #name,
        VEK_DISTANCE_FRAMES(VEK_ENUM_FRAME)
#undef VEK_ENUM_FRAME
    };
    static const char *const measures[] = {
#define VEK_ENUM_MEASURE(name, value) #name,
        VEK_DISTANCE_MEASURES(VEK_ENUM_MEASURE)
#undef VEK_ENUM_MEASURE
    };
    std::vector<EnumeratedValue> values;
    for (int mode = distance::first_mode; mode <= distance::last_mode; ++mode) {
        // frame_of and measure_of give enumerators whose int values index the name arrays, so the
        // order of these arrays has to follow the order of the macro lists.
        const int frame = static_cast<int>(distance::frame_of(mode));
        const int measure = static_cast<int>(distance::measure_of(mode));
        values.push_back({mode, std::string(frames[frame]) + "_" + measures[measure]});
    }
    return values;
}

std::string underscored(std::string name) {
    // A blank becomes an underscore, so "world signed y" matches "world_signed_y".
    for (char &c : name)
        if (c == ' ') c = '_';
    return name;
}

}  // namespace

const std::vector<Enumeration> &enumerations() {
    // Built in a lambda on first call. The static is initialised once, and every later call
    // returns the same vector.
    static const std::vector<Enumeration> all = [] {
        const char *const grid = "Vek_Grid_MultiOut";
        std::vector<Enumeration> list = {
            {grid, "pattern", "pattern kind", pattern_kinds(), "draws nothing: the value is 0"},
            {grid, "coordinate_source", "point source", coordinate_sources(),
             "takes the point as the host gives it, as internal does"},
        };
        // The three component-mode parameters each get their own copy of the same value list.
        for (const char *group : {"scale_mode", "rotate_mode", "offset_mode"})
            list.push_back({grid, group, "component mode", component_modes(), "counts as neutral"});
        list.push_back({grid, "distort_fade", "distortion fade", fades(), "fades linearly"});
        list.push_back({"Vek_Mixer", "mix_mode", "mixing mode", mix_modes(), "mixes as normal"});
        list.push_back({"Vek_Mixer", "alpha_mode", "alpha mode", alpha_modes(),
                        "blends the alphas by the amount when mixing as normal, and gives 0 with any other named "
                        "mixing mode"});
        list.push_back({"Vek_Distance", "mode", "distance mode", distance_modes(), "gives 0"});
        return list;
    }();
    return all;
}

const Enumeration *find_enumeration(const std::string &shader, const std::string &parameter) {
    // Returns the first entry for the shader and parameter, or nullptr for a parameter that has no
    // listed values.
    for (const Enumeration &e : enumerations())
        if (e.shader == shader && e.parameter == parameter) return &e;
    return nullptr;
}

std::optional<int> number_named(const Enumeration &e, const std::string &name) {
    const std::string wanted = underscored(name);
    // After blanks become underscores the match is exact, so case must agree.
    for (const EnumeratedValue &v : e.values)
        if (v.name == wanted) return v.number;
    return std::nullopt;
}

const std::string *name_of(const Enumeration &e, int number) {
    // The pointer points into the static table, so it does not dangle.
    for (const EnumeratedValue &v : e.values)
        if (v.number == number) return &v.name;
    return nullptr;
}

std::string known_numbers(const Enumeration &e) {
    std::string out;
    for (std::size_t i = 0; i < e.values.size();) {
        std::size_t j = i;
        while (j + 1 < e.values.size() && e.values[j + 1].number == e.values[j].number + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(e.values[i].number);
        if (j > i) out += (j == i + 1 ? ", " : " to ") + std::to_string(e.values[j].number);
        i = j + 1;
    }
    return out;
}

std::vector<std::string> value_names(const Enumeration &e) {
    std::vector<std::string> names;
    for (const EnumeratedValue &v : e.values) names.push_back(v.name);
    return names;
}

}  // namespace vek::host
